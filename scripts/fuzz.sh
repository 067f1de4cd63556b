#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang into build-fuzz/
# and runs each one for FUZZ_SECONDS (default 30) on a copy of its seed
# corpus fuzz/corpus/<name>/, all at once. A crash, a failed check, a leak
# or a run over the memory limit fails the script; the input that did it is
# kept in build-fuzz/artifacts/. clang-14 and libclang-rt-14-dev come from
# scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script-help.sh
script_help scripts/fuzz.sh "$@"
[ $# -eq 0 ] || refuse_options scripts/fuzz.sh "it takes no arguments (\"$1\")"

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done

targets=()
for source in fuzz/fuzz_*.cpp; do
  [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets" >&2
  exit 1
fi

# -O1 without NDEBUG: quick enough to fuzz, and every assertion stays in. A
# unity build, as scripts/setup.sh makes.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_UNITY_BUILD=ON \
  -DQORFIRE_FUZZ=ON -DQORFIRE_WIDGETS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$BUILD_DIR/artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  # The fuzzer adds what it finds to its working corpus: a copy, so the
  # repository stays as it is.
  mkdir -p "$work/corpus/$name"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$work/corpus/$name/"
  fi
  "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=20 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$work/corpus/$name" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "== $target: no finding"
    grep -E '^(stat::number_of_executed_units|Done )' "$work/$target.log" || true
  else
    echo "== $target: FAILED"
    tail -n 60 "$work/$target.log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}; inputs in $artifacts/" >&2
  exit 1
fi
