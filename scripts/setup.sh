#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root) and builds into build/:
#   scripts/setup.sh              every target, the tests included
#   scripts/setup.sh TARGET...    only those targets and what they need: no
#                                 test is configured, and neither GoogleTest
#                                 nor the tests' tools are installed
# BUILD_DIR names another build folder; CMAKE_EXTRA_ARGS adds to the
# configuration (its type, say).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script-help.sh
script_help scripts/setup.sh "$@"
for target in "$@"; do
  case "$target" in -*) refuse_options scripts/setup.sh "unknown option \"$target\"" ;; esac
done

# What the programs are built from, and what only the tests need besides
# (GoogleTest, a display server, the fuzzers' clang, PostgreSQL).
PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-multimedia-dev libqt6sql6-sqlite qt6-qpa-plugins libgl-dev libssl-dev)
tests=OFF
if [ $# -eq 0 ]; then
  tests=ON
  PACKAGES+=(pkg-config libgtest-dev libgmock-dev xvfb xauth clang-14 libclang-rt-14-dev
             postgresql libqt6sql6-psql libsqlite3-dev)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
# A unity build: each target's sources are compiled a few at a time in one
# unit, which reads the headers they share once. It takes half the time of a
# build file by file; a developer's own build folder may leave it out
# (-DCMAKE_UNITY_BUILD=OFF in CMAKE_EXTRA_ARGS).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DQORFIRE_TESTS=$tests \
  ${CMAKE_EXTRA_ARGS:-}
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
