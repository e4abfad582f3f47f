# The pitch list a bench serves for its generated recording: COUNT pitches of
# LENGTH ms, one every EVERY ms from FIRST ms after the recording start
# (START_EPOCH, seconds), nine batters in turn and PER_INNING pitches an inning.
# Sourced by the bench scripts.

# write_pitch_list FILE START_EPOCH COUNT FIRST EVERY LENGTH PER_INNING
write_pitch_list() {
  local file=$1 start_epoch=$2 count=$3 first=$4 every=$5 length=$6 per_inning=$7 i at
  stamp() {  # milliseconds after the recording start -> RFC 3339 UTC
    TZ=UTC printf '%(%Y-%m-%dT%H:%M:%S)T.%03dZ' $((start_epoch + $1 / 1000)) $(($1 % 1000))
  }
  {
    echo '{"clips": ['
    for ((i = 0; i < count; i++)); do
      at=$((first + i * every))
      printf '  {"play_id": "bench-%03d", "batter_name": "Batter %d", "inning": %d, "pitch_number": %d, "pitch_result": "Ball", "start_time": "%s", "end_time": "%s"}' \
        "$i" $((i % 9)) $((1 + i / per_inning)) $((1 + i % 6)) "$(stamp "$at")" "$(stamp $((at + length)))"
      ((i + 1 < count)) && echo , || echo
    done
    echo ']}'
  } > "$file"
}
