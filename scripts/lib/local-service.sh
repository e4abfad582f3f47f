# Sourced by the demo, the benchmarks and the Windows end-to-end test: starts
# tarnwick_service in the background and learns its address.
#
#   start_local_service BUILD_DIR PITCH_FOLDER LOG_FILE
#   start_local_service_program PROGRAM PITCH_FOLDER LOG_FILE
#
# sets service_pid and service_url, or exits when the service does not start.
# Stopping it (kill "$service_pid") is the caller's, usually in an EXIT trap.
start_local_service() {
  start_local_service_program "$1/tools/service/tarnwick_service" "$2" "$3"
}

start_local_service_program() {
  local program=$1 folder=$2 log=$3
  "$program" "$folder" --port 0 > "$log" 2>&1 &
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
