// The headless renderer: renders one frame of the built-in scene into a PPM or PFM file.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "render/render_cli.h"
#include "render/render_frame.h"

int main(int argc, char** argv) {
    renderCommand command;
    std::string error;
    if (!parseRenderCommand(argc, argv, command, error)) {
        std::fprintf(stderr, "penumbra-render: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (command.help) {
        std::fputs(renderUsage(), stdout);
        return 0;
    }
    if (!outputFolderWritable(command.outputPath, error)) {
        std::fprintf(stderr, "penumbra-render: %s\n", error.c_str());
        return kExitWriteFailed;
    }

    const frameSettings& settings = command.settings;
    const bool progress = isatty(STDERR_FILENO) == 1;
    if (progress) {
        const int divisor = imageDivisor(settings);
        std::fprintf(stderr, "rendering %dx%d...\n", static_cast<int>(settings.windowWidth) / divisor,
                     static_cast<int>(settings.windowHeight) / divisor);
    }
    const renderedImage image = renderImage(sceneBodyList(), settings);
    if (!writeFileReplacing(command.outputPath, imageFileBytes(image, command.format), error)) {
        std::fprintf(stderr, "penumbra-render: %s\n", error.c_str());
        return kExitWriteFailed;
    }
    if (progress) {
        std::fputs("done\n", stderr);
    }
    return 0;
}
