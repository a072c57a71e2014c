#include "apps/window/ray_object.h"

#include "physics/navigation.h"
#include "physics/world.h"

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
