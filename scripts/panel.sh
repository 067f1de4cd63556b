#!/usr/bin/env bash
# Types one command into the simulated panel of the running demo
# (scripts/demo.sh), beside the scene it plays:
#   scripts/panel.sh fire 1 00200401      a fire on device 00200401 of panel 1
#   scripts/panel.sh reset 1              a reset of panel 1
#   scripts/panel.sh help                 every command (the list goes to the
#                                         panel's log, demo-home/panel-sim.log)
# The command goes through the named pipe demo-home/panel-input (or the one
# QORFIRE_PANEL_INPUT names); what the panel made of it is in its log.
set -euo pipefail
cd "$(dirname "$0")/.."
PIPE="${QORFIRE_PANEL_INPUT:-$(pwd)/demo-home/panel-input}"

usage="usage: scripts/panel.sh COMMAND [ARGUMENTS] (scripts/panel.sh help lists them in the panel's log)"
case "${1:-}" in
  "")
    echo "$usage" >&2
    exit 2
    ;;
  --help | -h)
    echo "$usage"
    exit 0
    ;;
  -*)
    echo "scripts/panel.sh: unknown option \"$1\"" >&2
    echo "$usage" >&2
    exit 2
    ;;
esac
if [ ! -p "$PIPE" ]; then
  echo "panel: no simulated panel takes commands at $PIPE (start scripts/demo.sh first)" >&2
  exit 1
fi
# One line; a panel that went away leaves a pipe nobody reads, and the write
# would wait for ever: it is given up after a few seconds.
line="$*"
if ! timeout 5 bash -c 'printf "%s\n" "$1" >"$2"' panel "$line" "$PIPE"; then
  echo "panel: the simulated panel does not read $PIPE" >&2
  exit 1
fi
echo "panel: typed \"$line\""
