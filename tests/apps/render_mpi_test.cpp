// Runs the built headless renderer under mpirun on this machine and compares its files with those one
// process writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;

using byteList = std::vector<std::uint8_t>;

// The process counts tested, more than this machine may have cores.
constexpr int kRankCounts[] = {1, 2, 4};
// A sample scene, framed by default.
const std::string kCornellBox = std::string(PENUMBRA_SCENES) + "/cornell_box.obj";

// The ways the ranks share the tiles, each with a thread count per rank.
struct shareCase {
    const char* variable;
    const char* threads;
};
constexpr shareCase kShares[] = {
    {"PENUMBRA_TILE_SHARE=interleave", "1"},
    {"PENUMBRA_TILE_SHARE=interleave", "3"},
    {"PENUMBRA_TILE_SHARE=handout", "2"},
};
// How long a run that must stop (Ctrl-C, a failed rank) may take to end, and how often to look.
constexpr auto kStopDeadline = std::chrono::seconds(20);
constexpr auto kStopPoll = std::chrono::milliseconds(50);
// A render long enough to be interrupted: thousands of tiles, about 3 s of work for each of two ranks
// (converged shading over 5 x 5 windows).
const std::vector<std::string> kLong = {"--size", "2048x1536", "--divisor", "1",           "--threads",
                                        "1",      "--shading", "converged", "--footprint", "5"};

bool haveMpi() {
    return PENUMBRA_RENDER_MPIEXEC[0] != 0;
}

// One process started directly (0), then, when built with MPI, the given numbers of ranks.
std::vector<int> processCounts(std::initializer_list<int> ranks) {
    std::vector<int> counts = {0};
    if (haveMpi()) {
        counts.insert(counts.end(), ranks);
    }
    return counts;
}

// The command that runs the renderer on `ranks` processes of this machine, or on this process alone
// for 0.
std::vector<std::string> renderCommand(int ranks, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    if (ranks > 0) {
        // Unbound, so that each rank's threads may use more than the one core mpirun would give it; the
        // way of sharing the tiles passed on to every rank.
        words = {PENUMBRA_RENDER_MPIEXEC,
                 "--oversubscribe",
                 "--bind-to",
                 "none",
                 "-x",
                 "PENUMBRA_TILE_SHARE",
                 "-n",
                 std::to_string(ranks)};
    }
    words.push_back(PENUMBRA_RENDER_BIN);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Starts the command in folder with standard error to errPath; CI runs as root, which mpirun refuses
// unless told twice.
pid_t start(const std::vector<std::string>& words, const fs::path& folder, const fs::path& errPath,
            const std::vector<std::string>& variables = {}) {
    std::vector<char*> argv;
    for (const std::string& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);
    // The first of a name wins: the given variables, then the defaults, then the test's own environment.
    std::vector<std::string> environment = variables;
    environment.insert(environment.end(), {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                           "PENUMBRA_TILE_SHARE=interleave"});
    // The processes' hardware probe looks for graphics on the X displays, which the window tests start and
    // stop meanwhile: a display that goes away ends the rank that had opened it.
    environment.insert(environment.end(), {"HWLOC_COMPONENTS=-gl", "DISPLAY="});
#ifdef PENUMBRA_SANITIZED
    // Open MPI's own allocations live until the process ends. The leak checker skips them by library, which
    // needs whole stacks (the slow unwinder) and components that stay loaded to name them.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          ":fast_unwind_on_malloc=0");
    environment.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                          PENUMBRA_MPI_LEAK_SUPPRESSIONS);
    environment.push_back("OMPI_MCA_mca_base_component_disable_dlclose=1");
#endif
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string work = folder.string();
    const std::string err = errPath.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || errFd < 0 || dup2(out, 1) < 0 || dup2(errFd, 2) < 0 || chdir(work.c_str()) != 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end within kStopDeadline; kills it and returns false when it does not.
bool stopsInTime(pid_t pid, int& status) {
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + kStopDeadline;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kStopPoll);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    return true;
}

