#pragma once

#include <string>
#include <vector>

#include "bodies/fvec3.h"
#include "render/render_frame.h"

// Camera batches: a file of views, one image per view, each written to a file named from -o with the
// view's frame number.

// One view of a cameras file: eye and target in navigation coordinates (z up), an optional field of view.
struct batchView {
    int line = 0; // where it was read, from 1
    fvec3 eye;
    fvec3 target;
    bool haveFov = false;
    float fov = 0;
};

// Reads the text of a cameras file: one view per line as "X,Y,Z X,Y,Z [FOV]" (eye, target, degrees
// across the image width), fields apart by blanks; '#' starts a comment to the end of the line and blank
// lines are skipped. On the first bad line returns false with "line N: ..." in error.
bool parseCameraList(const std::string& text, std::vector<batchView>& views, std::string& error);

// Reads and parses the named cameras file; errors start with the file's name.
bool readCameraFile(const std::string& path, std::vector<batchView>& views, std::string& error);

// The frame settings of one view: base with the view's camera (level, as --eye and --target place it)
// and field of view. False with a one-line message in error when the camera cannot be built.
bool viewSettings(const frameSettings& base, const batchView& view, frameSettings& settings,
                  std::string& error);

// Whether output names a batch's files: at most one '%' and it begins "%d" or "%0Nd" with N in 1..9.
// Anything else with a '%' is refused with a message in error.
bool checkFramePattern(const std::string& output, std::string& error);

// The file of frame number frame: output with "%d" / "%0Nd" replaced by the number (zero-padded to N
// digits), or, without one, the number in four digits before the extension ("out.ppm" gives
// "out0007.ppm" for frame 7). output must have passed checkFramePattern.
std::string frameFileName(const std::string& output, int frame);

// The folders that the given files need and that do not exist yet, each once, every folder before the
// folders in it: a batch's images may go to folders of their own, which are made before it renders.
std::vector<std::string> missingFolders(const std::vector<std::string>& paths);
