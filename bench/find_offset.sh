#!/usr/bin/env bash
# How well and how fast --calibration-offset auto finds a camera clock error.
#
# Accuracy: makes seeded games with tests/tools/offset_game (small pictures,
# a few minutes each) that vary the pitch rate and clip length, background
# motion and grain, distractor bursts, the key-frame interval, one or two
# files, pitch lists that reach before or past the recording, and clock errors
# from -3 h to +3 h; plus null games with motion only at random times or a
# still picture. Each game's search is classed as found (within 0.5 s),
# refused, or wrong (a confident answer more than 0.5 s off, or any answer on
# a null game), and a table is printed.
#
# Speed: a 3-hour 1080p recording (a one-minute clip stream-copied in a loop,
# kept in $BUILD_DIR/find-offset/ for later runs) is searched with 300 clips,
# timed against `ffprobe -show_packets` on the same file.
#
#   bench/find_offset.sh              both parts
#   GAMES=0 bench/find_offset.sh      speed only;  SPEED=0 for accuracy only
#   SEED=7 GAMES=60 NULLS=12 ...      another draw, more games
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$build/find-offset
seed=${SEED:-1}
games=${GAMES:-40}
nulls=${NULLS:-10}

"$root/scripts/build" offset_game >/dev/null
tool=$build/tests/offset_game
mkdir -p "$work"

pick() {  # one of the arguments, drawn with $RANDOM
  local choices=("$@")
  echo "${choices[RANDOM % ${#choices[@]}]}"
}

if ((games + nulls > 0)); then
  RANDOM=$seed
  found=0 refused=0 wrong=0 null_refused=0 null_wrong=0
  min_found=1e9 max_null=0
  printf '%-4s %-7s %-11s %-6s %-48s %-9s %s\n' game kind error result settings strength "next best"
  for ((i = 1; i <= games + nulls; i++)); do
    kind=pitches
    ((i > games)) && kind=$(pick random random still)
    gaps=$(pick "10 20" "15 30" "20 45" "12 25")
    clip=$(pick 6 8 12)
    settings=(seed=$((seed * 1000 + i)) seconds=$(pick 300 360 480) gap_min=${gaps% *} gap_max=${gaps#* }
      clip_seconds=$clip burst_seconds=$(pick 1.5 2 2.5) pitch_motion=$(pick 1 2 2 3)
      background=$(pick 0 1 2) grain=$(pick 0 0 4 10) distractors=$(pick 0 0.5 1)
      keyframe_interval=$(pick 25 50 250) files=$(pick 1 1 2)
      pitches_before=$(pick 0 0 60) pitches_after=$(pick 0 0 60))
    # Tenths of a second from -3 h to +3 h.
    tenths=$(( (RANDOM * 32768 + RANDOM) % 216001 - 108000 ))
    sign=; ((tenths < 0)) && sign=- && tenths=$((-tenths))
    error=$sign$((tenths / 10)).$((tenths % 10))
    settings+=(clock_error=$error kind=$kind)
    line=$("$tool" game "$work/game" "${settings[@]}")
    rm -rf "$work/game"
    declare -A got=()
    for field in $line; do got[${field%%=*}]=${field#*=}; done
    off=$(awk -v a="${got[offset]}" -v b="$error" 'BEGIN { d = a - b; print (d < 0 ? -d : d) <= 0.5 }')
    if [[ $kind == pitches ]]; then
      if [[ ${got[found]} == 1 && $off == 1 ]]; then result=found; found=$((found + 1))
      elif [[ ${got[found]} == 1 ]]; then result=WRONG; wrong=$((wrong + 1))
      else result=refused; refused=$((refused + 1)); fi
      [[ $off == 1 ]] && min_found=$(awk -v a="$min_found" -v b="${got[strength]}" 'BEGIN { print (b < a ? b : a) }')
    else
      if [[ ${got[found]} == 1 ]]; then result=WRONG; null_wrong=$((null_wrong + 1))
      else result=refused; null_refused=$((null_refused + 1)); fi
      max_null=$(awk -v a="$max_null" -v b="${got[strength]}" 'BEGIN { print (b > a ? b : a) }')
    fi
    short="${settings[*]:1:13}"
    printf '%-4s %-7s %-11s %-6s %-48s %-9s %s\n' "$i" "$kind" "$error" "$result" \
      "$(echo "$short" | sed 's/seconds=//; s/gap_min=/gap /; s/ gap_max=/-/; s/clip_seconds=/clip /; s/burst_seconds=/burst /; s/pitch_motion=/pm/; s/background=/bg/; s/grain=/gr/; s/distractors=/d/; s/keyframe_interval=/g/; s/files=/f/; s/pitches_before=/b/; s/pitches_after=/a/')" \
      "${got[strength]}" "${got[runner_up]}s at ${got[runner_up_strength]} (${got[pitches]} pitches)"
  done
  echo
  echo "pitch games: $games  found: $found ($(awk -v f=$found -v g=$games 'BEGIN { printf "%.1f", 100 * f / g }') %)  refused: $refused  wrong: $wrong"
  echo "null games:  $nulls  refused: $null_refused  wrong: $null_wrong"
  echo "weakest strength of a right answer: $min_found; strongest null: $max_null"
fi

if [[ ${SPEED:-1} == 1 ]]; then
  clip=$work/clip-1080p.mp4
  long=$work/three-hours-1080p.mp4
  if [[ ! -s $long ]]; then
    echo "Generating $long (takes a few minutes)"
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 60 \
      -c:v libx264 -preset ultrafast -crf 30 -pix_fmt yuv420p -g 50 -y "$clip"
    ffmpeg -hide_banner -loglevel error -stream_loop 179 -i "$clip" -c copy -t 10800 \
      -metadata creation_time=2024-04-07T17:10:03Z -y "$long.partial.mp4"
    mv "$long.partial.mp4" "$long"
  fi
  cat "$long" > /dev/null  # in the page cache for both
  best_probe=1e9
  for round in 1 2 3; do
    start=$(date +%s.%N)
    ffprobe -v error -select_streams v:0 -show_packets "$long" > /dev/null
    end=$(date +%s.%N)
    best_probe=$(awk -v a="$best_probe" -v s="$start" -v e="$end" 'BEGIN { t = e - s; print (t < a ? t : a) }')
  done
  best_read=1e9 best_search=1e9
  for round in 1 2 3; do
    line=$("$tool" time 300 "$long")
    declare -A got=()
    for field in $line; do got[${field%%=*}]=${field#*=}; done
    best_read=$(awk -v a="$best_read" -v b="${got[read]}" 'BEGIN { print (b < a ? b : a) }')
    best_search=$(awk -v a="$best_search" -v b="${got[search]}" 'BEGIN { print (b < a ? b : a) }')
  done
  echo
  echo "3-hour 1080p recording, ${got[frames]} frames, 300 clips, ${got[candidates]} candidate offsets (best of 3):"
  printf '  ffprobe -show_packets      %7.3f s\n' "$best_probe"
  printf '  frames read                %7.3f s\n' "$best_read"
  printf '  search (scoring)           %7.3f s\n' "$best_search"
  awk -v p="$best_probe" -v r="$best_read" -v s="$best_search" \
    'BEGIN { printf "  whole search / ffprobe     %7.3f\n  scoring alone / ffprobe    %7.3f\n", (r + s) / p, s / p }'
fi
