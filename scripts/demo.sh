#!/usr/bin/env bash
# Runs the server on a demo program folder (demo-home/ at the repository
# root): the demo database, one link on COM1 to a simulated panel that plays a
# scene of events, and three demo accounts. The monitoring client runs from
# demo-home/monitor/, logged in as the demo operator, with its printer going to
# demo-home/printer.txt. Ctrl-C stops the monitor, the server and the panel.
# It takes --port N (e.g. --port 6000): the server listens on it and the
# monitor connects to it.
#
# The passwords are made up when demo-home/ is created and printed only then;
# the operator's is also kept, readable only by you, in
# demo-home/operator.password for the monitor. Remove demo-home/ to start over.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BIN="$ROOT/build/bin"
HOME_DIR="$ROOT/demo-home"
DB="$HOME_DIR/QorFireSystem.db"
TTY="$HOME_DIR/panel-tty"
SCENE="$HOME_DIR/panel-scene.txt"
# Typed panel events come through this named pipe (scripts/panel.sh).
PANEL_INPUT="$HOME_DIR/panel-input"
MONITOR_DIR="$HOME_DIR/monitor"
PRINTER="$HOME_DIR/printer.txt"
PASSWORD_FILE="$HOME_DIR/operator.password"

# The port the server listens on, which the monitor connects to.
. "$ROOT/scripts/demo-options.sh"
demo_options scripts/demo.sh "$@"

for program in "${DEMO_PROGRAMS[@]}"; do
  if [ ! -x "$BIN/$program" ]; then
    echo "demo: $BIN/$program is missing; scripts/run.sh builds what the demo needs and starts it" >&2
    exit 1
  fi
done

# The programs' runtime folder (their single-instance locks) is the demo's own.
mkdir -p "$HOME_DIR/runtime" && chmod 700 "$HOME_DIR/runtime"
export XDG_RUNTIME_DIR="$HOME_DIR/runtime"

if [ ! -f "$HOME_DIR/Project/FireServerInfo.cfg" ]; then
  echo "demo: setting up $HOME_DIR"
  mkdir -p "$HOME_DIR/Project/Server" "$HOME_DIR/Language"
  "$BIN/qor-make-demo-db" --out "$DB"
  if [ -f "$ROOT/Language/English.ini" ]; then
    cp "$ROOT/Language/English.ini" "$HOME_DIR/Language/English.ini"
  fi
  passwords=$("$BIN/qor-make-demo-config" --home "$HOME_DIR" --script "$SCENE")
  printf '%s\n' "$passwords"
  # The monitor reads the operator's password from a file only its user can
  # read, so it never shows on a command line.
  (
    umask 077
    printf '%s\n' "$passwords" | sed -n 's/^  account operator ([^)]*): //p' >"$PASSWORD_FILE"
  )
  unset passwords
else
  echo "demo: using $HOME_DIR (its passwords were printed when it was made; remove it to start over)"
fi

# The project the server hands to its clients: a drawn plan per zone with the
# zone's devices on it.
if [ ! -f "$HOME_DIR/Project/Server/config.xml" ]; then
  "$BIN/qor-make-demo-project" --db "$DB" --out "$HOME_DIR/Project/Server"
fi

# The monitor's program folder: its texts, icons and sounds, and printing on
# for every kind of event. The printer is a file in the demo folder.
mkdir -p "$MONITOR_DIR/Language"
if [ -f "$ROOT/Language/English.ini" ] && [ ! -f "$MONITOR_DIR/Language/English.ini" ]; then
  cp "$ROOT/Language/English.ini" "$MONITOR_DIR/Language/English.ini"
  printf '[Language]\nSel=English\n' >"$MONITOR_DIR/LangSet.ini"
fi
if [ ! -d "$MONITOR_DIR/Data" ]; then
  cp -r "$ROOT/Data" "$MONITOR_DIR/Data"
fi
printf '[Print]\nbIsPrint=1\nstrContend=111111\n' >"$MONITOR_DIR/Print.ini"
touch "$PRINTER"
export QORFIRE_USB_PRINTER="$PRINTER"

# Everything the programs write stays in the demo folder: the registry
# stand-in, the desktop autostart entry and the single-instance lock.
export QORFIRE_REGISTRY_DIR="$HOME_DIR/registry"
export QORFIRE_COM1="$TTY"

SIM_PID=""
SERVER_PID=""
MONITOR_PID=""
STOPPED=""
stop_all() {
  [ -n "$STOPPED" ] && return 0
  STOPPED=1
  [ -n "$MONITOR_PID" ] && kill -TERM "$MONITOR_PID" 2>/dev/null || true
  [ -n "$MONITOR_PID" ] && wait "$MONITOR_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill -TERM "$SIM_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && wait "$SIM_PID" 2>/dev/null || true
  echo "demo: stopped"
}
trap stop_all EXIT
trap 'stop_all; exit 130' INT TERM

# The panel plays its scene once its standard input is at its end, and takes
# typed commands from scripts/panel.sh meanwhile.
"$BIN/QorPanelSim" --tty "$TTY" --db "$DB" --script "$SCENE" --input "$PANEL_INPUT" </dev/null \
  >"$HOME_DIR/panel-sim.log" 2>&1 &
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
echo "demo: type panel events with scripts/panel.sh, e.g. scripts/panel.sh fire 1 00200401"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display; the server and the monitor run unattended (Ctrl-C ends them)"
fi
XDG_CONFIG_HOME="$HOME_DIR/config" XDG_RUNTIME_DIR="$HOME_DIR/runtime" \
  "$BIN/QorFireServer" --home "$HOME_DIR" "${SERVER_OPTIONS[@]}" &
SERVER_PID=$!

# The monitor logs in once the server listens.
listening=""
for _ in $(seq 1 200); do
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    break
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    listening=1
    break
  fi
  sleep 0.1
done
if [ -z "$listening" ]; then
  echo "demo: the server does not listen on port $PORT" >&2
  exit 1
fi
if [ -s "$PASSWORD_FILE" ]; then
  XDG_CONFIG_HOME="$HOME_DIR/config" XDG_RUNTIME_DIR="$HOME_DIR/runtime" \
    "$BIN/QorMonitor" --home "$MONITOR_DIR" --server "127.0.0.1:$PORT" --user operator \
    --password-file "$PASSWORD_FILE" >"$HOME_DIR/monitor.log" 2>&1 &
  MONITOR_PID=$!
  echo "demo: QorMonitor logged in as operator (log: $HOME_DIR/monitor.log)"
  echo "demo: its printed lines go to $PRINTER (to watch them: tail -f $PRINTER)"
else
  echo "demo: $PASSWORD_FILE is missing (demo-home/ is older than it); remove demo-home/ to start over with the monitor" >&2
fi

# The demo ends with the server (Exit System in its window, or Ctrl-C here)
# or with the monitor (its own exit).
if [ -n "$MONITOR_PID" ]; then
  wait -n "$SERVER_PID" "$MONITOR_PID" || true
else
  wait "$SERVER_PID" || true
fi