runResult run(const std::vector<std::string>& words, const fs::path& folder, const fs::path& logs,
              const std::vector<std::string>& variables = {}) {
    const fs::path errPath = logs / "err";
    const pid_t pid = start(words, folder, errPath, variables);
    return finishRun(pid, words[0], "", errPath);
}

} // namespace

struct imageCase {
    const char* name;
    std::vector<std::string> args;
};

// Sizes that leave partial tiles, fewer tiles than ranks, both file formats and footprints, fine tiles, a
// scene file; each case a test of its own, so that they run side by side.
const imageCase kImages[] = {
    {"fullResolutionPartialTiles", {"-o", "x.ppm", "--size", "100x75", "--divisor", "1"}},
    {"wideFootprintFromTheSide",
     {"-o", "x.pfm", "--size", "256x192", "--footprint", "5", "--eye", "3,-2,1.5", "--target", "0,0,0.3"}},
    {"oneTile", {"-o", "x.pfm", "--size", "40x40", "--divisor", "4"}},
    {"convergedShadingAndABounce",
     {"-o", "x.pfm", "--size", "128x96", "--shading", "converged", "--bounces", "1"}},
    {"sceneFileFramedPng", {"-o", "x.png", "--size", "128x96", "--scene", kCornellBox}},
};

// Test names show the case's name rather than its bytes.
void PrintTo(const imageCase& c, std::ostream* out) {
    *out << c.name;
}

class renderMpiImage : public testing::TestWithParam<imageCase> {};

