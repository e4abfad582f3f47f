#!/usr/bin/env bash
# How well and how fast --calibration-offset auto finds a camera clock error.
#
# Accuracy: makes seeded games with tests/tools/offset_game (small pictures,
# a few minutes each) that vary the pitch rate and clip length, background
# motion and grain, distractor bursts, the key-frame interval, one or two
# files, pitch lists that reach before or past the recording, and clock errors
# from -3 h to +3 h; encoded as cameras encode: x264 ultrafast (no B-frames),
# x264 veryfast with 3 B-frames (with and without b-pyramid), x265 ultrafast
# or superfast, at 25, 30, 50 or 60 fps, mostly 160x90 to 480x270 with a few
# 1280x720 games, a few in transport streams; plus null games with motion only
# at random times or a still picture. Each game's search is classed as found
# (within 0.5 s), refused, or wrong (a confident answer more than 0.5 s off,
# or any answer on a null game), and a table is printed, a row per encoder.
#
# Speed: a 3-hour 1080p recording (a one-minute clip stream-copied in a loop,
# kept in $BUILD_DIR/find-offset/ for later runs) is searched with 300 clips,
# timed against `ffprobe -show_packets` on the same file.
#
#   bench/find_offset.sh              both parts
#   GAMES=0 bench/find_offset.sh      speed only;  SPEED=0 for accuracy only
#   SEED=7 GAMES=60 NULLS=12 ...      another draw, more games
#   ENCODERS="x264-b x265" ...        only these encoders (the default draws all five)
#   LENGTHS="240 300" ...             games of these lengths in seconds (480 600 720), for a shorter run
#   SPEED_ENCODER=x264-b ...         the speed part on a file with B-frames
#   JOBS=8 ...                        games made and searched 8 at a time (default: nproc / 2, as
#                                     x264 and x265 use more than one thread each); the draw and
#                                     the table do not depend on it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$build/find-offset
seed=${SEED:-1}
games=${GAMES:-100}
nulls=${NULLS:-12}
jobs=${JOBS:-$(( $(nproc) > 3 ? $(nproc) / 2 : 1 ))}
read -r -a lengths <<< "${LENGTHS:-480 600 720}"
read -r -a encoders <<< "${ENCODERS:-x264 x264-b x264-b-flat x265 x265-superfast}"

"$root/scripts/build" offset_game >/dev/null
tool=$build/tests/offset_game
mkdir -p "$work"

