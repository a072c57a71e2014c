#!/usr/bin/env bash
# With m toggled on every frame saves the next numbered screenshot; toggled off, saving stops.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
resize 160 120
tap m
sleep 1
tap m
sleep 0.5
count="$(ls | wc -l)"
[ "$count" -ge 3 ] || fail "only $count files after one second of movie mode"
for i in $(seq 0 $((count - 1))); do
    name="$(printf 'image%03d.ppm' "$i")"
    [ -f "$name" ] || fail "$name is missing from the sequence of $count files: $(ls | tr '\n' ' ')"
    [ "$(ppm_size "$name")" = "160 120" ] || fail "$name is $(ppm_size "$name"), not 160 120"
    grep -qx "Saved PPM image to '$name'..." "$WORK/out.txt" || fail "the save of $name was not reported"
done
[ "$(grep -c '^Saved PPM image' "$WORK/out.txt")" = "$count" ] || fail "saves reported do not match the files"
sleep 0.5
[ "$(ls | wc -l)" = "$count" ] || fail "screenshots went on after movie mode was toggled off"
# The view did not change, so every frame saved the same picture.
for i in $(seq 1 $((count - 1))); do
    cmp -s image000.ppm "$(printf 'image%03d.ppm' "$i")" || fail "frame $i of a still view differs"
done
running || fail "the program ended"
echo "$TEST_NAME: ok ($count frames)"
