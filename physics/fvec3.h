#pragma once

// Three floats: the camera navigation's position and axes, in single precision.
struct fvec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};
