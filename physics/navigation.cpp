#include "physics/navigation.h"

#include <cmath>

navCamera theNavCamera;

namespace {

// v / |v|, the reciprocal of the length taken in double precision.
fvec3 normalized(const fvec3& v) {
    const double length = std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z));
    const double reciprocal = 1.0 / length;
    return {static_cast<float>(v.x * reciprocal), static_cast<float>(v.y * reciprocal),
            static_cast<float>(v.z * reciprocal)};
}

// The navigation world is z up.
constexpr fvec3 kWorldUp = {0, 0, 1};

// Scales v to unit length with the reciprocal of its length taken in double precision, the length itself
// in single precision (unlike normalized); false for a zero or non-finite length.
bool normalise(fvec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0) || !std::isfinite(length)) {
        return false;
    }
    const double reciprocal = 1.0 / length;
    v = {static_cast<float>(v.x * reciprocal), static_cast<float>(v.y * reciprocal),
         static_cast<float>(v.z * reciprocal)};
    return true;
}

// The least smoothing weight, so that a frame with no elapsed time still glides a little.
constexpr float kLeastWeight = 0.01f;

// The glide ends within this distance of the steered frame in every component: rounding stalls it up to
// half an ulp of 1 over the least weight (3e-6) short, and components near zero creep on for thousands of
// frames. It is a 300th of a pixel of the full-resolution window.
constexpr float kGlideEnd = 4e-6f;

bool rowsNear(const fvec3& a, const fvec3& b) {
    return std::fabs(a.x - b.x) <= kGlideEnd && std::fabs(a.y - b.y) <= kGlideEnd &&
           std::fabs(a.z - b.z) <= kGlideEnd;
}

void smoothRow(fvec3& s, const fvec3& f, long double w) {
    s.x = static_cast<float>((f.x - s.x) * w + s.x);
    s.y = static_cast<float>((f.y - s.y) * w + s.y);
    s.z = static_cast<float>((f.z - s.z) * w + s.z);
}

} // namespace

void navFrame::orthonormalize() {
    up = normalized(up);
    back = normalized(cross(right, up));
    right = normalized(cross(up, back));
}

void navFrame::rotate(double a, double b) {
    right.x = static_cast<float>(right.x + a * back.x);
    right.y = static_cast<float>(right.y + a * back.y);
    right.z = static_cast<float>(right.z + a * back.z);
    up.x = static_cast<float>(up.x + b * back.x);
    up.y = static_cast<float>(up.y + b * back.y);
    up.z = static_cast<float>(up.z + b * back.z);
    orthonormalize();
}

bool levelFrameAlong(const fvec3& direction, fvec3& right, fvec3& up, fvec3& back) {
    fvec3 b = direction;
    if (!normalise(b)) {
        return false;
    }
    const fvec3 forward = {-b.x, -b.y, -b.z};
    fvec3 r = cross(forward, kWorldUp);
    if (!normalise(r)) {
        return false;
    }
    // Re-orthonormalise with up as the anchor, exactly as the navigation does after every change.
    navFrame frame;
    frame.right = r;
    frame.up = cross(b, r);
    frame.back = b;
    frame.orthonormalize();
    right = frame.right;
    up = frame.up;
    back = frame.back;
    return true;
}

bool levelFrame(const fvec3& eye, const fvec3& target, fvec3& right, fvec3& up, fvec3& back) {
    return levelFrameAlong({eye.x - target.x, eye.y - target.y, eye.z - target.z}, right, up, back);
}

bool navMouse(navCamera& camera, int, int state, int x, int y) {
    camera.lastX = x;
    camera.lastY = y;
    if (state == kButtonDown) {
        ++camera.buttonsHeld;
    } else if (state == kButtonUp) {
        --camera.buttonsHeld;
        if (camera.buttonsHeld < 0) {
            camera.buttonsHeld = 0;
        }
    }
    return true;
}

void navMotion(navCamera& camera, int x, int y) {
    const float a = -kDragTurnPerPixel * static_cast<float>(x - camera.lastX);
    const float b = kDragTurnPerPixel * static_cast<float>(y - camera.lastY);
    camera.frame.rotate(a, b);
    camera.turned = true;
    camera.lastX = x;
    camera.lastY = y;
}

