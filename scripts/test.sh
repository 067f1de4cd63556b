#!/usr/bin/env bash
# Installs, builds and runs every test (the server's database tests on SQLite
# and on PostgreSQL) and the README's sequence for a database on a server;
# then builds once more with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs there every test that opens no window and the monitoring client's
# widget tests (offscreen) with the programs they start; last, runs each fuzz
# target for a short while (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script-help.sh
script_help scripts/test.sh "$@"
[ $# -eq 0 ] || refuse_options scripts/test.sh "it takes no arguments (\"$1\")"
jobs=$(nproc)

# Tests are built without optimisation: they compile in half the time.
CMAKE_EXTRA_ARGS="-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0" scripts/setup.sh

# Every program a test or check starts keeps its single-instance lock in a
# runtime folder of this run's own, never beside a server the machine runs.
runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/qorfire-test-runtime.XXXXXX")
chmod 700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir"

# The server's database tests run on SQLite and on a PostgreSQL cluster of
# this run's own (scripts/pgcluster.sh); a test that restarts a cluster
# makes one of its own with the same script.
pg_cluster=$(scripts/pgcluster.sh new)
pg_dir=${pg_cluster%%$'\t'*}
trap 'scripts/pgcluster.sh remove "$pg_dir"; rm -rf "$runtime_dir"' EXIT
export QORFIRE_TEST_PGSQL=${pg_cluster#*$'\t'} QORFIRE_TEST_PGCLUSTER="$PWD/scripts/pgcluster.sh"
(cd build && ctest --output-on-failure -j"$jobs")
# The README's sequence for a database on a server, on the same cluster, and
# the real server serving a login from it.
scripts/pgdatabase-check.sh

# Every test again with the sanitizers, in one build: the libraries and the
# programs, every test that opens no window and, of the window tests, the
# monitoring client's (offscreen) with the programs they start.
BUILD_DIR=build-asan CMAKE_EXTRA_ARGS="-DQORFIRE_SANITIZE=ON -DQORFIRE_WIDGET_TESTS=monitor_widget_tests -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1" \
  scripts/setup.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

scripts/fuzz.sh
