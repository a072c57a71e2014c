#pragma once

#include "physics/object.h"
#include "render/render_frame.h"

struct navCamera;

// The renderer in the world: every frame it renders the built-in scene exactly from the navigation camera
// and shows the image stretched over the whole window. It holds no state of its own.
class rayObject final : public physics::object {
  public:
    void draw(world* w) override;
};

// What the renderer's frame depends on: the window size and field of view, the toggles 'h', 'l' and 'f',
// and the eye and smoothed axes of the camera.
frameSettings rayFrameSettings(const world& w, const navCamera& camera);
