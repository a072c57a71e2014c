#pragma once

#include "physics/object.h"
#include "render/render_frame.h"

struct navCamera;

// The renderer in the world: every frame it renders its scene exactly from the navigation camera and
// shows the image stretched over the whole window. It holds only the scene, which it does not own.
class rayObject final : public physics::object {
  public:
    explicit rayObject(const bodyList& scene) : scene_(scene) {}
    void draw(world* w) override;

  private:
    const bodyList& scene_;
};

// What the renderer's frame depends on: the window size and field of view, the toggles 'h', 'l', 'f' and 'c',
// and the eye and smoothed axes of the camera.
frameSettings rayFrameSettings(const world& w, const navCamera& camera);
