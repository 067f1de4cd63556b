# A script's own command line: --help (or -h) prints the comment at the
# script's head, its usage, and ends with status 0; refuse_options ends it
# with that usage and status 2 when an argument is not among those it takes.
script_help() {
  local script=$1
  shift
  local arg
  for arg in "$@"; do
    case "$arg" in
      --help | -h)
        sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$script"
        exit 0
        ;;
    esac
  done
}

# refuse_options SCRIPT REASON: the reason, then the usage, on standard error.
refuse_options() {
  echo "$(basename "$1"): $2" >&2
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$1" >&2
  exit 2
}
