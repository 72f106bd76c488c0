#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server's tests and benchmarks.
#
#   scripts/pg-test-cluster.sh start DIR [--durable]
#   scripts/pg-test-cluster.sh stop DIR
#
# start makes DIR, runs initdb in it as an unprivileged user (nobody when run as root),
# starts the server on 127.0.0.1 with a free port and its socket in DIR, and writes DIR/env:
#   STAKORA_PG_URL=postgresql://stakora@127.0.0.1:PORT/postgres
#   PGPASSWORD=...        (the superuser's password: host logons need it)
# Without --durable the cluster does not sync to disk (fsync off): the tests do not survive a
# power cut and need not. stop ends the server and removes DIR, whatever state it is in.
set -uo pipefail

cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [--durable]" >&2; exit 2; }

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir="$d"; break; fi
done

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -n "$bindir" ] && [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 20 stop >/dev/null 2>&1
    # a server that did not go is ended by its pid
    local pid
    pid=$(head -1 "$dir/data/postmaster.pid" 2>/dev/null)
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 40000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

case "$cmd" in
  stop)
    stop_cluster
    exit 0
    ;;
  start)
    [ -n "$bindir" ] || { echo "error: PostgreSQL's initdb is not installed (package postgresql-15)" >&2; exit 1; }
    durable=0
    [ "${3:-}" = "--durable" ] && durable=1
    [ -e "$dir" ] && stop_cluster
    mkdir -p "$dir" || exit 1
    dir=$(cd "$dir" && pwd)
    head -c 24 /dev/urandom | base64 | tr -d '/+=' > "$dir/pw"
    chmod 600 "$dir/pw"
    if [ "$(id -u)" -eq 0 ]; then
      chown -R nobody "$dir"
    fi
    if ! as_owner "$bindir/initdb" -D "$dir/data" -U stakora --pwfile="$dir/pw" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C >"$dir/initdb.log" 2>&1; then
      cat "$dir/initdb.log" >&2
      echo "error: initdb failed" >&2
      stop_cluster
      exit 1
    fi
    opts="-c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir -c max_connections=300"
    opts="$opts -c shared_buffers=64MB"
    if [ "$durable" -eq 0 ]; then
      opts="$opts -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    fi
    for attempt in 1 2 3 4 5; do
      port=$(free_port) || { echo "error: no free port" >&2; stop_cluster; exit 1; }
      if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
          -o "-p $port $opts" start >/dev/null 2>&1; then
        {
          echo "STAKORA_PG_URL=postgresql://stakora@127.0.0.1:$port/postgres"
          echo "PGPASSWORD=$(cat "$dir/pw")"
        } > "$dir/env"
        chmod 644 "$dir/env"
        echo "PostgreSQL $(basename "$(dirname "$bindir")") test cluster on 127.0.0.1:$port in $dir"
        exit 0
      fi
    done
    tail -20 "$dir/server.log" >&2
    echo "error: the PostgreSQL test cluster did not start" >&2
    stop_cluster
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop DIR [--durable]" >&2
    exit 2
    ;;
esac
