#!/usr/bin/env bash
# Runs the README's sequence for a database on a server against a PostgreSQL
# cluster, and then the real server on it:
#
#   QORFIRE_TEST_PGSQL="host=H port=P user=ADMIN password=PW ..." scripts/pgdatabase-check.sh
#
# (the connection scripts/pgcluster.sh prints, as scripts/test.sh holds it:
# never on a command line). scripts/pgdatabase.sh makes a role and database
# of this run's own (removed at the end), loads the schema and copies the panel
# tables of a demo SQLite database (run again with the same --from it must
# refuse before it changes the role's password, and without the
# administrator's password say where that is expected); qor-data-source writes the data source
# into a registry stand-in of its own; QorFireServer starts on it with no
# SQLite file beside it, and a monitoring client logs in as the operator. The
# check passes when the panel tables arrived whole, the registry file is
# readable by its owner only, the server made no SQLite file, and the login
# is in the system log in PostgreSQL.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script-help.sh
script_help scripts/pgdatabase-check.sh "$@"
[ $# -eq 0 ] || refuse_options scripts/pgdatabase-check.sh "it takes no arguments (\"$1\")"
# The programs of build/, or of the folder BUILD_DIR names (as for
# scripts/setup.sh; scripts/pgdatabase.sh takes it too).
BIN="$PWD/${BUILD_DIR:-build}/bin"
connection="${QORFIRE_TEST_PGSQL:?names the cluster}"
value() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$connection"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qorfire-pgcheck.XXXXXX")
site="qorcheck_$(od -An -N4 -tu4 /dev/urandom | tr -d ' \n')"
server_pid=""
monitor_pid=""
finish() {
  [ -z "$monitor_pid" ] || kill -TERM "$monitor_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || kill -TERM "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  admin -d postgres -c "drop database if exists $site" -c "drop role if exists $site" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "pgdatabase-check: $*" >&2
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
  exit 1
}

# The administrator as libpq finds it: its password in a password file.
export PGHOST PGPORT PGUSER PGPASSFILE="$work/pgpass"
PGHOST=$(value host)
PGPORT=$(value port)
PGUSER=$(value user)
(umask 077 && printf '%s:%s:*:%s:%s\n' "$PGHOST" "$PGPORT" "$PGUSER" "$(value password)" >"$PGPASSFILE")
unset PGDATABASE PGPASSWORD
admin() { psql -X -q -At -v ON_ERROR_STOP=1 "$@"; }
count() { admin -d "$site" -c "$1"; }

# The site: an SQLite database from elsewhere, and the new role's password.
"$BIN/qor-make-demo-db" --out "$work/site.db" >/dev/null
(umask 077 && od -An -N12 -tx1 /dev/urandom | tr -d ' \n' >"$work/qorfire.password" && echo >>"$work/qorfire.password")

# The sequence of the README.
scripts/pgdatabase.sh --role "$site" --database "$site" --password-file "$work/qorfire.password" \
  --from "$work/site.db" >"$work/pgdatabase.log" 2>&1 || fail "pgdatabase.sh failed"
export QORFIRE_REGISTRY_DIR="$work/registry"
# The programs' single-instance locks go in a runtime folder of this run's
# own: a server already running on the machine is left alone and does not
# stop this one.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$BIN/qor-data-source" --server "$PGHOST" --port "$PGPORT" --database "$site" --user "$site" \
  --password-file "$work/qorfire.password" >"$work/data-source.log" 2>&1 || fail "qor-data-source failed"

grep -q "copied from .*, 300 rows of deviceinfo$" "$work/pgdatabase.log" || fail "the devices were not copied"
[ "$(stat -c %a "$work/registry/machine.json")" = 600 ] || fail "the registry file is readable by others"
[ "$(count "select count(*) from deviceinfo")" = 300 ] || fail "deviceinfo does not hold the 300 devices"

# Run again with the same --from, it refuses before it changes anything:
# the role keeps the password it had.
(umask 077 && echo "another-password" >"$work/other.password")
if scripts/pgdatabase.sh --role "$site" --database "$site" --password-file "$work/other.password" \
  --from "$work/site.db" >"$work/again.log" 2>&1; then
  fail "a second copy of the panel tables was not refused"
fi
grep -q "already holds rows: nothing is changed" "$work/again.log" || fail "the second run did not say why it stopped"
PGPASSWORD=$(head -n1 "$work/qorfire.password") psql -X -q -At -U "$site" -d "$site" -c "select 1" >/dev/null 2>&1 ||
  fail "the refused run changed the role's password"
# Without the administrator's password, the run says where it is expected.
: >"$work/empty-pgpass"
if PGPASSFILE="$work/empty-pgpass" scripts/pgdatabase.sh --role "$site" --database "$site" \
  --password-file "$work/qorfire.password" >"$work/nopassword.log" 2>&1; then
  fail "the administrator got in without a password"
fi
grep -q "no password supplied" "$work/nopassword.log" &&
  grep -q "(the PostgreSQL administrator's password is read from ~/.pgpass" "$work/nopassword.log" ||
  fail "no hint where the administrator's password is expected"

# The real server on it, and a login.
home="$work/home"
passwords=$("$BIN/qor-make-demo-config" --home "$home")
(umask 077 && sed -n 's/^  account operator ([^)]*): //p' <<<"$passwords" >"$work/operator.password")
unset passwords
port=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  candidate=$((20000 + RANDOM % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
  port=$candidate
  break
done
[ -n "$port" ] || fail "no free port"
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/QorFireServer" --home "$home" --port "$port" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q "listening on port" "$work/server.log" && break
  sleep 0.1
done
grep -q "listening on port $port" "$work/server.log" || fail "the server does not listen"
mkdir -p "$work/monitor"
env -u DISPLAY -u WAYLAND_DISPLAY QORFIRE_REGISTRY_DIR="$work/monitor-registry" "$BIN/QorMonitor" \
  --home "$work/monitor" --server "127.0.0.1:$port" --user operator --password-file "$work/operator.password" \
  >"$work/monitor.log" 2>&1 &
monitor_pid=$!
logged=""
for _ in $(seq 1 100); do
  if [ "$(count "select count(*) from syslog where \"user\" = 'operator' and action = 'Connect'")" != 0 ]; then
    logged=1
    break
  fi
  sleep 0.1
done
[ -n "$logged" ] || fail "the operator's login is not in the system log in PostgreSQL"
[ ! -e "$home/QorFireSystem.db" ] || fail "the server made an SQLite database"
echo "pgdatabase-check: the server serves from PostgreSQL"
