#!/usr/bin/env bash
# Runs the administrator's guide (docs/admin-guide.md) as written: every
# shell block marked "<!-- guide: ROLE -->", in the guide's order, against a
# private PostgreSQL cluster of this script's own (its socket and 127.0.0.1
# only, and, as a fresh install can be, without encryption or a certificate
# until the guide makes them), then starts the installed program, offscreen,
# on what the guide made, as the user the guide made a role for, with PG*
# variables that would lead it elsewhere if it read them.
#
#   check_admin_guide.sh GUIDE CMAKE BUILD_DIR
#
# What stands in for the machines of the guide:
#   - the server's and the desktops' root: the user running this script; the
#     server's user postgres: the user postgres when that is root, else the
#     user running it, signing in as the role postgres;
#   - the program's package: `cmake --install` of BUILD_DIR into a temporary
#     prefix, whose etc/ and var/lib/ stand for /etc and /var/lib;
#   - apt and systemctl: small stand-ins that check the server packages and
#     restart the private cluster; sudo: one that runs a command as the user it
#     names (-u) or as the user running this script; kampelo-makedb: the
#     installed tool, with the private cluster's socket for a server that is
#     named by its database only (dbname=NAME), as Debian's default socket;
#   - the guide's names: db.example is localhost, the office network is
#     127.0.0.1/32, port 5432 is a free port, /etc/postgresql/15/main is the
#     private cluster's folder, the user alice is the user running this script
#     (the program signs in under the name of the user who runs it).
# The private cluster listens on 127.0.0.1 only, whatever the guide's
# listen_addresses says: its options on the command line take precedence.
#
# Prints one line for each fault and exits 1 when there is any; exits 77
# (skipped) without the server packages.
set -euo pipefail

guide=$1
cmake=$2
build=$3
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

bindir=$(postgres_bindir)
if [ -z "$bindir" ] || ! command -v openssl >/dev/null; then
  echo "skipped: the guide's test needs the server packages (initdb, pg_ctl) and openssl"
  exit 77
fi
if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
  echo "skipped: running as root, and there is no user postgres to run the server as"
  exit 77
fi

work=$(mktemp -d)
chmod 755 "$work" # the user postgres reads the old file and the stand-ins here
cluster=$work/cluster
socket=$work/socket
log=$socket/server.log
prefix=$work/prefix
home=$work/home
program_pid=""

# as_postgres COMMAND...: runs COMMAND as the server's operating-system user.
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- env PATH="$PATH" PGHOST="$socket" PGPORT="$port" "$@"
  else
    env PGUSER=postgres "$@"
  fi
}

# cleanup: stops the program and the cluster this script started, and removes
# the temporary folder.
cleanup() {
  stop_program "$program_pid"
  if [ -f "$cluster/postmaster.pid" ]; then
    as_postgres "$bindir/pg_ctl" -D "$cluster" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- a free port on 127.0.0.1 ------------------------------------------------------
port=""
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 30000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "FAULT: no free port found" >&2; exit 1; }
export PGHOST=$socket PGPORT=$port

# --- the private cluster, as Debian's cluster starts out --------------------------
mkdir -p "$socket" "$home"
if [ "$(id -u)" -eq 0 ]; then chown postgres "$socket"; fi
mkdir "$cluster"
if [ "$(id -u)" -eq 0 ]; then chown postgres "$cluster"; fi
if ! as_postgres "$bindir/initdb" -D "$cluster" -U postgres -A trust -E UTF8 --locale=C --lc-ctype=C.UTF-8 \
  --no-sync >"$work/initdb.log" 2>&1; then
  cat "$work/initdb.log" >&2
  echo "FAULT: initdb failed" >&2
  exit 1
fi
# Only the server's own user signs in on the socket (Debian: peer for
# postgres); the guide adds the office's line. Encryption stays off (initdb's
# default) until the guide turns it on with a certificate of its making.
as_postgres sh -c "echo 'local all postgres trust' >'$cluster/pg_hba.conf' &&
  echo \"include_dir = 'conf.d'\" >>'$cluster/postgresql.conf' && mkdir '$cluster/conf.d'"

