#!/usr/bin/env bash
# tarnwick_cli.exe as users get it: run under wine from the distribution
# folder, with no FFMPEG_PATH (so the bundled ffmpeg folder is used), against
# the Linux tarnwick_service on loopback, on a two-file recording whose folder
# names hold blanks and characters from outside any one code page.
#
#   end_to_end.sh DIST_FOLDER WINE_PREFIX TARNWICK_SERVICE
set -euo pipefail
dist=$(cd "$1" && pwd) prefix=$(realpath -m "$2") service=$(realpath "$3")
source "$(dirname "$0")/../../scripts/lib/local-service.sh"

work=$(mktemp -d)
service_pid=
cleanup() {
  [[ -z $service_pid ]] || kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # what, expected, actual
  [[ $2 == "$3" ]] || fail "$1"$'\n'"--- expected:"$'\n'"$2"$'\n'"--- actual:"$'\n'"$3"
}
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

# The recording: two 4-second files, every frame a keyframe so cuts land on
# the frame asked for. 17:10:03 Eastern is 21:10:03 UTC, the recording start.
game="$work/Spiel é ñ ⚾ 試合/Aufnahme 1"
clips="$work/Clips ñ ⚾ 試合"
mkdir -p "$game" "$work/pitches"
for part in 1 2; do
  # The second file takes up the test picture where the first one ends.
  seek=()
  [[ $part == 1 ]] || seek=(-ss 4)
  ffmpeg -hide_banner -loglevel error "${seek[@]}" -f lavfi -i "testsrc2=size=160x120:rate=10" -t 4 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 1 \
    -metadata creation_time="2024-04-07T17:10:0$(( 3 + (part - 1) * 4 ))Z" -y "$game/part$part.mp4"
