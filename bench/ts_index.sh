#!/usr/bin/env bash
# How fast the transport stream reader gets through a camcorder's long
# recording, against cat: makes a three-hour, low-bitrate AVCHD-like .MTS
# (640x360 H.264 with B-frames and AC-3, 192-byte packets) under /tmp from a
# one-minute piece stream-copied in a loop, runs ts_index_bench on it (cold
# and warm page cache, see bench/ts_index_bench.cpp) and deletes it.
#
#   bench/ts_index.sh             HOURS=3 ROUNDS=3 by default
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
hours=${HOURS:-3}
rounds=${ROUNDS:-3}

cmake -S "$root" -B "$build" -DTARNWICK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target ts_index_bench >/dev/null

work=$(mktemp -d /tmp/tarnwick-ts-index.XXXXXX)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 \
  -c:v libx264 -preset veryfast -b:v 600k -bf 2 -g 12 -pix_fmt yuv420p -c:a ac3 -b:a 128k -ac 2 \
  -f mpegts -mpegts_m2ts_mode 1 "$work/piece.MTS"
ffmpeg -hide_banner -loglevel error -stream_loop $((hours * 60 - 1)) -i "$work/piece.MTS" \
  -c copy -f mpegts -mpegts_m2ts_mode 1 "$work/00001.MTS"
rm "$work/piece.MTS"
"$build/bench/ts_index_bench" "$work/00001.MTS" "$rounds"