# The options that keep the cluster private, whatever its configuration says.
server_options="-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$socket -c fsync=off"
# Each line of the server's log names the role and database it concerns.
server_options+=" -c log_line_prefix=%u@%d:"
as_postgres "$bindir/pg_ctl" -D "$cluster" -l "$log" -w -t 60 -o "$server_options" start >/dev/null ||
  { cat "$log" >&2; echo "FAULT: the private cluster did not start" >&2; exit 1; }

# --- the program's package, and the office's shared file ---------------------------
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAULT: cmake --install failed" >&2
  exit 1
fi
mkdir -p "$prefix/var/lib/kampelorivandra" "$work/backups" "$work/postgres-home"
"$prefix/bin/kampelo-makedb" --demo "$prefix/var/lib/kampelorivandra/Kampelorivandra.mdb" >/dev/null
chmod 644 "$prefix/var/lib/kampelorivandra/Kampelorivandra.mdb"
records=$(sqlite3 "$prefix/var/lib/kampelorivandra/Kampelorivandra.mdb" "SELECT count(*) FROM Kampelorivandra_tab1")

# --- the stand-ins ----------------------------------------------------------------------
shims=$work/shims
mkdir "$shims"
cat >"$shims/sudo" <<EOF
#!/usr/bin/env bash
# sudo [-u USER] COMMAND...: COMMAND as USER, else as the user running the test.
set -euo pipefail
if [ "\$1" = -u ]; then
  user=\$2
  shift 2
  if [ "\$(id -u)" -eq 0 ]; then
    exec runuser -u "\$user" -- env PATH="\$PATH" PGHOST="\$PGHOST" PGPORT="\$PGPORT" "\$@"
  fi
  exec env PGUSER="\$user" "\$@"
fi
exec "\$@"
EOF
cat >"$shims/apt" <<'EOF'
#!/usr/bin/env bash
# apt install PACKAGE...: checks that the packages are installed already.
set -euo pipefail
[ "$1" = install ] || { echo "apt stand-in: only install is known" >&2; exit 1; }
shift
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    { echo "apt stand-in: $package is not installed" >&2; exit 1; }
done
EOF
cat >"$shims/systemctl" <<EOF
#!/usr/bin/env bash
# systemctl restart postgresql: restarts the private cluster.
set -euo pipefail
[ "\$*" = "restart postgresql" ] || { echo "systemctl stand-in: only restart postgresql is known" >&2; exit 1; }
if [ "\$(id -u)" -eq 0 ]; then
  exec runuser -u postgres -- "$bindir/pg_ctl" -D "$cluster" -l "$log" -w -t 60 -o "$server_options" restart
fi
exec "$bindir/pg_ctl" -D "$cluster" -l "$log" -w -t 60 -o "$server_options" restart
EOF
cat >"$shims/kampelo-makedb" <<EOF
#!/usr/bin/env bash
# kampelo-makedb ARGUMENT...: the installed tool; a server named by its
# database only is the private cluster, on its socket.
set -euo pipefail
arguments=()
for argument in "\$@"; do
  if [[ "\$argument" =~ ^dbname=[a-z_]+\$ ]]; then
    argument="host=$socket port=$port \$argument"
  fi
  arguments+=("\$argument")
