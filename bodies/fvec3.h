#pragma once

// Three floats: the camera navigation's position and axes, in single precision.
struct fvec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

// The usual right-handed cross product, in single precision.
inline fvec3 cross(const fvec3& p, const fvec3& q) {
    return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}
