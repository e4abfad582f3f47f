#!/usr/bin/env bash
# The .deb made from this build tree, in a temporary folder: the programs
# under /usr/bin and nothing else, the run-time packages named in Depends, and
# programs that start from the unpacked tree.
# Usage: deb_package_test.sh BUILD_DIR CPACK PROGRAM...
set -euo pipefail
build=$1
cpack=$2
shift 2
programs=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! (cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
fi
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == tarnwick ]] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "architecture: $(dpkg-deb -f "$deb" Architecture)"

# Regular files only under usr/bin, and exactly the programs.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
expected=$(printf './usr/bin/%s\n' "${programs[@]}" | sort)
[[ "$files" == "$expected" ]] || fail "package files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"

# Depends: "a (>= 1), b | c, ..." as one name per alternative.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/ //g' | grep -v '^$' | sort -u)
needs() {
  grep -Eqx "$1" <<<"$names" || fail "Depends lacks $1: $depends"
}
needs ffmpeg     # run as a child process, invisible to dpkg-shlibdeps
needs 'libc6'
needs 'libstdc\+\+6'
needs 'libcurl4.*'
if [[ " ${programs[*]} " == *" tarnwick "* ]]; then
  needs fonts-dejavu-core  # opened by path
  needs 'libglfw3.*'
  needs 'libgtk-3-0.*'
fi
# Every name is a package this machine knows, so apt can resolve it.
while read -r name; do
  dpkg-query -W "$name" >/dev/null 2>&1 || fail "Depends names $name, which is no installed package"
done <<<"$names"

# The unpacked programs start (their libraries resolve) and answer --help.
dpkg-deb -x "$deb" "$work/root"
for program in "${programs[@]}"; do
  "$work/root/usr/bin/$program" --help >"$work/help.txt" 2>&1 || fail "$program --help: $(cat "$work/help.txt")"
done
echo "ok: $(basename "$deb"), Depends: $depends"
