#!/usr/bin/env bash
# Makes the fire-system database on a PostgreSQL server, for a site whose
# machines share it:
#
#   scripts/pgdatabase.sh --role NAME --database NAME [--password-file FILE]
#                         [--from SQLITE_FILE]
#
# - the login role NAME with its password (the first line of FILE, of
#   standard input with "--password-file -", else asked on the terminal),
#   and the database owned by it;
# - its tables: server/sql/schema.sql, then server/sql/postgresql.sql;
# - with --from, the panel tables (ControllerInfo, zoneinfo, loopinfo,
#   deviceinfo) of an SQLite fire-system database, such as the
#   QorFireSystem.db the defining tool or qor-make-demo-db made.
#
# It reaches the server as a PostgreSQL administrator through the usual libpq
# settings: PGHOST and PGPORT (default: the local socket, port 5432), PGUSER
# (default: your own name; as the user "postgres" on the database machine no
# password is needed), and that administrator's password from PGPASSFILE or
# ~/.pgpass. The tables are made and filled as the new role, over PGHOST
# (else localhost). Run again, it gives the role the new password and leaves
# a database that already has its tables as it is; it copies panel tables
# only into tables that hold no rows.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/script-help.sh"
# The script's own usage and options, not the tool's: the tool's --schema
# is the script's to give.
script_help "$here/scripts/pgdatabase.sh" "$@"
expect_value=""
for arg in "$@"; do
  if [ -n "$expect_value" ]; then
    expect_value=""
    continue
  fi
  case "$arg" in
    --role | --database | --password-file | --from) expect_value=1 ;;
    --role=* | --database=* | --password-file=* | --from=*) ;;
    *) refuse_options "$here/scripts/pgdatabase.sh" "unknown option \"$arg\"" ;;
  esac
done
# BUILD_DIR names another build folder, as for scripts/setup.sh.
tool="$here/${BUILD_DIR:-build}/bin/qor-pg-database"
if [ ! -x "$tool" ]; then
  echo "pgdatabase: $tool is missing; build first (scripts/setup.sh)" >&2
  exit 1
fi
exec "$tool" --schema "$here/server/sql/schema.sql" --schema "$here/server/sql/postgresql.sql" "$@"
