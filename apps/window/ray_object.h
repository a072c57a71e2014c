#pragma once

#include <cstdio>

#include "apps/window/camera_command.h"
#include "apps/window/refinement.h"
#include "apps/window/window_status.h"
#include "physics/object.h"
#include "render/render_frame.h"

struct navCamera;

// What the renderer shares with the rest of the window program for the whole run, across resets: what
// the printed camera command repeats, and what the status line shows of the image.
struct windowSession {
    cameraCommandContext command;
    std::FILE* commandOut = stdout; // where p prints the camera command
    std::FILE* notes = stderr;      // where p says the camera is still turning, and config.ini's problems
    bool toneRead = false;          // the tone was read from config.ini
    // Of the image shown, as the renderer leaves it each frame.
    int divisor = 4;
    int shownDivisor = 4;
    double shownSeconds = 0;
};

// The window's drawing without the graphics: every frame it draws the scene exactly from the navigation
// camera, coarser first where the chosen resolution does not fit the frame's budget (refiningRenderer),
// handles the keys that print or tone the image, and reports to the session. It holds the scene, which
// it does not own.
class rayRenderer {
  public:
    // The first reads the session's tone from config.ini.
    rayRenderer(const bodyList& scene, windowSession& session);

    // The frame's work before anything is shown: the keys p, [ and ], one step of drawing, the tone, the
    // session's report. Returns whether the image shown changed.
    bool advance(const world& w, const navCamera& camera);
    // The latest complete image, under the session's tone.
    const renderedImage& shown() const {
        return toneIsDefault(session_.command.tone) ? renderer_.shown() : toned_;
    }
    // Whether the image shown is coarser than the chosen resolution, with finer ones to come.
    bool refining() const { return renderer_.refining(); }

  private:
    const bodyList& scene_;
    windowSession& session_;
    refiningRenderer renderer_;
    renderedImage toned_; // the renderer's image packed under a tone that is not the default
    bool tonedValid_ = false;
};

// The renderer in the world: shows rayRenderer's latest image stretched over the whole window.
class rayObject final : public physics::object {
  public:
    rayObject(const bodyList& scene, windowSession& session) : renderer_(scene, session) {}
    ~rayObject() override;
    void draw(world* w) override;

  private:
    rayRenderer renderer_;
    unsigned texture_ = 0; // the GL texture holding the image shown; 0 before the first
};

// What the renderer's frame depends on: the window size and field of view, the toggles 'h', 'l', 'f' and 'c',
// and the eye and smoothed axes of the camera.
frameSettings rayFrameSettings(const world& w, const navCamera& camera);

// The status line of the window: the session's image and the world's toggles and fly speed.
windowStatus rayWindowStatus(const world& w, const windowSession& session);
