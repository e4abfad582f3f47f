# Wall-clock timing for the bench scripts. Sourced by them.

# now: seconds since the epoch, to the nanosecond
now() { date +%s.%N; }

# seconds_since BEGIN: the seconds from BEGIN (a now) until now, to the millisecond
seconds_since() { awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.3f", to - from }'; }

# fastest TIME...: the smallest of the times
fastest() { printf '%s\n' "$@" | sort -g | head -n 1; }
