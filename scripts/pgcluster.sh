#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: its own folder, a free port on
# the loopback address, run as an unprivileged user (as root: the user
# "postgres", or QORFIRE_PG_USER), without fsync. Every connection, over TCP
# or the cluster's socket, proves a password (scram-sha-256) made up for the
# cluster: another user of the machine cannot reach its databases.
#
#   pgcluster.sh new          makes and starts a cluster with the database
#                             "qorfire" (server/sql/schema.sql and
#                             postgresql.sql); prints its folder, a tab and
#                             its connection ("host=... port=... user=...
#                             password=... dbname=qorfire")
#   pgcluster.sh stop DIR     stops it (fast: sessions are ended)
#   pgcluster.sh start DIR    starts it again on the same port
#   pgcluster.sh remove DIR   stops it and deletes its folder
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do bindir="$d"; done
[ -n "$bindir" ] || { echo "pgcluster: no PostgreSQL server installed" >&2; exit 1; }

user="${QORFIRE_PG_USER:-postgres}"
as_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}


start() {
  as_user "$bindir/pg_ctl" -D "$1/data" -l "$1/log" -w -t 60 start >/dev/null
}

case "${1:-}" in
new)
  dir="$(mktemp -d "${TMPDIR:-/tmp}/qorfire-pg.XXXXXX")"
  chmod 755 "$dir"
  [ "$(id -u)" -ne 0 ] || chown "$user" "$dir"
  # The password is letters and digits, so that it goes in the connection
  # text as it is; its file is read by initdb and removed at once.
  password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf '%s\n' "$password" >"$dir/password")
  [ "$(id -u)" -ne 0 ] || chown "$user" "$dir/password"
  as_user "$bindir/initdb" -N -D "$dir/data" -U postgres --auth=scram-sha-256 --pwfile="$dir/password" \
    -E UTF8 --locale=C.UTF-8 >/dev/null
  rm -f "$dir/password"
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$dir'"
    echo "fsync = off"
    echo "synchronous_commit = off"
    echo "full_page_writes = off"
    echo "shared_buffers = 16MB"
    echo "password_encryption = 'scram-sha-256'"
  } | as_user tee -a "$dir/data/postgresql.conf" >/dev/null
  # A port nobody listens on; another start may take it meanwhile, so a
  # failed start tries the next one.
  started=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    echo "port = $port" | as_user tee "$dir/data/postgresql.auto.conf" >/dev/null
    if start "$dir"; then started=1; break; fi
  done
  [ -n "$started" ] || { echo "pgcluster: the cluster in $dir does not start" >&2; cat "$dir/log" >&2; exit 1; }
  psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres)
  export PGPASSWORD="$password"
  "${psql[@]}" -d postgres -c "create database qorfire"
  "${psql[@]}" -d qorfire -f "$here/server/sql/schema.sql" -f "$here/server/sql/postgresql.sql" >/dev/null
  printf '%s\thost=127.0.0.1 port=%s user=postgres password=%s dbname=qorfire\n' "$dir" "$port" "$password"
  ;;
stop)
  as_user "$bindir/pg_ctl" -D "$2/data" -m fast -w -t 60 stop >/dev/null
  ;;
start)
  start "$2"
  ;;
remove)
  as_user "$bindir/pg_ctl" -D "$2/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  case "$2" in */qorfire-pg.*) rm -rf "$2" ;; esac
  ;;
--help | -h)
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
  ;;
*)
  echo "usage: pgcluster.sh new | stop DIR | start DIR | remove DIR" >&2
  exit 2
  ;;
esac
