// The headless renderer's processes under MPI: the ranks of MPI_COMM_WORLD. Only the main thread of each
// rank calls MPI; the tiles' threads never do.

#include "apps/headless/render_ranks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mpi.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "apps/headless/tile_share.h"

namespace {

// Tags of the messages rank 0 receives.
constexpr int kTilesTag = 1;
constexpr int kFrameTag = 2;
constexpr int kFailureTag = 3;
constexpr int kRequestTag = 4;  // a rank asks rank 0 for tiles
constexpr int kGrantTag = 5;    // rank 0's answer: the first tile and the count, 0 when none are left
constexpr int kTileListTag = 6; // the tiles a rank was granted

// Tiles granted per request, and how many tiles per thread a rank keeps queued ahead of its workers.
constexpr int kGrantTiles = 4;
constexpr int kAheadPerThread = 2;
// How long a main thread waiting for a message sleeps between looks: MPI's own wait would spin on a
// core that the workers need.
constexpr auto kPollInterval = std::chrono::microseconds(200);

const char kTileShareVariable[] = "PENUMBRA_TILE_SHARE";

// Largest single message: MPI counts are ints.
constexpr std::size_t kMaxMessage = INT_MAX;

// What MPI launchers put in the environment of the processes they start: Open MPI's mpirun, PMIx
// launchers (srun among them) and the PMI of MPICH's mpiexec.
constexpr const char* kLauncherVariables[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"};

bool startedByLauncher() {
    for (const char* name : kLauncherVariables) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

void send(const rankGroup& group, const void* data, std::size_t size, int tag) {
    if (size > kMaxMessage) {
        std::fprintf(stderr, "penumbra-render: a message of %zu bytes is too large to send\n", size);
        abortRanks(group, EXIT_FAILURE);
    }
    MPI_Send(data, static_cast<int>(size), MPI_BYTE, 0, tag, MPI_COMM_WORLD);
}

} // namespace

rankGroup startRanks(int& argc, char**& argv) {
    rankGroup group;
    // Started directly, the program stays one process: MPI's start-up alone would take longer than a
    // small image.
    if (!startedByLauncher()) {
        return group;
    }
    MPI_Init(&argc, &argv);
    group.mpi = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &group.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &group.size);
    return group;
}

void finishRanks(const rankGroup& group) {
    if (group.mpi) {
        MPI_Finalize();
    }
}

void abortRanks(const rankGroup& group, int status) {
    std::fflush(stderr);
    if (group.mpi) {
        MPI_Abort(MPI_COMM_WORLD, status);
    }
    std::exit(status); // after MPI_Abort not reached: it ends this process too
}

int firstFailingRank(const rankGroup& group, bool ok) {
    if (!group.mpi) {
        return ok ? -1 : 0;
    }
    const int size = group.size;
    const int mine = ok ? size : group.rank;
    int first = size;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return first == size ? -1 : first;
}

namespace {

// Every rank renders its rankTiles; rank 0 stores each rank's as they arrive, in rank order.
renderedImage renderInterleaved(const rankGroup& group, const bodyList& list, const frameSettings& settings,
                                renderProgress* progress, int threads) {
    renderedImage image = blankImage(settings);
    const int tileSide = frameTileSide(settings);
    const int tiles = tileCount(image, tileSide);
    const std::vector<int> mine = rankTiles(tiles, group.rank, group.size);
    renderTiles(list, settings, mine, image, progress, threads);
    if (group.rank != 0) {
        const std::vector<std::uint8_t> bytes = packTiles(image, tileSide, mine);
        send(group, bytes.data(), bytes.size(), kTilesTag);
        return {};
    }
    std::vector<std::uint8_t> bytes;
    for (int rank = 1; rank < group.size; ++rank) {
        const std::vector<int> theirs = rankTiles(tiles, rank, group.size);
        bytes.resize(packedTileSize(image, tileSide, theirs));
        MPI_Recv(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, rank, kTilesTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        unpackTiles(bytes.data(), tileSide, theirs, image);
    }
    return image;
}

// Rank 0's workers take tiles from the counter that its main thread also grants the other ranks from.
class countedTiles final : public tileSource {
  public:
    explicit countedTiles(int tiles) : tiles_(tiles) {}
    int take() override {
        const int tile = next_.fetch_add(1);
        return tile < tiles_ ? tile : -1;
    }
    // Up to count tiles from first for another rank; granted is 0 when none are left.
    void grant(int count, int& first, int& granted) {
        first = next_.fetch_add(count);
        granted = std::max(0, std::min(count, tiles_ - first));
    }
    int handedOut() const { return std::min(next_.load(), tiles_); }

  private:
    const int tiles_;
    std::atomic<int> next_{0};
};

// The other ranks' workers take tiles from a queue that their main thread keeps filled with rank 0's
// grants.
class grantedTiles final : public tileSource {
  public:
    int take() override {
        std::unique_lock<std::mutex> lock(mutex_);
        available_.wait(lock, [&] { return !queue_.empty() || finished_; });
        if (queue_.empty()) {
            return -1;
        }
        const int tile = queue_.front();
        queue_.pop_front();
        low_.notify_one();
        return tile;
    }
    // Waits until fewer than ahead tiles are queued, or the workers have stopped.
    void waitBelow(std::size_t ahead) {
        std::unique_lock<std::mutex> lock(mutex_);
        low_.wait(lock, [&] { return queue_.size() < ahead || stopped_; });
    }
    void add(int first, int count) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (int tile = first; tile < first + count; ++tile) {
            queue_.push_back(tile);
            taken_.push_back(tile);
        }
        available_.notify_all();
    }
    // No more tiles will come.
    void finish() {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        available_.notify_all();
    }
    // The workers stopped early, on an error.
    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = finished_ = true;
        queue_.clear();
        available_.notify_all();
        low_.notify_all();
    }
    bool stopped() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }
    // Every tile granted, in the order granted.
    const std::vector<int>& taken() const { return taken_; }

