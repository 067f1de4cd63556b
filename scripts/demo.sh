#!/usr/bin/env bash
# Runs the server on a demo program folder (demo-home/ at the repository
# root): the demo database, one link on COM1 to a simulated panel that plays a
# scene of events, and three demo accounts. Ctrl-C stops the server and the
# panel. Options after the script name go to the server (e.g. --port 6000).
#
# The passwords are made up when demo-home/ is created and printed only then;
# remove demo-home/ to start over.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BIN="$ROOT/build/bin"
HOME_DIR="$ROOT/demo-home"
DB="$HOME_DIR/QorFireSystem.db"
TTY="$HOME_DIR/panel-tty"
SCENE="$HOME_DIR/panel-scene.txt"

for program in QorFireServer QorPanelSim qor-make-demo-db qor-make-demo-config; do
  if [ ! -x "$BIN/$program" ]; then
    echo "demo: $BIN/$program is missing; build first (scripts/setup.sh)" >&2
    exit 1
  fi
done

if [ ! -f "$HOME_DIR/Project/FireServerInfo.cfg" ]; then
  echo "demo: setting up $HOME_DIR"
  mkdir -p "$HOME_DIR/Project/Server" "$HOME_DIR/Language"
  "$BIN/qor-make-demo-db" --out "$DB"
  if [ -f "$ROOT/Language/English.ini" ]; then
    cp "$ROOT/Language/English.ini" "$HOME_DIR/Language/English.ini"
  fi
  "$BIN/qor-make-demo-config" --home "$HOME_DIR" --script "$SCENE"
else
  echo "demo: using $HOME_DIR (its passwords were printed when it was made; remove it to start over)"
fi

# Everything the programs write stays in the demo folder: the registry
# stand-in, the desktop autostart entry and the single-instance lock.
export QORFIRE_REGISTRY_DIR="$HOME_DIR/registry"
export QORFIRE_COM1="$TTY"
mkdir -p "$HOME_DIR/runtime" && chmod 700 "$HOME_DIR/runtime"

SIM_PID=""
SERVER_PID=""
STOPPED=""
stop_all() {
  [ -n "$STOPPED" ] && return 0
  STOPPED=1
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill -TERM "$SIM_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && wait "$SIM_PID" 2>/dev/null || true
  echo "demo: stopped"
}
trap stop_all EXIT
trap 'stop_all; exit 130' INT TERM

# The panel plays its scene once its standard input is at its end.
"$BIN/QorPanelSim" --tty "$TTY" --db "$DB" --script "$SCENE" </dev/null >"$HOME_DIR/panel-sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 1 100); do
  [ -L "$TTY" ] && break
  sleep 0.1
done
if [ ! -L "$TTY" ]; then
  echo "demo: the simulated panel did not start (see $HOME_DIR/panel-sim.log)" >&2
  exit 1
fi
echo "demo: simulated panel 1 on $TTY (log: $HOME_DIR/panel-sim.log)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display; the server runs unattended (Ctrl-C ends it)"
fi
XDG_CONFIG_HOME="$HOME_DIR/config" XDG_RUNTIME_DIR="$HOME_DIR/runtime" \
  "$BIN/QorFireServer" --home "$HOME_DIR" "$@" &
SERVER_PID=$!
# The server ends by Exit System in its window, or by Ctrl-C here.
wait "$SERVER_PID" || true
SERVER_PID=""
