#!/usr/bin/env bash
# The ffmpeg.exe and ffprobe.exe of the distribution folder, run under wine:
# built from the same Debian version as the Linux ffmpeg, under the LGPL, with
# the configure line that SOURCE.txt gives, and LICENSE.txt the LGPL's text.
#
#   bundled_tools.sh DIST_FOLDER WINE_PREFIX
set -euo pipefail
tools=$(cd "$1/ffmpeg" && pwd) prefix=$(realpath -m "$2")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
run() {  # program, args...: its standard output, without CRs
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH= \
    wine "$tools/$1" "${@:2}" | tr -d '\r'
}

# "ffmpeg version 5.1.9-0+deb12u1 Copyright ...": the third word is the version.
linux_version=$(ffmpeg -version | head -n 1 | cut -d ' ' -f 3)
[[ $linux_version == *+deb12u* ]] || fail "the Linux ffmpeg is not Debian 12's: $linux_version"
source_configure=$(sed -n 's/^ *\.\/configure //p' "$tools/SOURCE.txt" | tr -d "'")
[[ -n $source_configure ]] || fail "SOURCE.txt gives no configure line"

for tool in ffmpeg ffprobe; do
  report=$(run "$tool.exe" -version)
  check=$tool.exe
  [[ $(head -n 1 <<< "$report") == "$tool version $linux_version "* ]] ||
    fail "$check is not version $linux_version: $(head -n 1 <<< "$report")"
  configuration=$(sed -n 's/^configuration: //p' <<< "$report" | tr -d "'")
  [[ $configuration == "$source_configure" ]] ||
    fail "$check was configured otherwise than SOURCE.txt says:"$'\n'"$configuration"$'\n'"$source_configure"
  for option in --enable-gpl --enable-nonfree --enable-version3; do
    [[ " $configuration " != *" $option "* ]] || fail "$check was configured with $option"
  done
  [[ " $configuration " == *" --disable-everything "* ]] || fail "$check holds more than was asked for"
  licence=$(run "$tool.exe" -L | tr '\n' ' ')
  [[ $licence == *"GNU Lesser General Public License"*"version 2.1"* ]] ||
    fail "$check does not say it is under the LGPL 2.1: $licence"
  # Each tool holds only what was enabled: no GPL or outside library was linked in.
  [[ $(run "$tool.exe" -hide_banner -encoders) != *libx264* ]] || fail "$check has libx264"
done

# What the cameras' files need: camcorders' transport streams with AC-3 or LPCM audio.
demuxers=$(run ffprobe.exe -hide_banner -demuxers)
grep -qw mpegts <<< "$demuxers" || fail "ffprobe.exe cannot read transport streams"
decoders=$(run ffmpeg.exe -hide_banner -decoders)
for decoder in h264 hevc ac3 pcm_bluray aac; do
  grep -qw "$decoder" <<< "$decoders" || fail "ffmpeg.exe has no $decoder decoder"
done

# The previews' passes pick their frames with select and learn which frame
# each pick became from showinfo's log.
filters=$(run ffmpeg.exe -hide_banner -filters)
for filter in select showinfo scale; do
  grep -qw "$filter" <<< "$filters" || fail "ffmpeg.exe has no $filter filter"
done

grep -q "apt-get source ffmpeg=[0-9]*:$linux_version\"" "$tools/SOURCE.txt" ||
  fail "SOURCE.txt does not tell how to fetch the source of $linux_version"
grep -q "pool/main/f/ffmpeg/" "$tools/SOURCE.txt" || fail "SOURCE.txt does not give the archive path of the source"
# The source is offered by package, version and archive path: the archive is
# whichever mirror the reader uses, so no address but the project's own.
hosts=$(grep -o '[a-z]*://[^] /),"]*' "$tools/SOURCE.txt" | grep -v '^https://ffmpeg\.org$' || true)
[[ -z $hosts ]] || fail "SOURCE.txt names a host: $hosts"
cmp -s "$tools/LICENSE.txt" /usr/share/common-licenses/LGPL-2.1 || fail "LICENSE.txt is not the LGPL 2.1"

[[ $failures -eq 0 ]] || exit 1
echo "bundled ffmpeg.exe and ffprobe.exe: all checks passed"