# One of the arguments, drawn with $RANDOM, into $picked: never in a
# subshell, whose draws would not advance this shell's seeded sequence.
pick() {
  local choices=("$@")
  picked=${choices[RANDOM % ${#choices[@]}]}
}
# settings+=(key=one-of-the-values)
draw() {
  local key=$1
  shift
  pick "$@"
  settings+=("$key=$picked")
}

if ((games + nulls > 0)); then
  RANDOM=$seed
  pitch_turn=0 null_turn=0
  found=0 refused=0 wrong=0 null_refused=0 null_wrong=0
  min_found=1e9 max_null=0
  # Per encoder: pitch games, found, refused, wrong, null games, nulls refused, nulls wrong, weakest right, strongest null.
  declare -A row_games=() row_found=() row_refused=() row_wrong=() row_nulls=() row_null_refused=() row_null_wrong=()
  declare -A row_min=() row_max=()
  for e in "${encoders[@]}"; do
    row_games[$e]=0 row_found[$e]=0 row_refused[$e]=0 row_wrong[$e]=0
    row_nulls[$e]=0 row_null_refused[$e]=0 row_null_wrong[$e]=0 row_min[$e]=- row_max[$e]=-
  done
  lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "-" || b < a ? b : a) }'; }
  higher() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "-" || b > a ? b : a) }'; }
  # The draw first, in this shell, so that it does not depend on how many games
  # run at once; then the games, $jobs at a time; then the table, in game order.
  rm -rf "$work/games"
  mkdir -p "$work/games"
  declare -A game_kind=() game_encoder=() game_error=() game_short=()
  for ((i = 1; i <= games + nulls; i++)); do
    kind=pitches
    # Null games spread evenly among the others, so a run cut short still has some.
    if ((nulls > 0 && i % ((games + nulls) / nulls) == 0)); then pick random random still; kind=$picked; fi
    pick "8 20" "10 25" "12 30" "15 40"
    gaps=$picked
    settings=(seed=$((seed * 1000 + i)))
    # Every encoder in turn, pitch and null games counted apart, so each row
    # gets its share of both.
    if [[ $kind == pitches ]]; then turn=$((pitch_turn++)); else turn=$((null_turn++)); fi
    encoder=${encoders[turn % ${#encoders[@]}]}
    draw rate 25 30 50 60
    draw size 160x90 160x90 160x90 320x180 320x180 320x180 480x270 480x270 480x270 480x270 480x270 1280x720
    draw container mp4 mp4 mp4 ts
    settings+=(encoder=$encoder)
    draw seconds "${lengths[@]}"
    settings+=(gap_min=${gaps% *} gap_max=${gaps#* })
    draw clip_seconds 6 8 12
    draw burst_seconds 1.5 2 2.5
    draw pitch_motion 1 2 2 3
    draw background 0 1 2
    draw grain 0 0 4 10
    draw distractors 0 0.5 1
    draw keyframe_interval 25 50 250
    draw files 1 1 2
    draw pitches_before 0 0 60
    draw pitches_after 0 0 60
    # Tenths of a second from -3 h to +3 h.
    tenths=$(( (RANDOM * 32768 + RANDOM) % 216001 - 108000 ))
    sign=; ((tenths < 0)) && sign=- && tenths=$((-tenths))
    error=$sign$((tenths / 10)).$((tenths % 10))
    settings+=(clock_error=$error kind=$kind)
    printf '%s\n' "${settings[@]}" > "$work/games/$i.settings"
    game_kind[$i]=$kind game_encoder[$i]=$encoder game_error[$i]=$error game_short[$i]="${settings[*]:1:17}"
  done
  export tool work
  seq 1 $((games + nulls)) | xargs -P "$jobs" -I{} bash -c \
    'mapfile -t s < "$work/games/{}.settings"; "$tool" game "$work/game-{}" "${s[@]}" > "$work/games/{}.out"; rm -rf "$work/game-{}"'

  printf '%-4s %-7s %-14s %-11s %-7s %-66s %-9s %s\n' game kind encoder error result settings strength "next best"
  for ((i = 1; i <= games + nulls; i++)); do
    kind=${game_kind[$i]} encoder=${game_encoder[$i]} error=${game_error[$i]}
    line=$(cat "$work/games/$i.out")
    declare -A got=()
    for field in $line; do got[${field%%=*}]=${field#*=}; done
    off=$(awk -v a="${got[offset]}" -v b="$error" 'BEGIN { d = a - b; print (d < 0 ? -d : d) <= 0.5 }')
    if [[ $kind == pitches ]]; then
      row_games[$encoder]=$((row_games[$encoder] + 1))
      if [[ ${got[found]} == 1 && $off == 1 ]]; then result=found; found=$((found + 1)); row_found[$encoder]=$((row_found[$encoder] + 1))
      elif [[ ${got[found]} == 1 ]]; then result=WRONG; wrong=$((wrong + 1)); row_wrong[$encoder]=$((row_wrong[$encoder] + 1))
      else result=refused; refused=$((refused + 1)); row_refused[$encoder]=$((row_refused[$encoder] + 1)); fi
      if [[ $off == 1 ]]; then
        min_found=$(awk -v a="$min_found" -v b="${got[strength]}" 'BEGIN { print (b < a ? b : a) }')
        row_min[$encoder]=$(lower "${row_min[$encoder]}" "${got[strength]}")
      fi
    else
      row_nulls[$encoder]=$((row_nulls[$encoder] + 1))
      if [[ ${got[found]} == 1 ]]; then result=WRONG; null_wrong=$((null_wrong + 1)); row_null_wrong[$encoder]=$((row_null_wrong[$encoder] + 1))
      else result=refused; null_refused=$((null_refused + 1)); row_null_refused[$encoder]=$((row_null_refused[$encoder] + 1)); fi
      max_null=$(awk -v a="$max_null" -v b="${got[strength]}" 'BEGIN { print (b > a ? b : a) }')
      row_max[$encoder]=$(higher "${row_max[$encoder]}" "${got[strength]}")
    fi
    short=${game_short[$i]}
    printf '%-4s %-7s %-14s %-11s %-7s %-66s %-9s %s\n' "$i" "$kind" "$encoder" "$error" "$result" \
      "$(echo "$short" | sed 's/rate=/r/; s/size=//; s/container=//; s/encoder=[^ ]* //; s/seconds=//; s/gap_min=/gap /; s/ gap_max=/-/; s/clip_seconds=/clip /; s/burst_seconds=/burst /; s/pitch_motion=/pm/; s/background=/bg/; s/grain=/gr/; s/distractors=/d/; s/keyframe_interval=/g/; s/files=/f/; s/pitches_before=/b/; s/pitches_after=/a/')" \
      "${got[strength]}" "${got[runner_up]}s at ${got[runner_up_strength]} (${got[pitches]} pitches)"
  done
  echo
  printf '%-14s %6s %12s %8s %6s %6s %9s %6s %8s %8s\n' encoder pitch found refused wrong nulls refused wrong weakest strongest
  printf '%-14s %6s %12s %8s %6s %6s %9s %6s %8s %8s\n' "" games "" "" "" "" "" "" right null
  for e in "${encoders[@]}"; do
    share=$(awk -v f="${row_found[$e]}" -v g="${row_games[$e]}" 'BEGIN { if (g > 0) printf "%.0f %%", 100 * f / g; else print "-" }')
    printf '%-14s %6s %12s %8s %6s %6s %9s %6s %8s %8s\n' "$e" "${row_games[$e]}" "${row_found[$e]} ($share)" \
      "${row_refused[$e]}" "${row_wrong[$e]}" "${row_nulls[$e]}" "${row_null_refused[$e]}" "${row_null_wrong[$e]}" \
      "${row_min[$e]}" "${row_max[$e]}"
  done
  echo
  # The games as played: the null games' spacing can give a few more or fewer than asked.
  played=$((found + refused + wrong)) played_nulls=$((null_refused + null_wrong))
  echo "pitch games: $played  found: $found ($(awk -v f=$found -v g=$played 'BEGIN { if (g > 0) printf "%.1f", 100 * f / g; else print "-" }') %)  refused: $refused  wrong: $wrong"
  echo "null games:  $played_nulls  refused: $null_refused  wrong: $null_wrong"
  echo "weakest strength of a right answer: $min_found; strongest null: $max_null"
fi

if [[ ${SPEED:-1} == 1 ]]; then
  # SPEED_ENCODER=x264-b times a file with B-frames, where the types are told
  # and anchors and B-frames binned apart.
  case ${SPEED_ENCODER:-x264} in
    x264) speed_codec=(-c:v libx264 -preset ultrafast) suffix= ;;
    x264-b) speed_codec=(-c:v libx264 -preset veryfast -bf 3) suffix=-bframes ;;
    *) echo "find_offset.sh: SPEED_ENCODER is x264 or x264-b" >&2; exit 2 ;;
  esac
  clip=$work/clip-1080p$suffix.mp4
  long=$work/three-hours-1080p$suffix.mp4
  if [[ ! -s $long ]]; then
    echo "Generating $long (takes a few minutes)"
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 60 \
      "${speed_codec[@]}" -b:v 1M -maxrate 1M -bufsize 2M -pix_fmt yuv420p -g 50 -y "$clip"
    ffmpeg -hide_banner -loglevel error -stream_loop 179 -i "$clip" -c copy -t 10800 \
      -metadata creation_time=2024-04-07T17:10:03Z -y "$long.partial.mp4"
    mv "$long.partial.mp4" "$long"
  fi
  cat "$long" > /dev/null  # in the page cache for both
  best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }
  probe_wall=1e9 probe_cpu=1e9 read_wall=1e9 search_wall=1e9 search_cpu=1e9
  for round in 1 2 3; do
    # Wall time and CPU time (user + system): a busy machine stretches the first, hardly the second.
    times=$( { /usr/bin/time -f '%e %U %S' ffprobe -v error -select_streams v:0 -show_packets "$long" > /dev/null; } 2>&1 | tail -n 1)
    read -r wall user system <<< "$times"
    probe_wall=$(best "$probe_wall" "$wall")
    probe_cpu=$(best "$probe_cpu" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    line=$("$tool" time 300 "$long")
    declare -A got=()
    for field in $line; do got[${field%%=*}]=${field#*=}; done
    read_wall=$(best "$read_wall" "${got[read]}")
    search_wall=$(best "$search_wall" "${got[search]}")
    search_cpu=$(best "$search_cpu" "${got[search_cpu]}")
  done
  echo
  echo "3-hour 1080p recording, ${got[frames]} frames, 300 clips, ${got[candidates]} candidate offsets (best of 3):"
  printf '  ffprobe -show_packets      %7.3f s wall, %7.3f s CPU\n' "$probe_wall" "$probe_cpu"
  printf '  frames read                %7.3f s wall\n' "$read_wall"
  printf '  search (scoring)           %7.3f s wall, %7.3f s CPU\n' "$search_wall" "$search_cpu"
  awk -v p="$probe_wall" -v pc="$probe_cpu" -v r="$read_wall" -v s="$search_wall" -v sc="$search_cpu" 'BEGIN {
    printf "  whole search / ffprobe     %7.3f (wall)\n", (r + s) / p
    printf "  scoring alone / ffprobe    %7.3f (wall), %.3f (CPU)\n", s / p, sc / pc }'
fi