bool navKeyDown(navCamera& camera, unsigned char key, int, int) {
    camera.keys[key] = true;
    if (key == kEscapeKey) {
        camera.escapeTyped = true;
    }
    ++camera.keysHeld;
    if (camera.keysHeld == 1) {
        camera.keyStarted = true;
    }
    return true;
}

void navKeyUp(navCamera& camera, unsigned char key, int, int) {
    camera.keys[key] = false;
    --camera.keysHeld;
    if (camera.keysHeld < 0) {
        camera.keysHeld = 0;
    }
}

long double smoothingWeight(float e) {
    long double w = 1.0L - std::exp(-10.0L * e);
    if (w < kLeastWeight) {
        w = kLeastWeight;
    }
    if (w > 1) {
        w = 1;
    }
    return w;
}

navigationUpdate stepNavigation(navCamera& camera, float speed, float now) {
    navigationUpdate result;

    // Elapsed time on the navigation's own clock.
    float e = now - camera.lastTime;
    camera.lastTime = now;
    // The first update after a key goes down moves nothing: the key's time starts now.
    if (camera.keyStarted) {
        e = 0;
        camera.keyStarted = false;
    }
    result.redisplay = camera.keysHeld > 0 || camera.buttonsHeld > 0;

    // Moves along the steered axes; opposite keys cancel and several axes add up.
    const float step = e * speed;
    fvec3& p = camera.position;
    const navFrame& f = camera.frame;
    if (camera.keys['w']) {
        p = {p.x - f.back.x * step, p.y - f.back.y * step, p.z - f.back.z * step};
    }
    if (camera.keys['s']) {
        p = {p.x + f.back.x * step, p.y + f.back.y * step, p.z + f.back.z * step};
    }
    if (camera.keys['a']) {
        p = {p.x - f.right.x * step, p.y - f.right.y * step, p.z - f.right.z * step};
    }
    if (camera.keys['d']) {
        p = {p.x + f.right.x * step, p.y + f.right.y * step, p.z + f.right.z * step};
    }
    if (camera.keys['q']) {
        p = {p.x + f.up.x * step, p.y + f.up.y * step, p.z + f.up.z * step};
    }
    if (camera.keys['z']) {
        p = {p.x - f.up.x * step, p.y - f.up.y * step, p.z - f.up.z * step};
    }

    if (camera.keys[kEscapeKey] || camera.escapeTyped) {
        camera.escapeTyped = false;
        result.exit = true;
        return result;
    }

    // Levelling after a turn: the level frame along the steered back axis, built as levelFrame builds a
    // camera aimed at a target, so that a frame at rest is one a target reproduces. Looking straight up
    // or down, a horizontal right axis keeps the horizon from rolling. A frame that has not turned is
    // left alone: levelling again could move it by an ulp, and a view at rest must stay.
    if (camera.keepLevel && camera.turned) {
        navFrame& level = camera.frame;
        const fvec3 along = level.back;
        if (!levelFrameAlong(along, level.right, level.up, level.back)) {
            level.right.z = 0;
            level.up = cross(level.back, level.right);
            level.orthonormalize();
        }
    }
    camera.turned = false;

    // The viewed frame glides towards the steered one with a time constant of a tenth of a second.
    const long double w = smoothingWeight(e);
    smoothRow(camera.smoothFrame.right, camera.frame.right, w);
    smoothRow(camera.smoothFrame.up, camera.frame.up, w);
    smoothRow(camera.smoothFrame.back, camera.frame.back, w);
    // Near the steered frame the glide ends on it, so that a camera at rest shows the level frame
    // exactly (and a printed camera command can reproduce it).
    if (rowsNear(camera.smoothFrame.right, camera.frame.right) &&
        rowsNear(camera.smoothFrame.up, camera.frame.up) &&
        rowsNear(camera.smoothFrame.back, camera.frame.back)) {
        camera.smoothFrame = camera.frame;
    }
    return result;
}
