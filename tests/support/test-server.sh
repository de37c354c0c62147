#!/usr/bin/env bash
# The tests' own database server: a PostgreSQL cluster in a new temporary
# folder, listening only on a socket in that folder, signing everyone in
# without a password (trust), stopped and removed again at the end.
#
#   test-server.sh start STATE [DATA]  makes and starts it; writes STATE/connection
#                                (host and port for libpq), STATE/server-user (the
#                                operating-system user it runs as) and STATE/folder
#   test-server.sh stop STATE    stops it and removes its folder
#
# With DATA (the benchmarks), the cluster's files live in that folder and are
# kept after stop, so that the next start finds its databases again; the
# socket stays in a temporary folder (a socket's path must be short).
#
# initdb refuses to run as root, so as root (CI) the server runs as the user
# postgres that the server packages create. Without those packages, start
# writes the reason into STATE/unavailable and succeeds: the tests that need
# the server then report themselves skipped, never passed.
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
data=${3:-}
mkdir -p "$state"

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/folder" ] || return 0
  local folder cluster
  folder=$(cat "$state/folder")
  cluster="$folder/data"
  [ -f "$state/data" ] && cluster=$(cat "$state/data")
  if [ -f "$cluster/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$cluster" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  rm -f "$state/folder" "$state/connection" "$state/server-user" "$state/data"
}

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/checks.sh"
bindir=$(postgres_bindir)

case "$action" in
stop)
  stop
  rm -f "$state/unavailable"
  ;;
start)
  stop # a server left behind by an interrupted run
  rm -f "$state/unavailable"
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
    echo "no PostgreSQL server packages (initdb, pg_ctl) installed" >"$state/unavailable"
    echo "test server unavailable: $(cat "$state/unavailable")"
    exit 0
  fi
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "running as root, and there is no user postgres to run the server as" >"$state/unavailable"
    echo "test server unavailable: $(cat "$state/unavailable")"
    exit 0
  fi
  folder=$(mktemp -d -t kampelo-server.XXXXXX)
  echo "$folder" >"$state/folder"
  [ "$(id -u)" -eq 0 ] && chown postgres "$folder"
  chmod 755 "$folder"
  cluster="$folder/data"
  if [ -n "$data" ]; then
    mkdir -p "$data"
    [ "$(id -u)" -eq 0 ] && chown postgres "$data"
    cluster=$(cd "$data" && pwd)/cluster
    echo "$cluster" >"$state/data"
  fi
  if [ ! -f "$cluster/PG_VERSION" ] && ! as_server "$bindir/initdb" -D "$cluster" -U postgres -A trust -E UTF8 \
      --locale=C --lc-ctype=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1; then
    cat "$folder/initdb.log" >&2
    stop
    exit 1
  fi
  if ! as_server "$bindir/pg_ctl" -D "$cluster" -l "$folder/server.log" -w -t 60 -o \
      "-c listen_addresses='' -c unix_socket_directories='$folder' -c port=5432 -c fsync=off \
       -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null; then
    cat "$folder/server.log" >&2
    stop
    exit 1
  fi
  # The program signs in as an ordinary user that owns its databases; the
  # tests' own connection is the superuser postgres.
  as_server "$bindir/psql" -X -q -h "$folder" -p 5432 -U postgres -d postgres -c \
    "DO \$\$BEGIN CREATE ROLE kampelo LOGIN CREATEDB; EXCEPTION WHEN duplicate_object THEN NULL; END\$\$" >/dev/null
  # The program asks a server on a socket to run as the user postgres, as the
  # server runs when the tests run as root (CI).
  server_user=$(id -un)
  [ "$(id -u)" -eq 0 ] && server_user=postgres
  echo "$server_user" >"$state/server-user"
  echo "host=$folder port=5432" >"$state/connection"
  echo "test server running in $folder"
  ;;
*)
  echo "usage: test-server.sh start|stop STATE" >&2
  exit 2
  ;;
esac