  private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::condition_variable low_;
    std::deque<int> queue_;
    std::vector<int> taken_;
    bool finished_ = false;
    bool stopped_ = false;
};

// Waits for a request to complete, looking at it every kPollInterval and calling idle in between.
template <typename idleStep> void waitFor(MPI_Request& request, MPI_Status& status, idleStep idle) {
    int done = 0;
    MPI_Test(&request, &done, &status);
    while (done == 0) {
        idle();
        std::this_thread::sleep_for(kPollInterval);
        MPI_Test(&request, &done, &status);
    }
}

// Renders the tiles on a thread of its own while the calling thread talks to the other ranks; the
// thread's exception, if any, is thrown again once it has stopped.
class renderThread {
  public:
    template <typename sourceType>
    renderThread(const bodyList& list, const frameSettings& settings, sourceType& source,
                 renderedImage& image, int threads)
        : thread_([&list, &settings, &source, &image, threads, this] {
              try {
                  renderTiles(list, settings, source, image, threads);
              } catch (...) {
                  error_ = std::current_exception();
                  stopped(source);
              }
          }) {}
    renderThread(const renderThread&) = delete;
    renderThread& operator=(const renderThread&) = delete;
    ~renderThread() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void join() {
        thread_.join();
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

  private:
    static void stopped(grantedTiles& source) { source.stop(); }
    static void stopped(countedTiles&) {}

    std::exception_ptr error_;
    std::thread thread_;
};

// Rank 0 hands out tiles kGrantTiles at a time to whichever rank asks, its own workers taking theirs one
// at a time from the same counter; then it stores every rank's tiles.
renderedImage renderHandedOut(const rankGroup& group, const bodyList& list, const frameSettings& settings,
                              renderProgress* progress, int threads) {
    renderedImage image = blankImage(settings);
    const int tileSide = frameTileSide(settings);
    const int tiles = tileCount(image, tileSide);
    if (group.rank != 0) {
        grantedTiles source;
        renderThread thread(list, settings, source, image, threads);
        const std::size_t ahead = static_cast<std::size_t>(kAheadPerThread * renderThreadCount(threads));
        for (;;) {
            source.waitBelow(ahead);
            if (source.stopped()) {
                break;
            }
            int ask = 0;
            MPI_Send(&ask, 1, MPI_INT, 0, kRequestTag, MPI_COMM_WORLD);
            int grant[2] = {0, 0};
            MPI_Request request;
            MPI_Status status;
            MPI_Irecv(grant, 2, MPI_INT, 0, kGrantTag, MPI_COMM_WORLD, &request);
            waitFor(request, status, [] {});
            if (grant[1] == 0) {
                break;
            }
            source.add(grant[0], grant[1]);
        }
        source.finish();
        thread.join();
        const std::vector<int>& mine = source.taken();
        send(group, mine.data(), mine.size() * sizeof(int), kTileListTag);
        const std::vector<std::uint8_t> bytes = packTiles(image, tileSide, mine);
        send(group, bytes.data(), bytes.size(), kTilesTag);
        return {};
    }

    countedTiles source(tiles);
    renderThread thread(list, settings, source, image, threads);
    int reported = 0;
    const auto report = [&] {
        // Rows' worth of the tiles handed out so far, the last row only once all are done.
        const int rows = static_cast<int>(static_cast<long long>(source.handedOut()) * image.rows / tiles);
        if (progress != nullptr && rows > reported && rows < image.rows) {
            reported = rows;
            progress->rowDone(rows, image.rows);
        }
    };
    for (int finished = 0; finished < group.size - 1;) {
        int ask = 0;
        MPI_Request request;
        MPI_Status status;
        MPI_Irecv(&ask, 1, MPI_INT, MPI_ANY_SOURCE, kRequestTag, MPI_COMM_WORLD, &request);
        waitFor(request, status, report);
        int grant[2] = {0, 0};
        source.grant(kGrantTiles, grant[0], grant[1]);
        MPI_Send(grant, 2, MPI_INT, status.MPI_SOURCE, kGrantTag, MPI_COMM_WORLD);
        finished += grant[1] == 0 ? 1 : 0;
    }
    thread.join();
    std::vector<int> theirs;
    std::vector<std::uint8_t> bytes;
    for (int rank = 1; rank < group.size; ++rank) {
        MPI_Status status;
        MPI_Probe(rank, kTileListTag, MPI_COMM_WORLD, &status);
        int count = 0;
        MPI_Get_count(&status, MPI_INT, &count);
        theirs.resize(static_cast<std::size_t>(count));
        MPI_Recv(theirs.data(), count, MPI_INT, rank, kTileListTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        bytes.resize(packedTileSize(image, tileSide, theirs));
        MPI_Recv(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, rank, kTilesTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        unpackTiles(bytes.data(), tileSide, theirs, image);
    }
    if (progress != nullptr) {
        progress->rowDone(image.rows, image.rows);
    }
    return image;
}

// How the ranks share an image's tiles: PENUMBRA_TILE_SHARE=interleave or handout, for measurements;
// the interleave by default.
bool handOutTiles() {
    const char* share = std::getenv(kTileShareVariable);
    if (share == nullptr || std::strcmp(share, "interleave") == 0) {
        return false;
    }
    if (std::strcmp(share, "handout") == 0) {
        return true;
    }
    throw std::invalid_argument(std::string(kTileShareVariable) + " must be interleave or handout, not '" +
                                share + "'");
}

} // namespace

renderedImage renderSharedImage(const rankGroup& group, const bodyList& list, const frameSettings& settings,
                                renderProgress* progress, int threads) {
    if (!group.mpi || group.size == 1) {
        return renderImage(list, settings, progress, threads);
    }
    if (handOutTiles()) {
        return renderHandedOut(group, list, settings, progress, threads);
    }
    return renderInterleaved(group, list, settings, progress, threads);
}

// A frame goes as one message: the file's bytes (or the message) followed by the seconds it took.
void sendFrame(const rankGroup& group, const frameResult& result) {
    std::vector<std::uint8_t> bytes;
    if (result.ok) {
        bytes = result.bytes;
    } else {
        bytes.assign(result.error.begin(), result.error.end());
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof result.seconds);
    std::memcpy(bytes.data() + at, &result.seconds, sizeof result.seconds);
    send(group, bytes.data(), bytes.size(), result.ok ? kFrameTag : kFailureTag);
}

frameResult receiveFrame(const rankGroup& group, int rank) {
    MPI_Status status;
    MPI_Probe(rank, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    MPI_Recv(bytes.data(), count, MPI_BYTE, rank, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    frameResult result;
    if (bytes.size() < sizeof result.seconds) {
        std::fprintf(stderr, "penumbra-render: a frame from process %d is cut short\n", rank);
        abortRanks(group, EXIT_FAILURE);
    }
    const std::size_t at = bytes.size() - sizeof result.seconds;
    std::memcpy(&result.seconds, bytes.data() + at, sizeof result.seconds);
    bytes.resize(at);
    result.ok = status.MPI_TAG == kFrameTag;
    if (result.ok) {
        result.bytes = std::move(bytes);
    } else {
        result.error.assign(bytes.begin(), bytes.end());
    }
    return result;
}
