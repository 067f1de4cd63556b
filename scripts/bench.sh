#!/usr/bin/env bash
# Builds the server and the benchmarks in Release (build-release) and runs
# the benchmarks: fan-out (in the benchmark's process, and against the
# server program with 20 API client processes), event storm, scale (500,000
# devices) and the designer's canvas (2,000 devices on a plan), panel event
# to client through QorPanelSim and the driver plugin, the monitoring
# client's project load (50,000 devices), its memory for many zones and
# large plans, its plan drawing (2,000 devices) and its disable list's group
# events, a wrong-password flood against the real server, the system-log
# rows a kill of the real server's process loses, and the alarm path from a
# fire typed into QorPanelSim to the monitoring client's state and printed
# line, a fire during a login's device stream on a project of 50,000 placed
# devices, the designer's open of a project of up to 100,001 zones, fire
# latency and pings while the database (a PostgreSQL cluster of its own)
# hangs, and the real server's memory under the floods a peer can send (4 MB
# pings never read, a client that stops reading in a storm of 100,000
# events, 200 texts of 256 KB), and the system-log journal beside the alarm
# path (a busy disk, a large backlog). A benchmark that misses a target it
# prints, or sees an event, row or ping lost or wrong, ends with a non-zero
# status; so does this script.
#   scripts/bench.sh [--devices N]   (N: devices of the scale benchmark)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script-help.sh
script_help scripts/bench.sh "$@"
if [ $# -gt 0 ]; then
  case "$1" in
    --devices=?*) [ $# -eq 1 ] || refuse_options scripts/bench.sh "unexpected argument \"$2\"" ;;
    --devices) [ $# -eq 2 ] || refuse_options scripts/bench.sh "--devices takes one value" ;;
    *) refuse_options scripts/bench.sh "unknown option \"$1\"" ;;
  esac
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j"$(nproc)" --target bench_fanout bench_api_fanout bench_api_client bench_storm bench_scale bench_canvas bench_panel_latency \
    bench_projectload bench_zonememory bench_plandraw bench_disablelist bench_login_flood bench_crash_rows bench_alarm_path bench_notice bench_login_stream bench_designeropen bench_db_hang bench_flood_memory bench_journal QorFireServer QorPanelSim \
    FacpLinkDriver QorFireApi qor-make-demo-db qor-make-demo-config qor-make-demo-project >/dev/null
export QT_QPA_PLATFORM=offscreen
status=0
build-release/bin/bench_fanout || status=1
build-release/bin/bench_api_fanout || status=1
build-release/bin/bench_storm || status=1
build-release/bin/bench_scale "$@" || status=1
build-release/bin/bench_canvas || status=1
build-release/bin/bench_panel_latency || status=1
build-release/bin/bench_projectload || status=1
build-release/bin/bench_zonememory || status=1
build-release/bin/bench_plandraw || status=1
build-release/bin/bench_disablelist || status=1
build-release/bin/bench_login_flood || status=1
build-release/bin/bench_crash_rows || status=1
build-release/bin/bench_alarm_path || status=1
build-release/bin/bench_notice || status=1
build-release/bin/bench_login_stream || status=1
build-release/bin/bench_designeropen || status=1
QORFIRE_BENCH_PGCLUSTER="$PWD/scripts/pgcluster.sh" build-release/bin/bench_db_hang || status=1
build-release/bin/bench_flood_memory || status=1
build-release/bin/bench_journal || status=1
exit $status