TEST_P(renderMpiImage, SameFileAsOneProcessForEveryRankAndThreadCount) {
    if (!haveMpi()) {
        GTEST_SKIP() << "penumbra-render was built without MPI (not found, or PENUMBRA_MPI=OFF)";
    }
    runFolders f;
    const imageCase& c = GetParam();
    const std::string file = c.args[1];
    std::vector<std::string> serial = c.args;
    serial.insert(serial.end(), {"--threads", "1"});
    const runResult one = run(renderCommand(0, serial), f.work(), f.logs());
    ASSERT_EQ(one.status, 0) << one.err;
    const byteList expected = readFile(f.work() / file);
    ASSERT_FALSE(expected.empty());
    for (int ranks : kRankCounts) {
        for (const shareCase& share : kShares) {
            SCOPED_TRACE(std::to_string(ranks) + " ranks, " + share.threads + " threads, " + share.variable);
            f.clear();
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--threads", share.threads});
            const runResult r = run(renderCommand(ranks, args), f.work(), f.logs(), {share.variable});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, ""); // no progress off a terminal, nothing from the other ranks
            EXPECT_EQ(readFile(f.work() / file), expected);
            EXPECT_EQ(entries(f.work()), std::vector<std::string>{file});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(images, renderMpiImage, testing::ValuesIn(kImages),
                         [](const testing::TestParamInfo<imageCase>& info) { return info.param.name; });

// Without MPI the batch still runs, in one process.
TEST(renderMpi, BatchWritesEveryViewAsOneProcessRendersIt) {
    runFolders f;
    // Three views, the second with its own field of view: fewer images than ranks at -n 4.
    const std::vector<std::vector<std::string>> views = {
        {"--eye", "0.5,-5.5,2", "--target", "0,0,0.5"},
        {"--eye", "3,-2,1.5", "--target", "0,0,0.3", "--fov", "50"},
        {"--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5"},
    };
    const std::string camerasPath = (f.root.path() / "views.txt").string();
    {
        std::ofstream out(camerasPath);
        out << "# eye target [fov]\n0.5,-5.5,2 0,0,0.5\n\n3,-2,1.5 0,0,0.3 50  # from the side\n"
               "-0.5,-1.5,0.8 0,0,0.5\n";
    }
    struct namingCase {
        const char* output;
        std::vector<std::string> files;
        std::vector<std::string> scene; // the scene options
    };
    const namingCase namings[] = {
        {"view.ppm", {"view0000.ppm", "view0001.ppm", "view0002.ppm"}, {}},
        {"v%02d.ppm", {"v00.ppm", "v01.ppm", "v02.ppm"}, {}},
        {"box%d.ppm", {"box0.ppm", "box1.ppm", "box2.ppm"}, {"--scene", kCornellBox}},
    };
    for (const namingCase& naming : namings) {
        std::vector<std::string> size = {"--size", "64x48", "--threads", "2"};
        size.insert(size.end(), naming.scene.begin(), naming.scene.end());
        std::vector<byteList> expected;
        for (const std::vector<std::string>& v : views) {
            std::vector<std::string> args = {"-o", "one.ppm"};
            args.insert(args.end(), v.begin(), v.end());
            args.insert(args.end(), size.begin(), size.end());
            const runResult r = run(renderCommand(0, args), f.work(), f.logs());
            ASSERT_EQ(r.status, 0) << r.err;
            expected.push_back(readFile(f.work() / "one.ppm"));
        }
        for (int ranks : processCounts({1, 2, 4})) {
            SCOPED_TRACE(std::string(naming.output) + ", " + std::to_string(ranks) + " ranks");
            f.clear();
            std::vector<std::string> args = {"-o", naming.output, "--cameras", camerasPath};
            args.insert(args.end(), size.begin(), size.end());
            const runResult r = run(renderCommand(ranks, args), f.work(), f.logs());
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(entries(f.work()), naming.files);
            for (size_t k = 0; k < naming.files.size(); ++k) {
                EXPECT_EQ(readFile(f.work() / naming.files[k]), expected[k]) << naming.files[k];
            }
        }
    }
}

// A batch makes the missing folders its images go to, saying so once each; one that fails before it
// renders makes none.
TEST(renderMpi, BatchMakesTheFoldersOfItsImages) {
    runFolders f;
    const std::string camerasPath = (f.root.path() / "views.txt").string();
    std::ofstream(camerasPath) << "0.5,-5.5,2 0,0,0.5\n3,-2,1.5 0,0,0.3\n";
    const std::vector<std::string> small = {"--size", "64x48", "--cameras", camerasPath};
    struct testCase {
        const char* output;
        std::vector<std::string> files;
        std::vector<std::string> made; // in the order made
    };
    const testCase cases[] = {
        {"frames/deep/f%02d.ppm", {"frames/deep/f00.ppm", "frames/deep/f01.ppm"}, {"frames", "frames/deep"}},
        {"v%d/x.ppm", {"v0/x.ppm", "v1/x.ppm"}, {"v0", "v1"}},
        {"here/./there/x.pfm", {"here/there/x0000.pfm", "here/there/x0001.pfm"}, {"here", "here/./there"}},
    };
    for (const testCase& c : cases) {
        for (int ranks : processCounts({2})) {
            SCOPED_TRACE(std::string(c.output) + ", " + std::to_string(ranks) + " ranks");
            f.clear();
            std::vector<std::string> args = {"-o", c.output};
            args.insert(args.end(), small.begin(), small.end());
            const runResult r = run(renderCommand(ranks, args), f.work(), f.logs());
            ASSERT_EQ(r.status, 0) << r.err;
            std::string said;
            for (const std::string& folder : c.made) {
                said += "penumbra-render: made the folder '" + folder + "' for the images\n";
            }
            EXPECT_EQ(r.err, said);
            for (const std::string& file : c.files) {
                EXPECT_TRUE(fs::is_regular_file(f.work() / file)) << file;
            }
        }
    }
    // A folder that cannot be made stops the run on one line, from rank 0 alone.
    const std::string tooLong(300, 'd');
    for (int ranks : processCounts({2})) {
        SCOPED_TRACE(std::to_string(ranks) + " ranks, a name too long for a folder");
        f.clear();
        std::vector<std::string> args = {"-o", tooLong + "/f%d.ppm"};
        args.insert(args.end(), small.begin(), small.end());
        const runResult r = run(renderCommand(ranks, args), f.work(), f.logs());
        EXPECT_EQ(r.status, 1);
        // Told once, by one process.
        const std::string message = "penumbra-render: cannot make the folder '" + tooLong +
                                    "' for the images: " + std::strerror(ENAMETOOLONG) + "\n";
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        size_t lines = 0;
        for (size_t at = r.err.find("penumbra-render:"); at != std::string::npos;
             at = r.err.find("penumbra-render:", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << r.err;
        EXPECT_TRUE(fs::is_empty(f.work()));
    }
    for (int ranks : processCounts({2})) {
        SCOPED_TRACE(std::to_string(ranks) + " ranks, a missing scene");
        f.clear();
        std::vector<std::string> args = {"-o", "frames/f%d.ppm", "--scene", "missing.obj"};
        args.insert(args.end(), small.begin(), small.end());
        const runResult r = run(renderCommand(ranks, args), f.work(), f.logs());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(fs::is_empty(f.work()));
    }
}

// Under mpirun rank 0's standard error is a pipe to mpirun: it shows progress when mpirun's is a terminal,
// and nothing but errors otherwise.
TEST(renderMpi, RankZeroShowsProgressOnTheLaunchersTerminal) {
    if (!haveMpi()) {
        GTEST_SKIP() << "penumbra-render was built without MPI (not found, or PENUMBRA_MPI=OFF)";
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    runFolders f;
    const std::vector<std::string> args = {"-o", "x.ppm", "--size", "64x48", "--threads", "1"};
    int status = 0;
    ASSERT_TRUE(stopsInTime(start(renderCommand(2, args), f.work(), ptsname(master)), status));
    EXPECT_EQ(exitStatus(status), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
        shown.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_NE(shown.find("penumbra-render: 16 x 12 pixels, 0% done"), std::string::npos) << shown;
    EXPECT_NE(shown.find("100% done"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rpenumbra-render: wrote x.ppm in "), std::string::npos) << shown;
    // Once: rank 1 shows nothing.
    EXPECT_EQ(shown.find("wrote x.ppm", shown.find("wrote x.ppm") + 1), std::string::npos) << shown;

    f.clear();
    const runResult r = run(renderCommand(2, args), f.work(), f.logs());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(renderMpi, BrokenInputStopsEveryRankBeforeAnythingRenders) {
    runFolders f;
    const std::string bad = f.root.write("bad.txt", "0.5,-5.5,2 0,0,0.5\n# next\n1,2,3 1,2,3\n");
    const std::string worse = f.root.write("worse.txt", "0.5,-5.5,2 0,0,0.5\n1,2,3 4,5\n");
    const std::string good = f.root.write("good.txt", "0.5,-5.5,2 0,0,0.5\n");
    const std::string broken = f.root.write("broken.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n");
    struct brokenCase {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const brokenCase cases[] = {
        {"a view that cannot be built",
         {"-o", "v.ppm", "--cameras", bad},
         2,
         "bad.txt', line 3: the target must differ"},
        {"a line that does not read",
         {"-o", "v.ppm", "--cameras", worse},
         2,
         "worse.txt', line 2: the target must be"},
        {"no cameras file",
         {"-o", "v.ppm", "--cameras", "missing.txt"},
         2,
         "cannot read cameras file 'missing.txt'"},
        {"a format in the name", {"-o", "v%s.ppm", "--cameras", bad}, 2, "may hold one frame number"},
        {"no folder to write to", {"-o", "nowhere/v.ppm"}, 1, "cannot write 'nowhere/v.ppm'"},
        {"a broken scene",
         {"-o", "v.ppm", "--scene", broken},
         1,
         "broken.obj:3: vertex index 3 is out of range"},
        {"a broken scene in a batch",
         {"-o", "v.ppm", "--scene", broken, "--cameras", good},
         1,
         "broken.obj:3: vertex index 3 is out of range"},
    };
    for (const brokenCase& c : cases) {
        for (int ranks : processCounts({4})) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(ranks) + " ranks");
            f.clear();
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--size", "64x48", "--threads", "1"});
            const runResult r = run(renderCommand(ranks, args), f.work(), f.logs());
            EXPECT_EQ(r.status, c.status) << r.err;
            // Told once, by one process.
            const size_t at = r.err.find(c.message);
            EXPECT_NE(at, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(c.message, at + 1), std::string::npos) << r.err;
            EXPECT_TRUE(entries(f.work()).empty());
        }
    }
}

TEST(renderMpi, RankThatFailsWhileRenderingStopsTheRun) {
    if (!haveMpi()) {
        GTEST_SKIP() << "penumbra-render was built without MPI (not found, or PENUMBRA_MPI=OFF)";
    }
    runFolders f;
    // The ranks refuse an unknown way of sharing the tiles only once they start on the image.
    const runResult r = run(renderCommand(2, {"-o", "x.ppm", "--size", "64x48", "--threads", "1"}), f.work(),
                            f.logs(), {"PENUMBRA_TILE_SHARE=bogus"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("PENUMBRA_TILE_SHARE must be interleave or handout, not 'bogus'"), std::string::npos)
        << r.err;
    EXPECT_TRUE(entries(f.work()).empty());
}

TEST(renderMpi, InterruptStopsEveryRankAndLeavesNoFile) {
    if (!haveMpi()) {
        GTEST_SKIP() << "penumbra-render was built without MPI (not found, or PENUMBRA_MPI=OFF)";
    }
    runFolders f;
    std::vector<std::string> args = {"-o", "big.ppm"};
    args.insert(args.end(), kLong.begin(), kLong.end());
    const pid_t pid = start(renderCommand(2, args), f.work(), f.logs() / "err");
    ASSERT_GT(pid, 0);
    // Ctrl-C reaches mpirun, which passes it on to its ranks.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_TRUE(stopsInTime(pid, status)) << "mpirun did not stop after SIGINT";
    EXPECT_NE(exitStatus(status), 0);
    EXPECT_TRUE(entries(f.work()).empty());
}

TEST(renderMpi, InputOnlySomeRanksCanReadStopsThemAll) {
    if (!haveMpi()) {
        GTEST_SKIP() << "penumbra-render was built without MPI (not found, or PENUMBRA_MPI=OFF)";
    }
    // Two ranks in two working folders: the input is in the first one's alone, so the second fails to read
    // it while the first goes on; both must stop rather than wait for each other.
    runFolders f;
    const fs::path other = f.root.path() / "other";
    fs::create_directory(other);
    std::ofstream(f.work() / "views.txt") << "0.5,-5.5,2 0,0,0.5\n";
    std::ofstream(f.work() / "scene.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    struct inputCase {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const inputCase cases[] = {
        {"cameras file",
         {"-o", "v.ppm", "--cameras", "views.txt"},
         2,
         "cannot read cameras file 'views.txt'"},
        {"scene file", {"-o", "v.ppm", "--scene", "scene.obj"}, 1, "scene.obj"},
    };
    for (const inputCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {PENUMBRA_RENDER_MPIEXEC, "--oversubscribe", "--bind-to", "none"};
        for (const fs::path& folder : {f.work(), other}) {
            if (folder != f.work()) {
                words.push_back(":");
            }
            words.insert(words.end(), {"-n", "1", "--wdir", folder.string(), PENUMBRA_RENDER_BIN});
            words.insert(words.end(), c.args.begin(), c.args.end());
            words.insert(words.end(), {"--size", "64x48", "--threads", "1"});
        }
        const pid_t pid = start(words, f.work(), f.logs() / "err");
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_TRUE(stopsInTime(pid, status)) << "the ranks did not stop";
        EXPECT_EQ(exitStatus(status), c.status);
        const std::string err = readText(f.logs() / "err");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(f.work() / "v.ppm"));
        EXPECT_FALSE(fs::exists(f.work() / "v0000.ppm"));
    }
}
