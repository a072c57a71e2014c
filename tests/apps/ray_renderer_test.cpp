/*
 * Drives rayRenderer one advance at a time with a small world and camera, and compares the image
 * it shows with one rendered directly. Keys set in the world act on the next advance: p writes the
 * camera's command line to the session's commandOut, ] and [ move the exposure by a stop. The
 * session outlives the renderers and holds the tone, so a second renderer on the same session goes
 * on with it; messages go to the session's notes stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "apps/framing.h"
#include "apps/window/ray_object.h"
#include "bodies/builtin_scene.h"
#include "physics/config.h"
#include "physics/navigation.h"
#include "physics/world.h"
#include "render/tone.h"

namespace {

// What a stream written by the renderer holds.
std::string contents(std::FILE* f) {
    // The stream was last written to, and C requires a flush or a repositioning before it is read;
    // rewind does both.
    std::rewind(f);
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        text += static_cast<char>(c);
    }
    return text;
}

// A small window at the built-in start, at full resolution so that frames fit any budget.
struct smallWindow {
    world w;
    navCamera camera;
    smallWindow() {
        w.width = 48;
        w.height = 36;
        w.keysToggled['h'] = true;
        camera.position = kBuiltinStartEye;
    }
};

} // namespace

TEST(rayRenderer, PrintsTheCameraAndTonesTheImageByTheKeys) {
    std::FILE* out = std::tmpfile();
    std::FILE* notes = std::tmpfile();
    ASSERT_TRUE(out && notes);
    config.clear();
    windowSession session;
    session.command.renderProgram = "build/penumbra-render";
    session.commandOut = out;
    session.notes = notes;
    rayRenderer renderer(sceneBodyList(), session);
    smallWindow s;
    const frameSettings settings = rayFrameSettings(s.w, s.camera);

    // The first frame: the renderer's own bytes, and p's command.
    s.w.keysTyped['p'] = true;
    EXPECT_TRUE(renderer.advance(s.w, s.camera));
    // The reference for the whole test: the later images are this one packed again under another
    // tone.
    const renderedImage plain = renderImage(sceneBodyList(), settings);
    EXPECT_TRUE(renderer.shown().rgba == plain.rgba);
    EXPECT_EQ(contents(out),
              "build/penumbra-render --eye 0.5,-5.5,2 --target 0.5,2.5,2 --fov 70 --size 48x36 "
              "--divisor 1 -o view.png\n");

    // ] twice: the same image under two stops, with no new drawing.
    s.w.keysTyped['p'] = false;
    s.w.keysTyped[']'] = true;
    // The key stays set, so two advances add one stop each: exposure 2, four times the linear
    // colours.
    EXPECT_TRUE(renderer.advance(s.w, s.camera));
    EXPECT_TRUE(renderer.advance(s.w, s.camera));
    renderedImage toned = plain;
    packImage(toned, toneSettings{2, false});
    EXPECT_TRUE(renderer.shown().rgba == toned.rgba);
    EXPECT_EQ(session.command.tone.exposure, 2);
    s.w.keysTyped[']'] = false;
    EXPECT_FALSE(renderer.advance(s.w, s.camera)) << "a still view with its tone is not drawn again";

    // [ twice: back to the renderer's bytes.
    s.w.keysTyped['['] = true;
    renderer.advance(s.w, s.camera);
    EXPECT_TRUE(renderer.advance(s.w, s.camera));
    EXPECT_TRUE(renderer.shown().rgba == plain.rgba);
    EXPECT_EQ(contents(notes), "");
    std::fclose(out);
    std::fclose(notes);
}

TEST(rayRenderer, TakesTheToneFromConfigOnceAndSaysWhatItCannotUse) {
    std::FILE* notes = std::tmpfile();
    ASSERT_TRUE(notes);
    config = {{"default", {{"exposure", "-1"}, {"tone", "gamma"}}}};
    windowSession session;
    session.notes = notes;
    {
        rayRenderer first(sceneBodyList(), session);
        // Built on the same session, it must not read the tone again: the note expected below
        // appears once, not twice.
        rayRenderer afterReset(sceneBodyList(), session);
    }
    // config is shared by the whole test program, so these entries are taken out before they can
    // reach another test.
    config.clear();
    EXPECT_EQ(session.command.tone.exposure, -1);
    EXPECT_FALSE(session.command.tone.srgb);
    EXPECT_EQ(contents(notes),
              "penumbra: config.ini: tone must be linear or srgb, not 'gamma'; using linear\n");
    std::fclose(notes);
}
