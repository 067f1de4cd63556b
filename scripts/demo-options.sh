# The demo's command line, read by scripts/run.sh before it builds and by
# scripts/demo.sh before it starts anything: --help answers with the usage
# (status 0), and anything but the server's port is refused with the usage
# (status 2), so that a mistyped option costs neither a build nor a demo that
# cannot start. Sets PORT and SERVER_OPTIONS, the options for the server.

# The programs the demo runs, and the targets that build them with what they
# load: the panel-link driver plugin, the client API library the monitor
# loads, and the language files and data beside the programs.
DEMO_PROGRAMS=(QorFireServer QorMonitor QorPanelSim qor-make-demo-db qor-make-demo-config qor-make-demo-project)
DEMO_TARGETS=("${DEMO_PROGRAMS[@]}" FacpLinkDriver QorFireApi qor_program_files)
demo_usage() {
  cat <<USAGE
usage: $1 [--port N]
  Runs the demo: the server on demo-home/ with a simulated panel, and the
  monitor logged in as operator. scripts/run.sh builds what the demo needs
  first; scripts/demo.sh runs what is already built.
  --port N   the port the server listens on and the monitor connects to (5999)
USAGE
}

demo_options() {
  local script=$1
  shift
  PORT=5999
  SERVER_OPTIONS=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --help | -h)
        demo_usage "$script"
        exit 0
        ;;
      --port=*) PORT="${1#--port=}" ;;
      --port)
        if [ $# -lt 2 ]; then
          echo "$script: the option --port needs a value" >&2
          demo_usage "$script" >&2
          exit 2
        fi
        shift
        PORT="$1"
        ;;
      *)
        echo "$script: unknown option \"$1\"" >&2
        demo_usage "$script" >&2
        exit 2
        ;;
    esac
    shift
  done
  if ! [[ "$PORT" =~ ^[0-9]+$ ]] || [ "$PORT" -gt 65535 ]; then
    echo "$script: --port needs a port number from 0 to 65535" >&2
    demo_usage "$script" >&2
    exit 2
  fi
  SERVER_OPTIONS=(--port "$PORT")
}
