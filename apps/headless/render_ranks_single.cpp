// The headless renderer's processes without MPI: this process alone.

#include "apps/headless/render_ranks.h"

#include <cstdlib>

rankGroup startRanks(int&, char**&) {
    return {};
}

void finishRanks(const rankGroup&) {}

void abortRanks(const rankGroup&, int status) {
    std::exit(status);
}

int firstFailingRank(const rankGroup&, bool ok) {
    return ok ? -1 : 0;
}

renderedImage renderSharedImage(const rankGroup&, const bodyList& list, const frameSettings& settings,
                                renderProgress* progress, int threads) {
    return renderImage(list, settings, progress, threads);
}

// A single process renders every frame itself; nothing is ever sent.
void sendFrame(const rankGroup& group, const frameResult&) {
    abortRanks(group, EXIT_FAILURE);
}

frameResult receiveFrame(const rankGroup& group, int) {
    abortRanks(group, EXIT_FAILURE);
}
