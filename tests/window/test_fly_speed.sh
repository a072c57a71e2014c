#!/usr/bin/env bash
# The fly speed: 2 units per second in the built-in scene, each - halves it and each + (or =) doubles it,
# and a scene file's follows its size (the Cornell box, in millimetres, flies about 28 times as far). The
# eye is read from p's command; the ratios are far from what a slow frame could blur.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
SCENE="$(realpath "$(dirname "$0")/../../scenes/cornell_box.obj")"

PRINTED=0
# The eye of a fresh p.
eye_now() {
    PRINTED=$((PRINTED + 1))
    tap p
    wait_for_command "$PRINTED"
    EYE="$(echo "$COMMAND_LINE" | sed -n 's/.* --eye \([^ ]*\) .*/\1/p')"
}
# The distance between two eyes "x,y,z".
distance() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, ","); split(b, q, ",");
    print sqrt((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2 + (p[3] - q[3]) ^ 2) }'; }
# Whether $1 > $2 * $3.
above() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { exit !(a > b * f) }'; }
# The distance flown forward in 0.5 s of w.
flight() {
    eye_now
    local from="$EYE"
    hold w 0.5
    sleep 0.2
    eye_now
    FLOWN="$(distance "$from" "$EYE")"
}

start_x
start_penumbra
resize 160 120
flight
normal="$FLOWN"
tap minus
tap minus
tap minus
flight
slow="$FLOWN"
for _ in 1 2 3 4 5; do tap equal; done
tap plus
flight
fast="$FLOWN"
above "$normal" 0 1 || fail "w did not fly"
above "$normal" "$slow" 2 || fail "three - did not slow the flight: $normal then $slow"
above "$fast" "$normal" 2 || fail "+ and = did not speed the flight up: $normal then $fast"
above 3 "$normal" 1 || fail "half a second of w flew $normal units at 2 units per second"
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

PENUMBRA_ARGS=("$SCENE")
PRINTED=0
start_penumbra
resize 160 120
flight
above "$FLOWN" "$normal" 5 || fail "the Cornell box flies no farther than the built-in scene: $FLOWN against $normal"
running || fail "the program ended"
echo "$TEST_NAME: ok (flown $slow, $normal, $fast; Cornell box $FLOWN)"
