#!/usr/bin/env bash
# Flying forward with w changes the view; r puts the eye back, so the view is the starting one again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
resize 160 120
tap n
wait_for_file image000.ppm
hold w 1
sleep 0.3
check_reset_restores_view "flying with w" starting
echo "$TEST_NAME: ok"
