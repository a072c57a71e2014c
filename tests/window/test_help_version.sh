#!/usr/bin/env bash
# --help and --version print and end with status 0 without a window (no display is needed); unknown
# options and a second scene are refused on one line with status 2.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

cd "$WORK/run"
unset DISPLAY
status=0
"$PENUMBRA" --help >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
[ "$status" = 0 ] || fail "--help gave exit status $status"
head -n 1 "$WORK/out.txt" | grep -q "^Usage: penumbra " || fail "--help printed no usage"
grep -q "^  p  *print the camera as a penumbra-render command" "$WORK/out.txt" || fail "--help lists no keys"
[ ! -s "$WORK/err.txt" ] || fail "--help wrote to standard error: $(cat "$WORK/err.txt")"

status=0
"$PENUMBRA" --version >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
[ "$status" = 0 ] || fail "--version gave exit status $status"
grep -Eqx "penumbra [0-9]+\.[0-9]+\.[0-9]+" "$WORK/out.txt" || fail "unexpected version line: $(cat "$WORK/out.txt")"
"$PENUMBRA_RENDER" --version >"$WORK/render_version.txt" 2>&1 || fail "penumbra-render --version failed"
[ "$(sed 's/^penumbra //' "$WORK/out.txt")" = "$(sed 's/^penumbra-render //' "$WORK/render_version.txt")" ] \
    || fail "the programs' versions differ: $(cat "$WORK/out.txt") / $(cat "$WORK/render_version.txt")"

expect_refused() {
    local message="$1"
    shift
    local status=0
    "$PENUMBRA" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
    [ "$status" = 2 ] || fail "'$*' gave exit status $status, not 2"
    [ "$(cat "$WORK/err.txt")" = "penumbra: $message" ] || fail "'$*': unexpected message: $(cat "$WORK/err.txt")"
    [ ! -s "$WORK/out.txt" ] || fail "'$*' printed: $(cat "$WORK/out.txt")"
}
expect_refused "unknown option '--size' (see --help)" --size 640x480
expect_refused "unknown option '--output' (see --help)" scene.obj --output x.png
expect_refused "unexpected argument 'b.obj': the scene is already 'a.obj'" a.obj b.obj
[ -z "$(ls)" ] || fail "unexpected files: $(ls | tr '\n' ' ')"
echo "$TEST_NAME: ok"
