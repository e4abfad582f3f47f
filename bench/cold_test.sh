#!/usr/bin/env bash
# bench/cold_test.sh [CHECKOUT]
#
# Times a cold scripts/test phase by phase in CHECKOUT (default: a fresh
# clone of this repository's HEAD in a temporary folder), with ccache off and
# every build folder new: the Linux build and its tests, the sanitizer build
# and its tests, the Windows build (ffmpeg from source, then the programs and
# test programs with mingw) and the Windows suite under wine. Debian's
# packages are installed first and not timed. Prints one line per phase: its
# wall time, its CPU time, and the load average at its end, so a busy machine
# shows in the figures.
#
# PHASES="sanitize-build sanitize-tests" (any of linux-build linux-tests
# sanitize-build sanitize-tests windows-build windows-tests) runs only those,
# for example again after a change to one of them; a build phase starts from
# a new build folder, a test phase uses the folder an earlier run left.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
checkout=${1:-}
if [[ -z $checkout ]]; then
  checkout=$(mktemp -d)/tarnwick
  git clone -q "$here" "$checkout"
fi
checkout=$(cd "$checkout" && pwd)
cd "$checkout"
phases=${PHASES:-linux-build linux-tests sanitize-build sanitize-tests windows-build windows-tests}
wanted() { [[ " $phases " == *" $1 "* ]]; }
wanted linux-build && rm -rf build
wanted sanitize-build && rm -rf build-sanitize
wanted windows-build && rm -rf build-windows
# The Linux suite starts without the generated games the tests keep (under
# build/, which a Linux build phase removes anyway); the sanitizer suite plays
# those the Linux suite made, as in scripts/test.
wanted linux-tests && rm -rf build/test-media
export CCACHE_DISABLE=1 TARNWICK_FFMPEG_CACHE=none
scripts/install-deps g++-mingw-w64-x86-64-posix nasm libz-mingw-w64-dev wine wine64 zip xdotool

results=()
phase() {  # phase NAME COMMAND...: runs the command, notes its wall and CPU time; a failure is noted, not fatal
  local name=$1 status=0 timing
  shift
  wanted "$name" || return 0
  # CPU time (user + system, the command's children included) is what the
  # compiler costs whatever else the machine runs; wall time is what a user waits.
  timing=$(mktemp)
  { TIMEFORMAT='%R %U %S'; time "$@" >"$checkout/cold-$name.log" 2>&1; } 2>"$timing" || status=$?
  local line
  line=$(tail -n 1 "$timing" | awk -v name="$name" -v status="$status" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    '{ printf "%-16s wall %7.1f s  cpu %7.1f s  exit %d  load %s", name, $1, $2 + $3, status, load }')
  rm -f "$timing"
  results+=("$line")
  echo "$line"
}

phase linux-build scripts/build
phase linux-tests bash -c 'cd build && ctest -j "$(nproc)"'
phase sanitize-build env BUILD_DIR="$checkout/build-sanitize" CMAKE_OPTIONS=-DTARNWICK_SANITIZE=ON scripts/build
phase sanitize-tests bash -c "cd build-sanitize && LSAN_OPTIONS=suppressions=$checkout/tests/lsan.supp:print_suppressions=0 ctest -j \$(nproc)"
# scripts/test-windows builds its Linux helpers (already built above) and the
# Windows programs before its tests; the build is timed apart by running it first.
phase windows-build scripts/build-windows
if wanted windows-build && [[ -f build-windows/ffmpeg-build/config.h && -f build-windows/ffmpeg/SOURCE.txt ]]; then
  ffmpeg_seconds=$(( $(stat -c %Y build-windows/ffmpeg/SOURCE.txt) - $(stat -c %Y build-windows/ffmpeg-build/config.h) ))
  results+=("$(printf '  of which ffmpeg %5d s wall (make: from the end of configure to SOURCE.txt)' "$ffmpeg_seconds")")
  echo "${results[-1]}"
fi
phase windows-tests scripts/test-windows

echo
echo "Cold scripts/test in $checkout, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'):"
printf '%s\n' "${results[@]}"
