#!/usr/bin/env bash
# At full resolution the window shows the renderer's image pixel for pixel, and n saves exactly it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
save_full_resolution_view
[ "$(ppm_size image000.ppm)" = "160 120" ] || fail "image000.ppm is $(ppm_size image000.ppm), not 160 120"
[ "$(stat -c %s image000.ppm)" = $((15 + 160 * 120 * 3)) ] || fail "image000.ppm has the wrong length"
grep -qx "Saved PPM image to 'image000.ppm'..." "$WORK/out.txt" || fail "the save was not reported"
[ "$(ls)" = "image000.ppm" ] || fail "unexpected files: $(ls | tr '\n' ' ')"

render_reference
cmp -s image000.ppm "$WORK/reference.ppm" \
    || fail "the window's pixels differ from penumbra-render's ($(cmp -l image000.ppm "$WORK/reference.ppm" | wc -l) bytes)"
running || fail "the program ended"
echo "$TEST_NAME: ok"
