#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "render/render_frame.h"

// What the headless renderer shows on a terminal while it works: one line on standard error, rewritten as
// an image's rows finish, with the time since the run began and an estimate of what is left, then a line
// naming each file written and the time it took.

// A time for a person: "0.4 s", "12 s", "3 min 05 s", "2 h 07 min".
std::string durationText(double seconds);

// Where a run stands: which view (from 0) of how many, how much of the current image is done, how many
// images are finished, how long the run has taken. parallel is the number of images rendered at a time
// (the processes of a batch), which the estimate assumes go at the pace of the current one.
struct progressState {
    int view = 0;
    int views = 1;
    int cols = 0;
    int rows = 0;
    int rowsDone = 0;
    int finished = 0;
    int parallel = 1;
    double elapsed = 0;   // since the run began
    double rendering = 0; // since the first image began, which the estimate goes by
};

// The share of the whole run that is done, in [0, 1].
double doneShare(const progressState& state);

// The text of the progress line, without the program's name:
// "view 2 of 5, 256 x 192 pixels, 40% done, about 9.4 s left, 3.1 s so far" (no "view" for one image).
std::string progressText(const progressState& state);

class progressLine final : public renderProgress {
  public:
    // views: the images of the run; parallel: how many are rendered at a time; start: when the run began;
    // columns: the terminal's width (0 when unknown), to which the rewritten line is cut so that it never
    // wraps (a carriage return goes back to the start of the last row only).
    progressLine(std::FILE* out, int views, int parallel, std::chrono::steady_clock::time_point start,
                 int columns = 0);
    progressLine(const progressLine&) = delete;
    progressLine& operator=(const progressLine&) = delete;

    // The image of the given view (from 0), cols x rows pixels, begins.
    void startView(int view, int cols, int rows);
    void rowDone(int rowsDone, int rows) override;
    // A file was written, the next of the run's in view order, its image made in the given seconds.
    void wrote(const std::string& path, double seconds);
    // The last file of a batch was written: a line with the count and the whole time.
    void finishBatch();
    // Ends the line being rewritten, so that a message can follow on a line of its own.
    void breakLine();

  private:
    double elapsed() const;
    // Brings the state's times up to now.
    void clock();
    // Rewrites the line with text, padded over what was there.
    void show(const std::string& text, bool end);

    std::FILE* out_;
    int columns_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point renderStart_;
    bool rendering_ = false;
    progressState state_;
    int shownPercent_ = -1; // what the line last said
    double shownAt_ = 0;
    size_t shownLength_ = 0;
};
