#!/usr/bin/env bash
# Installs what the build needs, builds the programs and files the demo runs
# (not the tests: scripts/test.sh builds those) and runs the demo
# (scripts/demo.sh) on the system's embedded defaults. It takes the demo's
# options (--port N), checked before anything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/demo-options.sh
demo_options scripts/run.sh "$@"
# No optimisation nor debug information, which compiles fastest. A site's
# own build may be optimised (README, A site); CMAKE_EXTRA_ARGS given here
# comes after and counts.
built=1
CMAKE_EXTRA_ARGS="-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 ${CMAKE_EXTRA_ARGS:-}" \
  scripts/setup.sh "${DEMO_TARGETS[@]}" || built=""
missing=()
for program in "${DEMO_PROGRAMS[@]}"; do
  [ -x "build/bin/$program" ] || missing+=("build/bin/$program")
done
if [ ${#missing[@]} -gt 0 ] || [ -z "$built" ]; then
  [ ${#missing[@]} -eq 0 ] || echo "run: the demo needs ${missing[*]}, which the build in build/ does not hold." >&2
  if grep -qs '^QORFIRE_WIDGETS:BOOL=OFF' build/CMakeCache.txt; then
    echo "run: build/ was configured with -DQORFIRE_WIDGETS=OFF, which leaves out the windowed programs" >&2
    echo "     (QorFireServer, QorMonitor). Build them and start the demo with:" >&2
    echo "     CMAKE_EXTRA_ARGS=-DQORFIRE_WIDGETS=ON scripts/run.sh" >&2
  else
    echo "run: the build failed (its messages are above); mend it and run scripts/run.sh again" >&2
  fi
  exit 1
fi
exec scripts/demo.sh "$@"
