#!/usr/bin/env bash
# GET "/doc" through the real service, definitions read included: a throwaway PostgreSQL cluster, one
# schema and 0, 100 and then 1,000 entity definitions (three filters each), the service migrating its
# database at start. Each count gets rounds of GET "/doc" timed by curl, alternating with GET "/metrics"
# as the floor; prints the median time and the size per count, the time per definition beyond the empty
# document, and the ratio to the floor. Builds nothing.
# Usage: bench/doc/run-endpoint.sh [bin-dir] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/dev/bin}")
rounds=${2:-9}
[[ -x $bin/VeltraneApi ]] || { echo "missing $bin/VeltraneApi: build the project first" >&2; exit 2; }

work=$(mktemp -d)
chmod 755 "$work"  # the cluster runs as the postgres user when started by root
service=
trap '[[ -z $service ]] || kill "$service" 2>/dev/null || true; scripts/pg-local stop "$work/pg"; rm -rf "$work"' EXIT
scripts/pg-local start "$work/pg" >/dev/null
libpq=$(scripts/pg-local env "$work/pg" | sed -n 's/^TEST_PG_LIBPQ=//p')
main=$(scripts/pg-local env "$work/pg" | sed -n 's/^TEST_PG=//p' | sed 's/Database=postgres/Database=docbench/')
psql "$libpq" -q -c "CREATE DATABASE docbench"
database=${libpq/dbname=postgres/dbname=docbench}

cp "$bin/VeltraneApi" "$work/VeltraneApi"
cat >"$work/appsettings.json" <<JSON
{"ConnectionStrings": {"MainConnection": "$main"}, "urls": "http://127.0.0.1:0",
 "Serilog": {"MinimumLevel": "Warning", "WriteTo": [{"Name": "Console"}]}}
JSON
(cd "$work" && ASPNETCORE_ENVIRONMENT=Development ./VeltraneApi >"$work/out" 2>&1) &
service=$!
for _ in $(seq 300); do grep -q "listening on:" "$work/out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on: http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/out" | head -n1)
[[ -n $port ]] || { cat "$work/out"; exit 1; }

psql "$database" -q -c "INSERT INTO \"schema\" (schema_id, definition_id, definition_version, definition, is_active)
  VALUES ('6f1c2d3e-0000-4000-8000-000000000001', 'https://example.com/bench', '1', '{\"type\": \"object\"}', true)"

add_definitions() {  # from to
  psql "$database" -q -c "INSERT INTO entity_definition (entity_definition_id, name, slug, keys, filters, is_active,
      schema_id, created_at)
    SELECT md5('definition' || n)::uuid, 'Entity' || n, 'entity-' || n, '[]',
      '[{\"Name\": \"email\", \"PropertyPath\": \"\$.email\"}, {\"Name\": \"country\", \"PropertyPath\": \"\$.country\"},
        {\"Name\": \"createdOn\", \"PropertyPath\": \"\$.createdOn\"}]',
      true, '6f1c2d3e-0000-4000-8000-000000000001', now()
    FROM generate_series($1, $2) AS n"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A seconds bytes floors
measure() {  # count
  local doc=() floor=() size
  curl -sf -o /dev/null "http://127.0.0.1:$port/doc"  # warm-up
  for _ in $(seq "$rounds"); do
    floor+=("$(curl -sf -o /dev/null -w '%{time_total}' "http://127.0.0.1:$port/metrics")")
    read -r time size < <(curl -sf -o /dev/null -w '%{time_total} %{size_download}\n' "http://127.0.0.1:$port/doc")
    doc+=("$time")
  done
  seconds[$1]=$(printf '%s\n' "${doc[@]}" | median)
  floors[$1]=$(printf '%s\n' "${floor[@]}" | median)
  bytes[$1]=$size
}

measure 0
add_definitions 1 100
measure 100
add_definitions 101 1000
measure 1000
printf '%12s %10s %10s %16s %14s\n' definitions ms MB ms/definition doc/metrics
for count in 0 100 1000; do
  awk -v n="$count" -v s="${seconds[$count]}" -v s0="${seconds[0]}" -v b="${bytes[$count]}" -v f="${floors[$count]}" \
    'BEGIN { printf "%12d %10.1f %10.2f %16.3f %14.0f\n", n, s * 1000, b / 1e6, n ? (s - s0) * 1000 / n : 0, s / f }'
done
