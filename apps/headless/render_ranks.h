#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/render_frame.h"

struct bodyList;

// The processes one run of the headless renderer is spread over: the ranks of an MPI run
// (render_ranks_mpi.cpp), or this process alone in a build without MPI (render_ranks_single.cpp). Rank 0
// reads nothing the others do not, prints the progress and writes every file.

struct rankGroup {
    int rank = 0;
    int size = 1;
    bool mpi = false; // MPI is initialised: the process was started by an MPI launcher
};

// Joins the run's processes; call once, before anything else reads argv. A process started without an
// MPI launcher (no mpirun, srun or mpiexec in its environment) runs alone and never initialises MPI.
rankGroup startRanks(int& argc, char**& argv);

// Leaves the run normally; every rank calls it before returning from main.
void finishRanks(const rankGroup& group);

// Stops every process of the run, this one included, with the given exit status.
[[noreturn]] void abortRanks(const rankGroup& group, int status);

// Called by every rank with whether its step succeeded: the lowest rank that failed, or -1 when none did.
// That rank alone reports the failure, and every rank then stops with the same status.
int firstFailingRank(const rankGroup& group, bool ok);

// Renders one image over all ranks: each renders its rankTiles with `threads` threads and sends them to
// rank 0, which returns the whole image; the other ranks return an image without samples. The bytes are
// those of renderImage for every number of ranks and threads.
renderedImage renderSharedImage(const rankGroup& group, const bodyList& list, const frameSettings& settings,
                                renderProgress* progress, int threads);

// A whole image of a batch from a rank to rank 0: the finished file, or the message of a failure.
struct frameResult {
    bool ok = false;
    std::vector<std::uint8_t> bytes; // the file when ok
    std::string error;               // the message otherwise
    double seconds = 0;              // how long the image took its rank, for the progress line
};
void sendFrame(const rankGroup& group, const frameResult& result);
frameResult receiveFrame(const rankGroup& group, int rank);
