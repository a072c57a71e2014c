#!/usr/bin/env bash
# A view that does not fit the frame's budget (an 82k-triangle sphere at full resolution) is shown as
# coarse previews first and then refined to the chosen image, which the last movie frames show as
# penumbra-render renders it; n typed while it refines waits for the final image.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
SCRIPTS="$(realpath "$(dirname "$0")/../../scripts")"

# The sphere alone (its floor's one face left out), so that the framing fills the window with it.
"$SCRIPTS/make-sphere-scene" 6 "$WORK/sphere.obj" >/dev/null
sed -i '/^o floor$/,/^$/{/^f /d}' "$WORK/sphere.obj"
grep -q "^o sphere" "$WORK/sphere.obj" || fail "the sphere scene was not made"

start_x
PENUMBRA_ARGS=("$WORK/sphere.obj")
start_penumbra
resize 160 120
sleep 1
tap h
tap m
sleep 4
tap m
sleep 0.5
count="$(ls image*.ppm | wc -l)"
[ "$count" -ge 4 ] || fail "only $count movie frames in four seconds"
"$PENUMBRA_RENDER" -o "$WORK/reference.ppm" --scene "$WORK/sphere.obj" --size 160x120 --divisor 1 >/dev/null 2>&1 \
    || fail "penumbra-render failed"
last="$(printf 'image%03d.ppm' $((count - 1)))"
cmp -s "$last" "$WORK/reference.ppm" || fail "the refined view differs from penumbra-render's ($last of $count)"
cmp -s image000.ppm "$WORK/reference.ppm" && fail "the first movie frame after h is already the final image"
previews=0
for f in image*.ppm; do
    if ! cmp -s "$f" "$WORK/reference.ppm" && [ "$(ppm_size "$f")" = "160 120" ]; then previews=$((previews + 1)); fi
done
[ "$previews" -ge 1 ] || fail "no preview among $count movie frames"
rm -f image*.ppm

# A flight sideways, then p and n at once: the screenshot waits for the refined image of p's camera.
hold d 0.3
tap p
tap n
wait_for_command 1
wait_for_file image"$(printf '%03d' "$count")".ppm
sleep 0.3
render_printed
cmp -s image"$(printf '%03d' "$count")".ppm "$WORK/printed.ppm" \
    || fail "the screenshot is not the refined image of the printed camera"
running || fail "the program ended"
echo "$TEST_NAME: ok ($count movie frames, $previews previews)"
