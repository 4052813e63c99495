#!/usr/bin/env bash
# The cost of the four request middlewares with Debug off: the fixed body behind routing, served with and
# without them (8 server threads each), loaded in turn with wrk -t4 -c64, rounds alternating; prints each
# round and the median ratio with/without (target >= 0.97). Builds nothing.
# Usage: bench/middlewares/run.sh [bin-dir] [seconds-per-round] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/dev/bin}
seconds=${2:-5}
rounds=${3:-7}
[[ -x $bin/bench_middlewares_server ]] || { echo "missing $bin/bench_middlewares_server: build first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT

start() {  # with|without: starts the server on a free port and prints the port
  "$bin/bench_middlewares_server" 0 8 "$1" >/dev/null 2>"$work/$1" &
  pids+=($!)
  for _ in $(seq 200); do
    if [[ -s $work/$1 ]]; then head -n1 "$work/$1"; return; fi
    sleep 0.02
  done
  echo "the server did not start" >&2
  exit 1
}

rate() {  # port
  wrk -t4 -c64 -d"${seconds}s" "http://127.0.0.1:$1/floor" | awk '/^Requests\/sec:/ { print $2 }'
}

with_port=$(start with)
without_port=$(start without)
rate "$with_port" >/dev/null
rate "$without_port" >/dev/null
ratios=()
for round in $(seq "$rounds"); do
  without=$(rate "$without_port")
  with=$(rate "$with_port")
  ratio=$(awk -v a="$without" -v b="$with" 'BEGIN { printf "%.3f", b / a }')
  ratios+=("$ratio")
  printf 'round %d: without %9.0f req/s   with %9.0f req/s   with/without %s\n' "$round" "$without" "$with" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median with/without over $rounds rounds: $median (target >= 0.97)"
