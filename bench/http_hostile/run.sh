#!/usr/bin/env bash
# The HTTP server under heavy and hostile clients (loopback only, bounded runs). Builds nothing.
#  1. wrk -t4 -c2000 for <seconds> against a 404 path and against /metrics: wrk's time-outs must be zero; while
#     the load runs, new_connections.py opens 100 fresh connections one after another and reports the time to
#     the first answer (p99 target < 100 ms).
#  2. body_burst.py: 128 concurrent 30,000,000-byte bodies to an unknown route: peak RSS growth (target
#     < 64 MB) and RSS after 10 s idle (target within 32 MB of the start).
# Usage: bench/http_hostile/run.sh [bin-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/dev/bin}
seconds=${2:-60}
[[ -x $bin/bench_http_floor_ours ]] || { echo "missing $bin/bench_http_floor_ours: build first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 2; }
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT

"$bin/bench_http_floor_ours" 0 8 >"$work/port" &
pids+=($!)
server=$!
for _ in $(seq 200); do [[ -s $work/port ]] && break; sleep 0.02; done
port=$(head -n1 "$work/port")

for path in /no-such-route /metrics; do
  wrk -t4 -c2000 -d"${seconds}s" --timeout 10s "http://127.0.0.1:$port$path" >"$work/wrk" &
  load=$!
  sleep 3
  probe=$(python3 bench/http_hostile/new_connections.py "$port" 100)
  wait "$load"
  requests=$(awk '/^Requests\/sec:/ { print $2 }' "$work/wrk")
  timeouts=$(awk '/Socket errors:/ { for (i = 1; i <= NF; i++) if ($i == "timeout") print $(i + 1) }' "$work/wrk")
  printf '%-15s wrk -c2000 %ss: %s req/s, time-outs %s (target 0); new connections during the load: %s\n' \
    "$path" "$seconds" "$requests" "${timeouts:-0}" "$probe"
done
python3 bench/http_hostile/body_burst.py "$port" "$server"
