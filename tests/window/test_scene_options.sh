#!/usr/bin/env bash
# The scene options on the window program's command line read the file as penumbra-render does: a z-up
# file with --up z, and a PLY file lit by --light-rig, start at the same framing view; a bad value ends
# the program with a message and no window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
SCENES="$(realpath "$(dirname "$0")/../../scenes")"

cd "$WORK/run"
expect_refused() {
    local message="$1"
    shift
    local status=0
    "$PENUMBRA" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
    [ "$status" = 2 ] || fail "'$*' gave exit status $status, not 2"
    grep -qx "penumbra: $message" "$WORK/err.txt" || fail "'$*': unexpected message: $(cat "$WORK/err.txt")"
    [ -z "$(ls)" ] || fail "unexpected files: $(ls | tr '\n' ' ')"
}
expect_refused "--up must be y or z, not 'x'" --up x "$SCENES/builtin.obj"
expect_refused "--up must be y or z, not ''" "$SCENES/builtin.obj" --up=
expect_refused "--up applies to a scene file" --up z
expect_refused "--light-rig applies to a scene file" --light-rig
status=0
"$PENUMBRA" "$SCENES/torus.ply" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
[ "$status" = 1 ] || fail "a PLY file without --light-rig gave exit status $status, not 1"
grep -q "use --light-rig" "$WORK/err.txt" || fail "unexpected message: $(cat "$WORK/err.txt")"

# The built-in scene's file turned to z up: (x, y, z) written as (x, -z, y).
awk '$1 == "v" { printf "v %s %s %s\n", $2, ($4 ~ /^-/ ? substr($4, 2) : "-" $4), $3; next } { print }' \
    "$SCENES/builtin.obj" >"$WORK/builtin_z.obj"
cp "$SCENES/builtin.mtl" "$WORK/"

start_x
PENUMBRA_ARGS=(--up z "$WORK/builtin_z.obj")
start_penumbra
save_full_resolution_view
render_reference --scene "$WORK/builtin_z.obj" --up z
cmp -s image000.ppm "$WORK/reference.ppm" \
    || fail "the start view differs from penumbra-render's ($(cmp -l image000.ppm "$WORK/reference.ppm" | wc -l) bytes)"
render_reference --scene "$SCENES/builtin.obj"
cmp -s image000.ppm "$WORK/reference.ppm" || fail "the z-up file looks unlike the file it was turned from"
running || fail "the program ended"
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
rm -f image*.ppm

PENUMBRA_ARGS=("$SCENES/torus.ply" --light-rig --up=z)
start_penumbra
save_full_resolution_view
grep -qx "Starting frame: 3084 Points, 1028 triangles" "$WORK/out.txt" || fail "the PLY file was not loaded"
render_reference --scene "$SCENES/torus.ply" --up z --light-rig
cmp -s image000.ppm "$WORK/reference.ppm" \
    || fail "the lit PLY file's start view differs from penumbra-render's ($(cmp -l image000.ppm "$WORK/reference.ppm" | wc -l) bytes)"
running || fail "the program ended"
echo "$TEST_NAME: ok"
