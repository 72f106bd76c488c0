#!/usr/bin/env bash
# Durability check of stakora-server, run by hand (it takes about a minute):
#   tests/tools/durability.sh [BUILD_DIR] [KILLS] [CLIENTS]
# Terminals (bench_server_load in client mode) place and confirm bets against a server on
# 127.0.0.1 that is killed with SIGKILL at random moments and started again on the same
# database and port. Afterwards every confirmation a terminal received must be in the
# database once, confirmed, with its receipt and transaction number, and no receipt or
# transaction number may appear twice. Exit status 0 when all of that holds.
set -euo pipefail
build=${1:-build}
kills=${2:-8}
clients=${3:-8}
server="$build/server/stakora-server"
client="$build/tests/bench_server_load"
for f in "$server" "$client"; do
  [ -x "$f" ] || { echo "error: $f is not built" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "error: sqlite3 is needed for the check" >&2; exit 2; }

work=$(mktemp -d)
db="$work/server.db"
record="$work/confirmations.txt"
pid=""
clients_pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  [ -n "$clients_pid" ] && kill "$clients_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {
  "$server" --port "$port" --db "$db" --bind 127.0.0.1 --demo >"$work/server.out" 2>>"$work/server.log" &
  pid=$!
  for _ in $(seq 100); do
    grep -q "listening" "$work/server.out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "error: the server did not start" >&2; exit 1
}

# a free port, then the same port for every restart
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
start_server
outcomes=$(sqlite3 "$db" "SELECT o.outcome_id FROM outcomes o JOIN fixtures f ON f.fixture_id = o.event_id
  JOIN leagues l ON l.league_id = f.league_id WHERE o.market = 1 AND o.ord = 1 AND l.name = 'English Premier'
  AND f.kickoff > strftime('%s','now') ORDER BY f.kickoff LIMIT 3" | paste -sd, -)

seconds=$((kills * 3 + 6))
"$client" --client "http://127.0.0.1:$port/" --outcomes "$outcomes" --clients "$clients" \
  --seconds "$seconds" --record "$record" >"$work/clients.out" 2>&1 &
clients_pid=$!

for i in $(seq "$kills"); do
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.5 + (r % 250) / 100 }')"
  kill -9 "$pid"; wait "$pid" 2>/dev/null || true
  echo "kill $i: server killed with SIGKILL"
  sleep 0.2
  : >"$work/server.out"
  start_server
done
wait "$clients_pid"; clients_pid=""
cat "$work/clients.out"
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""

seen=$(wc -l <"$record")
sqlite3 "$db" "CREATE TEMP TABLE seen(bet_id INTEGER, receipt TEXT, trans_num INTEGER);" \
  ".mode list" ".separator ' '" ".import $record seen" \
  "SELECT 'confirmations seen by the terminals: ' || count(*) FROM seen;" \
  "SELECT 'seen but missing, unconfirmed or different in the database: ' || count(*) FROM seen s
     WHERE NOT EXISTS (SELECT 1 FROM bets b WHERE b.bet_id = s.bet_id AND b.confirmed = 1
       AND b.receipt = s.receipt AND b.trans_num = s.trans_num);" \
  "SELECT 'confirmations seen twice: ' || count(*) FROM (SELECT bet_id FROM seen GROUP BY bet_id HAVING count(*) > 1);" \
  "SELECT 'receipt numbers stored twice: ' || count(*) FROM (SELECT receipt FROM bets GROUP BY receipt HAVING count(*) > 1);" \
  "SELECT 'transaction numbers stored twice: ' || count(*) FROM (SELECT trans_num FROM bets WHERE trans_num IS NOT NULL GROUP BY trans_num HAVING count(*) > 1);" \
  "SELECT 'bets stored: ' || count(*) || ', confirmed: ' || sum(confirmed) FROM bets;" \
  | tee "$work/check.txt"
bad=$(grep -E "missing|twice" "$work/check.txt" | grep -vc ": 0$" || true)
if [ "$seen" -eq 0 ]; then echo "FAIL: no confirmation was received"; exit 1; fi
if [ "$bad" -ne 0 ]; then echo "FAIL"; exit 1; fi
echo "PASS: $kills kills, every confirmation seen is stored once"
