# Sourced by the demo and the benchmarks: starts tarnwick_service in the
# background and learns its address.
#
#   start_local_service BUILD_DIR PITCH_FOLDER LOG_FILE
#
# sets service_pid and service_url, or exits when the service does not start.
# Stopping it (kill "$service_pid") is the caller's, usually in an EXIT trap.
start_local_service() {
  local build=$1 folder=$2 log=$3
  "$build/tools/service/tarnwick_service" "$folder" --port 0 > "$log" 2>&1 &
  service_pid=$!
  # The first line it prints is the address it listens on.
  for _ in $(seq 100); do
    [[ $(wc -l < "$log") -ge 1 ]] && break
    sleep 0.1
  done
  service_url=$(head -n 1 "$log")
  if [[ $service_url != http://* ]]; then
    echo "The local clip-data service did not start: $(cat "$log")" >&2
    exit 1
  fi
}
