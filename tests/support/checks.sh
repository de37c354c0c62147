# What the test scripts share; sourced by them, never run on its own.

# The count of faults found so far.
faults=0

# fault MESSAGE...: reports one fault; the script goes on to find the others.
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

# stop_program PID: stops a program that the script started, if it still runs,
# and collects it. Nothing happens for an empty PID.
stop_program() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# postgres_bindir: prints the folder of the PostgreSQL server's programs
# (initdb, pg_ctl, psql), or nothing when the server packages are missing.
postgres_bindir() {
  local bindir="" candidate
  if command -v pg_config >/dev/null; then bindir=$(pg_config --bindir); fi
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    for candidate in /usr/lib/postgresql/*/bin; do
      [ -x "$candidate/initdb" ] && bindir=$candidate
    done
  fi
  if [ -n "$bindir" ] && [ -x "$bindir/initdb" ]; then echo "$bindir"; fi
}
