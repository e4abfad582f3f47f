# The recording the cutting benches cut: two files of PART_SECONDS each, 640x360
# at 30 fps with a key frame every 2 s, as a venue camera might record, dated
# on a camera clock four hours behind UTC from START_EPOCH on. Files already
# made are kept, so only a bench's first run waits for them. Sourced.

# The venue game: its files' length (seconds), its Game PK and its pitches,
# the same for every bench that cuts it, since its files are kept between them.
venue_part_seconds=1800
venue_game_pk=2000001
venue_pitch_count=300

# write_venue_pitches FILE START_EPOCH: the venue game's pitch list, 7.5 s
# every 11.95 s from 5 s on; a few cross the file boundary.
write_venue_pitches() {
  source "$(dirname "${BASH_SOURCE[0]}")/pitch-list.sh"
  write_pitch_list "$1" "$2" "$venue_pitch_count" 5000 11950 7500 34
}

# make_venue_recording FOLDER START_EPOCH PART_SECONDS [FFMPEG]
make_venue_recording() {
  local folder=$1 start_epoch=$2 part_seconds=$3 ffmpeg=${4:-ffmpeg} part file offset creation
  mkdir -p "$folder"
  for part in 1 2; do
    file=$folder/part$part.mp4
    [[ -s $file ]] && continue
    offset=$(( (part - 1) * part_seconds ))
    creation=$(date -u -d "@$((start_epoch - 4 * 3600 + offset))" +%Y-%m-%dT%H:%M:%SZ)
    echo "Generating $file ($((part_seconds / 60)) minutes, takes a few minutes)"
    "$ffmpeg" -hide_banner -loglevel error -ss "$offset" -f lavfi -i "testsrc2=size=640x360:rate=30" \
      -t "$part_seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 \
      -metadata creation_time="$creation" -y "$file.partial.mp4"
    mv "$file.partial.mp4" "$file"
  done
}
