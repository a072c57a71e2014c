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
tap n
wait_for_file image001.ppm
tap r
sleep 0.5
tap n
wait_for_file image002.ppm
sleep 0.3
if cmp -s image000.ppm image001.ppm; then fail "flying with w did not change the view"; fi
cmp -s image000.ppm image002.ppm || fail "after r the view differs from the starting view"
running || fail "the program ended"
echo "$TEST_NAME: ok"