done
# The third pitch crosses into the second file; the second lies after the end.
cat > "$work/pitches/745.json" <<'EOF'
{"clips": [
  {"play_id": "p1", "batter_name": "Rúben Ostávio", "inning": 1, "pitch_number": 1,
   "pitch_result": "Ball", "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
  {"play_id": "p2", "batter_name": "Kel O'Varra", "inning": 2, "pitch_number": null,
   "start_time": "2024-04-07T21:10:20Z", "end_time": "2024-04-07T21:10:21Z"},
  {"play_id": "p3", "batter_name": "Dale Wendt Jr.", "inning": 2, "pitch_number": 3,
   "pitch_result": "Foul (Bunt)", "start_time": "2024-04-07T21:10:07.500Z", "end_time": "2024-04-07T21:10:08.500Z"}
]}
EOF
# A game for --calibration-offset auto: every pitch a 2-second burst of fresh
# noise in the middle of its 8-second clip at uneven intervals, the list 95.3 s behind the
# camera's clock; and a still picture that gives nothing away.
auto_game="$work/Spiel ⚾ auto" still="$work/Spiel ⚾ still"
mkdir -p "$auto_game" "$still"
ffmpeg -hide_banner -loglevel error -f lavfi -i "cellauto=rule=30:s=160x90:random_seed=5,trim=start_frame=90:end_frame=91" \
  -frames:v 1 -y "$work/picture.png"
windows=(3 20 38.5 62.5 79.5 97 116 129 146.5 166 188 199.5 214 225.5 247.5 268 278.5 303 327.5 347.5 366.5 379 389
  407 418 431 444.5 455)
stamp() {  # milliseconds after 21:10:03 UTC, maybe negative -> RFC 3339
  TZ=UTC printf '%(%Y-%m-%dT%H:%M:%S)T.%03dZ' $((1712524203 + ($1 - ($1 < 0 ? 999 : 0)) / 1000)) $(( ($1 % 1000 + 1000) % 1000 ))
}
bursts= listed=
for at in "${windows[@]}"; do
  bursts+="${bursts:++}between(t,$(awk -v a="$at" 'BEGIN { printf "%.1f,%.1f", a + 3, a + 5 }'))"
  start=$(awk -v a="$at" 'BEGIN { x = (a - 95.3) * 1000; printf "%d", x < 0 ? x - 0.5 : x + 0.5 }')
  listed+="${listed:+,}{\"play_id\": \"a$at\", \"batter_name\": \"Ann Lee\", \"inning\": 1, \"start_time\": \"$(stamp "$start")\", \"end_time\": \"$(stamp $((start + 8000)))\"}"
done
ffmpeg -hide_banner -loglevel error -loop 1 -framerate 25 -i "$work/picture.png" \
  -f lavfi -i "color=c=0x806048:s=30x30:r=25,noise=alls=60:allf=t+u" -t 480 \
  -filter_complex "[0:v][1:v]overlay=x='65+32*sin(5*t)':y=30:enable='$bursts',format=yuv420p" \
  -c:v libx264 -preset ultrafast -g 50 -metadata creation_time=2024-04-07T17:10:03Z -y "$auto_game/part1.mp4"
ffmpeg -hide_banner -loglevel error -loop 1 -framerate 25 -i "$work/picture.png" -t 480 -vf format=yuv420p \
  -c:v libx264 -preset ultrafast -g 50 -metadata creation_time=2024-04-07T17:10:03Z -y "$still/part1.mp4"
echo "{\"clips\": [$listed]}" > "$work/pitches/746.json"
start_local_service_program "$service" "$work/pitches" "$work/service.log"

# Under wine with a clean environment: nothing points at any ffmpeg.
cli() {  # args...; sets status, out, err
  set +e
  env -u FFMPEG_PATH WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH= \
    TARNWICK_API_URL="$service_url" wine "$dist/tarnwick_cli.exe" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
  # Console output in text mode ends its lines with CR LF.
  out=$(tr -d '\r' < "$work/out")
  err=$(tr -d '\r' < "$work/err")
}

# A whole run.
cli "$(windows_path "$game")" -o "$(windows_path "$clips")" --game-pk 745 --calibration-offset=-1
check_eq "exit status of a whole run" 0 "$status"
w_clips=$(windows_path "$clips")
check_eq "standard output of a whole run" \
"Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s
Loaded 3 clips
Sync offset: 0.000s (including calibration -1.000s)
Clipping #0 p1 → seek 0.000s for 1.000s → $w_clips\\inning_1\\0_Ostavio1_Ball_p1.mp4
Saved $w_clips\\inning_1\\0_Ostavio1_Ball_p1.mp4
Clipping #1 p3 → seek 3.500s for 1.000s → $w_clips\\inning_2\\1_Jr3_Foul-Bunt_p3.mp4
Saved $w_clips\\inning_2\\1_Jr3_Foul-Bunt_p3.mp4
All done!" "$out"
check_eq "standard error of a whole run" "Skipping p2: offset 16.000s out of range" "$err"
check_eq "files left in the output folder" \
"inning_1/0_Ostavio1_Ball_p1.mp4
inning_2/1_Jr3_Foul-Bunt_p3.mp4" "$(cd "$clips" && find . -type f ! -name '.tarnwick*' ! -name pitches.m3u8 ! -name index.html \
                                   ! -path './thumbs/*' | sed 's|^\./||' | sort)"
# The clip sheet beside them, with a picture 320 pixels wide of each clip.
check_eq "the clip sheet's pictures" \
"thumbs/0_Ostavio1_Ball_p1.jpg 320
thumbs/1_Jr3_Foul-Bunt_p3.jpg 320" \
  "$(cd "$clips" && for picture in thumbs/*; do
       echo "$picture $(ffprobe -v error -show_entries stream=width -of csv=p=0 "$picture")"; done)"
grep -q '"thumb":"thumbs/1_Jr3_Foul-Bunt_p3.jpg"' "$clips/index.html" || fail "the clip sheet shows no picture of p3"

# The clips hold the source's own frames: the whole recording is one list of
# frame hashes, and each clip must be the run of it that starts at its pitch.
hashes() { ffmpeg -hide_banner -loglevel error "$@" -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}'; }
timeline=$( (hashes -i "$game/part1.mp4"; hashes -i "$game/part2.mp4") )
check_clip() {  # clip, first frame, frame count
  local got want
  got=$(hashes -i "$1")
  want=$(sed -n "$(( $2 + 1 )),$(( $2 + $3 ))p" <<< "$timeline")
  check_eq "frames of $1" "$want" "$got"
}
check_clip "$clips/inning_1/0_Ostavio1_Ball_p1.mp4" 0 10
check_clip "$clips/inning_2/1_Jr3_Foul-Bunt_p3.mp4" 35 10

# Three cuts at once give the same lines and frames, and the report names them.
single_out=$out
clips3="$clips 3"
cli "$(windows_path "$game")" -o "$(windows_path "$clips3")" --game-pk 745 --calibration-offset=-1 --jobs 3 \
  --report "$(windows_path "$work/run.csv")"
check_eq "exit status of a run with three jobs" 0 "$status"
check_eq "standard output of a run with three jobs" "${single_out//"$w_clips"/"$(windows_path "$clips3")"}" "$out"
check_clip "$clips3/inning_1/0_Ostavio1_Ball_p1.mp4" 0 10
check_clip "$clips3/inning_2/1_Jr3_Foul-Bunt_p3.mp4" 35 10
# Clip paths in the report are relative, with "/" on every platform.
[[ $(tr -d '\r' < "$work/run.csv") == *",saved,,inning_2/1_Jr3_Foul-Bunt_p3.mp4,3.500,1.000,"* ]] ||
  fail "the report does not name the spanning clip: $(cat "$work/run.csv")"

# A failed run: one "Error: " line, exit status 1.
cli "$(windows_path "$game")" -o "$(windows_path "$clips")" --game-pk 999
check_eq "exit status of a run without clips" 1 "$status"
check_eq "standard error of a run without clips" "Error: NotFound(999)" "$err"

# A malformed command line: exit status 2, nothing done.
cli "$(windows_path "$game")" -o "$(windows_path "$work/never")"
check_eq "exit status of a malformed command line" 2 "$status"
[[ $err == *"--game-pk <GAME_PK>"* ]] || fail "usage error does not name --game-pk: $err"
[[ ! -e $work/never ]] || fail "a malformed command line created the output folder"

# A camera stopped for 3 s between two files: the default run warns of the
# gap, and --timeline creation-times cuts the pitch in the second file from
# the second file's own start.
gapped="$work/Lücke ⚾"
mkdir -p "$gapped"
make_part() {  # file, picture start, creation time
  # As above, only a later part seeks the test picture: a seek to 0 drops the
  # first picture, and the bundled ffprobe then reports 3.9 s.
  local seek=()
  [[ $2 == 0 ]] || seek=(-ss "$2")
  ffmpeg -hide_banner -loglevel error "${seek[@]}" -f lavfi -i "testsrc2=size=160x120:rate=10" -t 4 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 1 -metadata creation_time="$3" -y "$1"
}
make_part "$gapped/a.mp4" 0 2024-04-07T17:10:03Z
make_part "$gapped/b.mp4" 7 2024-04-07T17:10:10Z
cat > "$work/pitches/747.json" <<'EOF'
{"clips": [
  {"play_id": "p1", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1,
   "pitch_result": "Ball", "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
  {"play_id": "p2", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1,
   "pitch_result": "Ball", "start_time": "2024-04-07T21:10:11Z", "end_time": "2024-04-07T21:10:12Z"}
]}
EOF
w_gapped=$(windows_path "$gapped")
cli "$w_gapped" -o "$(windows_path "$work/gap clips")" --game-pk 747
check_eq "exit status of a run over a gap" 0 "$status"
check_eq "standard error of a run over a gap" \
"Warning: $w_gapped\\b.mp4 starts 3.000s after $w_gapped\\a.mp4 ends, by their creation times; the run lays them end to end (--timeline creation-times lays each file at its own start)
Skipping p2: non-positive duration 0.000s" "$err"
cli "$w_gapped" -o "$(windows_path "$work/gap clips")" --game-pk 747 --timeline creation-times
check_eq "exit status of a run by creation times" 0 "$status"
check_eq "standard error of a run by creation times" "" "$err"
[[ $out == *"Clipping #1 p2 → seek 8.000s for 1.000s"* ]] || fail "p2 is not cut at 8 s by creation times: $out"
check_eq "frames of the pitch after the gap" "$(hashes -i "$gapped/b.mp4" | sed -n 11,20p)" \
  "$(hashes -i "$work/gap clips/inning_1/1_Cruz1_Ball_p2.mp4" | head -n 10)"
# --calibration-offset auto finds the camera's clock error from the frames.
cli "$(windows_path "$auto_game")" -o "$(windows_path "$work/auto clips")" --game-pk 746 --calibration-offset auto \
  --dry-run
check_eq "exit status of an auto run" 0 "$status"
found=$(sed -n 's/^Calibration offset found from the video: \(-\?[0-9.]*\)s (strength [0-9.]*, next best -\?[0-9.]*s at -\?[0-9.]*)$/\1/p' <<< "$out")
[[ -n $found ]] && awk -v f="$found" 'BEGIN { d = f - 95.3; exit !(d <= 0.5 && d >= -0.5) }' ||
  fail "auto run did not find 95.3 s: $out"
[[ $out == *"(including calibration +$found"s")"* ]] || fail "auto run's sync offset does not include $found: $out"
[[ $out == *"Dry run: 28 clips planned, 0 skipped" ]] || fail "auto dry run did not plan every clip: $out"
cli "$(windows_path "$still")" -o "$(windows_path "$work/still clips")" --game-pk 746 --calibration-offset=auto
check_eq "exit status of an auto run on a still picture" 1 "$status"
[[ $err =~ ^Error:\ no\ calibration\ offset\ stands\ out\ in\ the\ video\ \(best\ -?[0-9]+\.[0-9]{3}s\ at\ strength\ -?[0-9]+\.[0-9],\ needs\ 7\.0\)\;\ set\ --calibration-offset$ ]] ||
  fail "auto run on a still picture: $err"
[[ -z $(find "$work/still clips" -name '*.mp4' 2>/dev/null) ]] || fail "auto run on a still picture cut clips"

[[ $failures -eq 0 ]] || exit 1
echo "tarnwick_cli.exe end to end: all checks passed"
