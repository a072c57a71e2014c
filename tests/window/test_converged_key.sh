#!/usr/bin/env bash
# c switches the window to converged shading: the saved view is penumbra-render's --shading converged image.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
resize 160 120
tap h
tap c
sleep 1
tap n
wait_for_file image000.ppm
sleep 0.3

render_reference --shading converged
cmp -s image000.ppm "$WORK/reference.ppm" \
    || fail "the window's pixels differ from penumbra-render's converged image ($(cmp -l image000.ppm "$WORK/reference.ppm" | wc -l) bytes)"
render_reference
if cmp -s image000.ppm "$WORK/reference.ppm"; then fail "the saved view is the one-point image"; fi
running || fail "the program ended"
echo "$TEST_NAME: ok"
