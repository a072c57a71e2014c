/*
 * Checks how a list of cameras becomes a batch of frames: text is parsed into views, a view is
 * laid over base frame settings, and a frame number is worked into the output name. The steps are
 * tested apart, with text given in place and, at the end, through real files. Refusals are checked
 * by a part of their message, so the rest of the wording may change while the line number and the
 * named field may not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/camera_batch.h"
#include "apps/headless/render_command.h"
#include "tests/support/temp_folder.h"

TEST(cameraBatch, ReadsViewsSkippingCommentsAndBlankLines) {
    const std::string text = "# eye target [fov]\n"
                             "\n"
                             "0.5,-5.5,2 0,0,0.5\n"
                             "  \t 3,-2,1.5\t0,0,0.3   50  # from the side\r\n"
                             "-1e1,+2,.5 0,0,0 179.5";
    std::vector<batchView> views;
    std::string error;
    ASSERT_TRUE(parseCameraList(text, views, error)) << error;
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].line, 3);
    EXPECT_EQ(views[0].eye.x, 0.5f);
    EXPECT_EQ(views[0].eye.y, -5.5f);
    EXPECT_EQ(views[0].target.z, 0.5f);
    EXPECT_FALSE(views[0].haveFov);
    EXPECT_EQ(views[1].line, 4);
    EXPECT_TRUE(views[1].haveFov);
    EXPECT_EQ(views[1].fov, 50.0f);
    // 0.3 has no exact float, so the parser must round to the same one as the literal.
    EXPECT_EQ(views[1].target.z, 0.3f);
    EXPECT_EQ(views[2].line, 5);
    EXPECT_EQ(views[2].eye.x, -10.0f);
    EXPECT_EQ(views[2].fov, 179.5f);
}

TEST(cameraBatch, RefusesBadLinesWithTheirNumber) {
    struct badCase {
        const char* name;
        const char* text;
        const char* message; // part of the error
    };
    // The limits matter here: 1e39 fits a double but exceeds the largest float, about 3.4e38, and
    // a field of view must lie strictly between 0 and 180. A list without views is an error too,
    // with no line to name.
    const badCase cases[] = {
        {"one point", "1,2,3 4,5,6\n\n1,2,3\n", "line 3: a view is"},
        {"four fields", "1,2,3 4,5,6 60 7\n", "line 1: a view is"},
        {"two coordinates", "1,2,3 4,5,6\n1,2 4,5,6\n", "line 2: the eye must be"},
        {"a word", "1,2,3 4,x,6\n", "line 1: the target must be"},
        {"four coordinates", "1,2,3 4,5,6,7\n", "line 1: the target must be"},
        {"not finite", "1,2,inf 4,5,6\n", "line 1: the eye must be"},
        {"overflow", "1,2,1e39 4,5,6\n", "line 1: the eye must be"},
        {"fov zero", "# a\n1,2,3 4,5,6 0\n", "line 2: the field of view"},
        {"fov 180", "1,2,3 4,5,6 180\n", "line 1: the field of view"},
        {"fov word", "1,2,3 4,5,6 wide\n", "line 1: the field of view"},
        {"nothing", "# only a comment\n\n", "no views"},
        {"empty", "", "no views"},
    };
    for (const badCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<batchView> views;
        std::string error;
        EXPECT_FALSE(parseCameraList(c.text, views, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(views.empty());
    }
}

TEST(cameraBatch, ViewSettingsMatchTheCommandLine) {
    // A view of the file renders what --eye, --target and --fov render.
    const char* const argv[] = {"penumbra-render", "-o",      "x.ppm", "--eye", "3,-2,1.5",
                                "--target",        "0,0,0.3", "--fov", "50"};
    renderCommand command;
    std::string error;
    ASSERT_TRUE(parseRenderCommand(9, argv, command, error)) << error;
    std::vector<batchView> views;
    ASSERT_TRUE(parseCameraList("3,-2,1.5 0,0,0.3 50\n", views, error)) << error;
    frameSettings s;
    ASSERT_TRUE(viewSettings(startFrameSettings(), views[0], s, error)) << error;
    const frameSettings& t = command.settings;
    EXPECT_EQ(s.fov, t.fov);
    // The comparison is exact, so both routes must compute the directions alike. The spelled-out
    // std::pair sets the element type for the two bare entries after it.
    for (const auto& [a, b] : {std::pair{s.position, t.position}, {s.back, t.back}, {s.up, t.up}}) {
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }

    struct badCase {
        const char* name;
        const char* line;
        const char* message;
    };
    // These lines all parse; only building the view refuses them. In the third case each
    // coordinate fits a float but their distance, 6e38, does not. In the last, 1e-45 is still
    // above zero as a float, so it passes the parser's range check.
    const badCase cases[] = {
        {"target at the eye", "1,2,3 1,2,3", "differ from the eye"},
        {"straight above", "1,2,3 1,2,9", "straight above or below"},
        {"far from the eye", "-3e38,0,0 3e38,0,0", "too far from the eye"},
        {"field of view too small", "0.5,-5.5,2 0,0,0 1e-45", "cannot be built"},
    };
    for (const badCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector is reused, so parsing must replace the previous case's view for views[0] to
        // be this one.
        ASSERT_TRUE(parseCameraList(c.line, views, error)) << error;
        EXPECT_FALSE(viewSettings(startFrameSettings(), views[0], s, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(cameraBatch, FrameFileNames) {
    struct nameCase {
        const char* output;
        int frame;
        const char* name;
    };
    // Without a '%', the number goes before the extension, padded to at least four digits; a dot
    // in a folder name, as in shots.v2/out, starts no extension. With one, the pattern sets the
    // width, and it may stand in the folder part.
    const nameCase cases[] = {
        {"out.ppm", 0, "out0000.ppm"},           {"out.ppm", 7, "out0007.ppm"},
        {"out.ppm", 123456, "out123456.ppm"},    {"shots.v2/out.pfm", 12, "shots.v2/out0012.pfm"},
        {"shots.v2/out", 3, "shots.v2/out0003"}, {"out%d.ppm", 42, "out42.ppm"},
        {"out%04d.ppm", 42, "out0042.ppm"},      {"%02d/view.pfm", 5, "05/view.pfm"},
        {"f%09d.ppm", 1, "f000000001.ppm"},
    };
    for (const nameCase& c : cases) {
        SCOPED_TRACE(c.output);
        std::string error;
        EXPECT_TRUE(checkFramePattern(c.output, error)) << error;
        EXPECT_EQ(frameFileName(c.output, c.frame), c.name);
    }
    // Only a frame number may follow a '%': the name is never a format.
    for (const char* bad : {"out%s.ppm", "out%n.ppm", "out%4d.ppm", "out%00d.ppm", "out%d%d.ppm", "100%.ppm",
                            "out%%d.ppm", "out%d.ppm%"}) {
        // A width needs its leading zero and cannot itself be zero, a second number is refused,
        // and "%%" is no escape for a percent sign.
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(checkFramePattern(bad, error));
        EXPECT_NE(error.find("%0Nd"), std::string::npos) << error;
    }
}

TEST(cameraBatch, ReadsTheFileOrSaysWhyNot) {
    tempFolder folder;
    std::vector<batchView> views;
    std::string error;
    ASSERT_TRUE(readCameraFile(folder.write("views.txt", "1,2,3 4,5,6\n"), views, error)) << error;
    EXPECT_EQ(views.size(), 1u);
    EXPECT_FALSE(readCameraFile(folder.file("missing.txt"), views, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
    EXPECT_FALSE(readCameraFile(folder.write("bad.txt", "1,2,3 4,5,6\n\n1,2,3 4,5\n"), views, error));
    EXPECT_NE(error.find("bad.txt', line 3: the target"), std::string::npos) << error;
}
