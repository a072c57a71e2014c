/*
 * Carries the window's keys and camera into the renderer and the result back into the session.
 * Each advance builds the settings, steps the exposure, prints the camera command if asked,
 * renders, and applies the tone to a copy where needed. Tone and shown figures live in the
 * session, so they are shared by the renderers built on it, and the status reads what the latest
 * advance stored there.
 */
#include "apps/window/ray_object.h"

#include <algorithm>

#include "apps/window/window_tone.h"
#include "physics/config.h"
#include "physics/navigation.h"
#include "physics/world.h"

// Takes the smoothed frame, not the one it glides towards, so the image and the printed command
// describe the same camera.
frameSettings rayFrameSettings(const world& w, const navCamera& camera) {
    frameSettings settings;
    settings.windowWidth = w.width;
    settings.windowHeight = w.height;
    settings.fov = w.fov;
    settings.fullResolution = w.keysToggled['h'];
    settings.lowResolution = w.keysToggled['l'];
    settings.wideFootprint = w.keysToggled['f'];
    settings.convergedShading = w.keysToggled['c'];
    settings.position = camera.position;
    settings.back = camera.smoothFrame.back;
    settings.up = camera.smoothFrame.up;
    return settings;
}

rayRenderer::rayRenderer(const bodyList& scene, windowSession& session) : scene_(scene), session_(session) {
    // The configuration is read once per session. A later renderer thus keeps an exposure changed
    // by keys and does not repeat the warnings.
    if (!session_.toneRead) {
        session_.toneRead = true;
        std::vector<std::string> warnings;
        session_.command.tone = configTone(config, warnings);
        for (const std::string& warning : warnings) {
            std::fprintf(session_.notes, "penumbra: %s\n", warning.c_str());
        }
    }
}

bool rayRenderer::advance(const world& w, const navCamera& camera) {
    const frameSettings settings = rayFrameSettings(w, camera);
    toneSettings& tone = session_.command.tone;
    const double exposure = tone.exposure;
    // Stepped before the command is printed, so that the command carries the new exposure.
    tone.exposure = steppedExposure(tone.exposure, w.keysTyped['['], w.keysTyped[']']);
    if (w.keysTyped['p']) {
        bool exact = false;
        const std::string line = cameraCommandLine(session_.command, settings, exact);
        std::fprintf(session_.commandOut, "%s\n", line.c_str());
        // Flushed so that the line appears at once even when the output is a pipe.
        std::fflush(session_.commandOut);
        if (!exact) {
            std::fputs("penumbra: the camera is still turning: that command's view is near the window's, not "
                       "the same\n",
                       session_.notes);
        }
    }
    bool changed = renderer_.step(scene_, settings);
    // The image shown under the tone: the renderer's own bytes for the default one.
    if ((changed || tone.exposure != exposure || !tonedValid_) && !toneIsDefault(tone)) {
        toned_ = renderer_.shown();
        packImage(toned_, tone);
        tonedValid_ = true;
        changed = true;
    } else if (tone.exposure != exposure) {
        // Stepping back to the default needs no copy, but the picture shown still differs from the
        // last one.
        changed = true;
    }
    session_.divisor = imageDivisor(settings);
    // A spacing below 1 counts as 1; spacing 4 at divisor 2 gives 8.
    session_.shownDivisor = std::max(1, renderer_.shownSpacing()) * session_.divisor;
    session_.shownSeconds = renderer_.shownSeconds();
    return changed;
}

// Mixes the keys as they are now with figures from the last advance, so those describe the image
// shown rather than the one being made.
windowStatus rayWindowStatus(const world& w, const windowSession& session) {
    windowStatus s;
    s.drawSeconds = static_cast<float>(session.shownSeconds);
    s.divisor = session.divisor;
    s.shownDivisor = session.shownDivisor;
    s.wideFootprint = w.keysToggled['f'];
    s.convergedShading = w.keysToggled['c'];
    s.movie = w.keysToggled['m'];
    s.paused = w.keysToggled[' '];
    s.slowMotion = w.keysToggled['b'];
    s.flySpeed = w.cameraSpeed;
    s.exposure = session.command.tone.exposure;
    s.srgb = session.command.tone.srgb;
    return s;
}
