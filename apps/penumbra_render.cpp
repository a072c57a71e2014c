// The headless renderer: renders one frame of the built-in scene into a PPM or PFM file.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "render/render_cli.h"
#include "render/render_frame.h"

namespace {

class terminalProgress final : public renderProgress {
  public:
    void rowDone(int rowsDone, int rows) override {
        const int percent = rows > 0 ? rowsDone * 100 / rows : 100;
        if (percent != lastPercent_) {
            std::fprintf(stderr, "\rpenumbra-render: rendering, %d%% of %d rows", percent, rows);
            if (rowsDone == rows) {
                std::fputc('\n', stderr);
            }
            lastPercent_ = percent;
        }
    }

  private:
    int lastPercent_ = -1;
};

} // namespace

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

    // On a terminal, one progress line rewritten as the rows finish.
    terminalProgress progress;
    const bool onTerminal = isatty(STDERR_FILENO) == 1;
    const renderedImage image =
        renderImage(sceneBodyList(), command.settings, onTerminal ? &progress : nullptr, command.threads);
    if (!imageIsFinite(image)) {
        std::fprintf(stderr,
                     "penumbra-render: the image has samples that are not finite numbers; %s was not "
                     "written\n",
                     command.outputPath.c_str());
        return kExitWriteFailed;
    }
    if (!writeFileReplacing(command.outputPath, imageFileBytes(image, command.format), error)) {
        std::fprintf(stderr, "penumbra-render: %s\n", error.c_str());
        return kExitWriteFailed;
    }
    return 0;
}
