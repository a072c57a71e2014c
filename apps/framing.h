#pragma once

#include <string>

#include "bodies/fvec3.h"
#include "render/render_frame.h"

struct bodyList;

// Placing the camera, for both programs and the benches: the start of the built-in scene, a level camera
// aimed at a target, and the view that frames a scene.

// The window program's first frame: a 1024 x 768 window at divisor 4 with a 70 degree field of view, the
// eye where the world set-up puts it, looking along +y with z up.
frameSettings startFrameSettings();

// Places a level camera at eye looking at target into settings (position, back and up). On a camera that
// cannot be built returns false with a one-line usage message in error.
// targetName names the target in messages ("--target", or "the target" for a batch's line).
bool aimCamera(const fvec3& eye, const fvec3& target, frameSettings& settings, std::string& error,
               const char* targetName = "--target");

// Whether the camera of settings can be built in floating point; if not, a one-line usage message in
// error, which names the field of view as given (fovText). The headless renderer checks the built-in
// scene's camera in parseRenderCommand, a scene file's once it is placed.
bool cameraBuildable(const frameSettings& settings, const std::string& fovText, std::string& error);

// A camera given by eye and target, in the navigation's coordinates (z up).
struct sceneView {
    fvec3 eye;
    fvec3 target;
};

// A view that frames the bounds of the scene's ordinary bodies (of the lights when there are no others)
// in the field of view (fov degrees across an image of width x height). It looks down on them from 30
// degrees above the horizon along -z of the scene turned 30 degrees towards -x, from just far enough that
// the bounds' eight corners fit, centred in the image. When the ordinary bodies' fronts face mostly one
// horizontal way, as the walls of an open box do, it looks level at their fronts and at the bounds'
// centre, from far enough that the sphere around the bounds fits.
sceneView framingView(const bodyList& list, float fov, float width, float height);

// The camera as the command-line options that reproduce it exactly: "--eye X,Y,Z --target X,Y,Z --fov DEG",
// each number written with the digits that read back to the same float.
std::string cameraOptions(const fvec3& eye, const fvec3& target, float fov);
