#!/usr/bin/env bash
# Serves a fixed 200-byte JSON response from our stack and from a bare Beast server, both with 8 server
# threads, loads each with wrk -t4 -c64 in turn (rounds alternate to even out drift), and prints the
# requests per second of each and the median of the rounds' ratios. Builds nothing: pass the folder holding the two programs
# (default build/dev/bin). Usage: bench/http_floor/run.sh [bin-dir] [seconds-per-round] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/dev/bin}
seconds=${2:-5}
rounds=${3:-7}
for program in bench_http_floor_ours bench_http_floor_bare; do
  [[ -x $bin/$program ]] || { echo "missing $bin/$program: build the project first" >&2; exit 2; }
done
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT

start() {  # program: starts it on a free port and prints the port
  "$bin/$1" 0 8 >"$work/$1" &
  pids+=($!)
  for _ in $(seq 200); do
    if [[ -s $work/$1 ]]; then head -n1 "$work/$1"; return; fi
    sleep 0.02
  done
  echo "$1 did not start" >&2
  exit 1
}

rate() {  # port
  wrk -t4 -c64 -d"${seconds}s" "http://127.0.0.1:$1/floor" | awk '/^Requests\/sec:/ { print $2 }'
}

ours_port=$(start bench_http_floor_ours)
bare_port=$(start bench_http_floor_bare)
rate "$ours_port" >/dev/null  # warm-up, short rounds included
ratios=()
for round in $(seq "$rounds"); do
  bare=$(rate "$bare_port")
  ours=$(rate "$ours_port")
  ratio=$(awk -v b="$bare" -v o="$ours" 'BEGIN { printf "%.3f", o / b }')
  ratios+=("$ratio")
  printf 'round %d: bare %9.0f req/s   ours %9.0f req/s   ours/bare %s\n' "$round" "$bare" "$ours" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median ours/bare over $rounds rounds: $median (target >= 0.90)"
