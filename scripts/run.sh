#!/usr/bin/env bash
# Installs, builds and runs the system on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ ! -x build/bin/QorFireServer ]; then
  echo "Built: the platform layer and the message protocol (see build/tests)."
  echo "The server and the other programs are not part of this build yet."
  exit 0
fi
exec scripts/demo.sh "$@"
