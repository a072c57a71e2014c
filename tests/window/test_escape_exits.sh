#!/usr/bin/env bash
# Escape ends the program with status 0, also while the simulation is paused.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
resize 160 120
tap space
sleep 0.3
running || fail "the program ended before Escape"
hold Escape 0.3
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS, not 0"
grep -qx "Starting frame: 33 Points, 11 triangles" "$WORK/out.txt" || fail "the scene's totals were not printed"
echo "$TEST_NAME: ok"