done
exec "$prefix/bin/kampelo-makedb" "\${arguments[@]}"
EOF
chmod 755 "$shims"/*

# --- the guide's blocks, with the guide's names replaced ------------------------------
user=$(id -un)
steps=$work/steps
mkdir "$steps"
sed -e "s#/etc/postgresql/15/main#$cluster#g" \
  -e "s#/etc/kampelorivandra#$prefix/etc/kampelorivandra#g" \
  -e "s#/var/lib/kampelorivandra#$prefix/var/lib/kampelorivandra#g" \
  -e "s#/var/lib/postgresql#$work/postgres-home#g" \
  -e "s#/var/backups#$work/backups#g" \
  -e "s#192\.168\.1\.0/24#127.0.0.1/32#g" \
  -e "s#db\.example#localhost#g" \
  -e "s#5432#$port#g" \
  -e "s#\balice\b#$user#g" \
  "$guide" |
  awk -v steps="$steps" '
    /^<!-- guide: [a-z]+ -->$/ { role = $3; wanted = 1; next }
    wanted && /^```sh$/ { inside = 1; wanted = 0; n++; file = sprintf("%s/%02d-%s.sh", steps, n, role); next }
    inside && /^```$/ { inside = 0; close(file); next }
    inside { print > file }
  '
count=$(find "$steps" -name '*.sh' | wc -l)
[ "$count" -ge 7 ] || fault "the guide holds $count marked blocks, fewer than its steps"
for role in server desktop user; do
  ls "$steps"/*-"$role".sh >/dev/null 2>&1 || fault "the guide has no block for the $role"
done

password="PASSWORD-OF-ALICE"
for step in "$steps"/*.sh; do
  role=$(basename "$step" .sh | cut -d- -f2)
  step_home=$work
  [ "$role" = user ] && step_home=$home
  # No controlling terminal: createuser then reads the password it asks for
  # (twice) from standard input.
  if ! printf '%s\n%s\n' "$password" "$password" |
    (cd "$work" && HOME="$step_home" PATH="$shims:$prefix/bin:$bindir:$PATH" setsid -w bash -euo pipefail "$step") \
      >"$work/step.log" 2>&1; then
    fault "the guide's step $(basename "$step") failed:
$(sed 's/^/    /' "$step")
  saying:
$(sed 's/^/    /' "$work/step.log")"
  fi
done

# --- the program, started as the user on what the guide made ---------------------------
# The PG* variables would, if read, name a service that is nowhere, another
# root certificate, no encryption, another user and read-only transactions.
(cd "$work" && exec env HOME="$home" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
  PGSERVICE=kampelo-nowhere PGSSLROOTCERT=/nonexistent/root.crt PGSSLMODE=disable PGUSER=nobody \
  PGOPTIONS="-c default_transaction_read_only=on" \
  "$prefix/bin/kampelorivandra" >"$work/program.log" 2>&1) &
program_pid=$!
signed_in=""
for _ in $(seq 1 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  # The program's connection, signed in as the user over an encrypted
  # connection, after it read the whole table into the grid: its steps by Id
  # end with the look for a record after the last step, which finds none.
  signed_in=$(as_postgres "$bindir/psql" -X -At -d kampelo -c \
    "SELECT count(*) FROM pg_stat_activity a JOIN pg_stat_ssl s USING (pid)
     WHERE a.usename = '$user' AND a.application_name = 'Kampelorivandra' AND s.ssl
       AND a.query LIKE 'SELECT min(Id) FROM Kampelorivandra_tab1 WHERE Id >= %' AND a.state = 'idle'" 2>/dev/null) ||
    signed_in=""
  [ "$signed_in" = 1 ] && break
  sleep 0.1
done
[ "$signed_in" = 1 ] ||
  fault "the program did not read the table from the server as $user (it said: $(cat "$work/program.log"))"
# The statement it ran last may still have failed: the server logs every failure.
if grep -E "^$user@kampelo:(ERROR|FATAL)" "$log" >"$work/failures"; then
  fault "the server refused the program's statements:
$(cat "$work/failures")"
fi
# What the program writes, the user may write: a record inserted, changed and
# deleted, and the merge table emptied and filled (over the network, with the
# password from the user's password file, as the program signs in).
if ! (unset PGHOST PGPORT && HOME="$home" "$bindir/psql" -X -q -v ON_ERROR_STOP=1 \
  "host=localhost port=$port dbname=kampelo sslmode=verify-full sslrootcert=$prefix/etc/kampelorivandra/root.crt" \
  >"$work/writes.log" 2>&1 <<'EOF'
INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) values('written','','20261215_120000');
UPDATE Kampelorivandra_tab1 SET Aantek = 'changed' WHERE Steekweoorden = 'written';
DELETE FROM Kampelorivandra_tab1 WHERE Steekweoorden = 'written';
DELETE FROM Kampelorivandra_tab1_1;
INSERT INTO Kampelorivandra_tab1_1 VALUES ('1','merged','','');
EOF
); then
  fault "the user may not write what the program writes: $(cat "$work/writes.log")"
fi
copied=$(as_postgres "$bindir/psql" -X -At -d kampelo -c "SELECT count(*) FROM kampelorivandra_tab1" 2>&1) || true
[ "$copied" = "$records" ] || fault "the server holds $copied records after the guide, the shared file $records"

if [ "$faults" -gt 0 ]; then
  echo "$faults fault(s) in the administrator's guide" >&2
  exit 1
fi
echo "the administrator's guide: all $count blocks ran, and the program read the $records records from the server"
