/*
 * Turns row counts and written files into one terminal line that is rewritten in place with a
 * carriage return. State gathers in state_: startView sets the image and rowDone its rows, while
 * wrote moves an image from in progress to finished. progressText and doneShare compute the text
 * from that state alone, and show is the one place that prints it. startView has to come before
 * rowDone, because it sets the image height that rows are scaled to and the start time the
 * estimate uses.
 */
#include "apps/headless/progress_line.h"

#include <algorithm>
#include <cmath>

#include "bodies/shown_text.h"

namespace {

// The line is rewritten when its percentage changes, and at least this often while rows keep coming.
constexpr double kRewriteSeconds = 0.5;

// A pattern with one number ignores the second argument, so callers pass 0 for it.
std::string printed(const char* pattern, long long a, long long b) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace

std::string durationText(double seconds) {
    seconds = std::max(0.0, seconds);
    // From 9.95 on, one decimal would round up to "10.0 s", so whole seconds take over there: 9.94
    // gives "9.9 s" and 9.96 gives "10 s".
    if (seconds < 9.95) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1 min 00 s", not "60
    // s".
    const long long whole = std::llround(seconds);
    if (whole < 60) {
        return printed("%lld s", whole, 0);
    }
    if (whole < 3600) {
        return printed("%lld min %02lld s", whole / 60, whole % 60);
    }
    const long long minutes = std::llround(seconds / 60);
    return printed("%lld h %02lld min", minutes / 60, minutes % 60);
}

double doneShare(const progressState& state) {
    if (state.views <= 0) {
        return 1;
    }
    const double image = state.rows > 0 ? static_cast<double>(state.rowsDone) / state.rows : 0;
    // The images rendered beside the current one are taken to be as far along as it is.
    const int alongside = std::max(1, std::min(state.parallel, state.views - state.finished));
    // With 5 views, 2 finished, parallel 4 and the image half done, 3 images count as under way: 2
    // + 3 * 0.5 = 3.5, a share of 0.7.
    const double done = state.finished + alongside * image;
    return std::min(1.0, done / state.views);
}

std::string progressText(const progressState& state) {
    std::string text;
    if (state.views > 1) {
        text = "view " + std::to_string(state.view + 1) + " of " + std::to_string(state.views) + ", ";
    }
    const int percent = state.rows > 0 ? static_cast<int>(100LL * state.rowsDone / state.rows) : 0;
    text += std::to_string(state.cols) + " x " + std::to_string(state.rows) + " pixels, " +
            std::to_string(percent) + "% done, ";
    const double share = doneShare(state);
    if (share > 0) {
        // The time left assumes a steady pace: 30 s of rendering at a share of 0.25 leaves 30 *
        // 0.75 / 0.25 = 90 s. At share 0 there is nothing to divide by, so no estimate is given.
        text += "about " + durationText(state.rendering * (1 - share) / share) + " left, ";
    }
    return text + durationText(state.elapsed) + " so far";
}

progressLine::progressLine(std::FILE* out, int views, int parallel,
                           std::chrono::steady_clock::time_point start, int columns)
    : out_(out), columns_(columns), start_(start) {
    state_.views = views;
    state_.parallel = parallel;
}

double progressLine::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void progressLine::clock() {
    const auto now = std::chrono::steady_clock::now();
    state_.elapsed = std::chrono::duration<double>(now - start_).count();
    state_.rendering = std::chrono::duration<double>(now - renderStart_).count();
}

void progressLine::startView(int view, int cols, int rows) {
    state_.view = view;
    state_.cols = cols;
    state_.rows = rows;
    state_.rowsDone = 0;
    // Set for the first view only, so that the estimate spans the whole run's rendering but not
    // the loading before it.
    if (!rendering_) {
        rendering_ = true;
        renderStart_ = std::chrono::steady_clock::now();
    }
    clock();
    shownPercent_ = 0;
    shownAt_ = state_.elapsed;
    show(progressText(state_), false);
}

void progressLine::rowDone(int rowsDone, int rows) {
    // A process of a shared image counts the rows of its own tiles: its share stands for the image's.
    state_.rowsDone = rows > 0 ? static_cast<int>(static_cast<long long>(rowsDone) * state_.rows / rows) : 0;
    clock();
    const int percent = rows > 0 ? static_cast<int>(100LL * rowsDone / rows) : 100;
    // A row is shown if it changes the percentage or the last rewrite is old enough; otherwise
    // only the state is updated.
    if (percent == shownPercent_ && state_.elapsed - shownAt_ < kRewriteSeconds) {
        return;
    }
    shownPercent_ = percent;
    shownAt_ = state_.elapsed;
    show(progressText(state_), false);
}

void progressLine::wrote(const std::string& path, double seconds) {
    ++state_.finished;
    // The image now counts in finished; leaving its rows would count it twice in doneShare.
    state_.rowsDone = 0;
    std::string text = "wrote " + shownText(path);
    if (state_.views > 1) {
        text += " (view " + std::to_string(state_.finished) + " of " + std::to_string(state_.views) + ")";
    }
    show(text + " in " + durationText(seconds), true);
}

void progressLine::finishBatch() {
    show("wrote " + std::to_string(state_.finished) + " images in " + durationText(elapsed()), true);
}

void progressLine::breakLine() {
    // A length of 0 means the cursor already stands on a fresh line.
    if (shownLength_ > 0) {
        std::fputc('\n', out_);
        std::fflush(out_);
        shownLength_ = 0;
    }
}

void progressLine::show(const std::string& text, bool end) {
    std::string line = "penumbra-render: " + text;
    // The rewritten line stays within one row; a closing line may wrap, as its line end follows.
    if (!end && columns_ > 1 && line.size() > static_cast<size_t>(columns_ - 1)) {
        line.resize(static_cast<size_t>(columns_ - 1));
    }
    // Spaces over the rest of a longer line shown before.
    const size_t pad = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    std::fprintf(out_, "\r%s%s%s", line.c_str(), std::string(pad, ' ').c_str(), end ? "\n" : "");
    std::fflush(out_);
    // The padding is left out of the length, since spaces need no covering next time.
    shownLength_ = end ? 0 : line.size();
}
