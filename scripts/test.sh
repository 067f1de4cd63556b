#!/usr/bin/env bash
# Installs, builds and runs every test: everything is built once, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and every test runs there
# (the server's database tests on SQLite and on PostgreSQL, the window tests
# offscreen) and the README's sequence for a database on a server; last,
# runs each fuzz target for a short while (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script-help.sh
script_help scripts/test.sh "$@"
[ $# -eq 0 ] || refuse_options scripts/test.sh "it takes no arguments (\"$1\")"
jobs=$(nproc)

# One build of everything, the tests and the benchmarks (built, not run)
# included, with AddressSanitizer and UndefinedBehaviorSanitizer (leaks
# too), without optimisation or debug information, which compile in half
# the time each (a report names the functions; a build with -g gives their
# lines): every test and check runs once, there, and a benchmark that no
# longer compiles fails the build.
BUILD_DIR=build-asan CMAKE_EXTRA_ARGS="-DQORFIRE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0" \
  scripts/setup.sh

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
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Two tests to a core: most of an end-to-end test's time is spent waiting
# for the programs it starts. The window tests run offscreen.
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$((2 * jobs))")

# The README's sequence for a database on a server, on the same cluster, and
# the real server serving a login from it.
BUILD_DIR=build-asan scripts/pgdatabase-check.sh

scripts/fuzz.sh
