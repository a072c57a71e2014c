// The Python module penumbra: scenes, cameras and exact renders with their auxiliary outputs as numpy
// arrays. The camera and the settings go through the headless renderer's own command line, so that a
// render is the same bytes as penumbra-render's and a bad argument gets the same words.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/render_command.h"
#include "apps/version.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_assembly.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "render/aov.h"
#include "render/image.h"
#include "render/render_frame.h"

namespace py = pybind11;

namespace {

// How often the calling thread looks for Ctrl-C and reports progress while the workers render.
constexpr std::chrono::milliseconds kPollInterval{50};

// The command line's defaults, which the camera's keywords take.
constexpr float kDefaultFov = 70;
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

// A scene file that cannot be used.
struct sceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A number as the command line reads one: enough digits that it reads back to the same double.
std::string numberText(double v) {
    // The longest text has a sign, 17 digits, a point and an exponent such as e-308, 24 characters
    // in all, so 40 bytes hold it with its end. 0.1 becomes 0.10000000000000001, which reads back
    // as the same double.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Joins the coordinates with commas and no spaces, so that a point stays one argument: {0, -3,
// 1.5} gives "0,-3,1.5".
std::string pointText(const std::array<double, 3>& p) {
    return numberText(p[0]) + "," + numberText(p[1]) + "," + numberText(p[2]);
}

struct pyScene {
    // Shared and const: a copy of the Python-side scene refers to the same bodies, and a list has
    // to be changed before it is put in here.
    std::shared_ptr<const bodyList> list;
    // Makes settingsFor take the parsed camera as it is instead of framing the scene.
    bool builtin = false;
    std::string name;
};

struct pyCamera {
    // An empty eye or target is left off the command line, so that settingsFor can tell a missing
    // point from a given one and fill it in.
    std::optional<std::array<double, 3>> eye;
    std::optional<std::array<double, 3>> target;
    double fov = kDefaultFov;
    std::pair<int, int> size{kDefaultWidth, kDefaultHeight};
    int divisor = 4;
    int footprint = 1;
};

// The command line for a camera and settings; -o names a file that is never written.
std::vector<std::string> commandFor(const pyCamera& c) {
    // The first entry stands where a program's name would, ahead of the options.
    std::vector<std::string> args = {"penumbra",
                                     "-o",
                                     "unused.pfm",
                                     "--size",
                                     std::to_string(c.size.first) + "x" + std::to_string(c.size.second),
                                     "--divisor",
                                     std::to_string(c.divisor),
                                     "--footprint",
                                     std::to_string(c.footprint),
                                     "--fov",
                                     numberText(c.fov)};
    // No option is written for a missing point; a made-up default here would look like the
    // caller's choice and switch the framing off.
    if (c.eye) {
        args.insert(args.end(), {"--eye", pointText(*c.eye)});
    }
    if (c.target) {
        args.insert(args.end(), {"--target", pointText(*c.target)});
    }
    return args;
}

// Runs the command line's own parser over args and turns its error text into a ValueError. argv
// only borrows the strings' characters, so args must stay unchanged until the parser is done.
renderCommand parsed(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    renderCommand command;
    std::string error;
    if (!parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error)) {
        throw py::value_error(error);
    }
    return command;
}

pyCamera makeCamera(std::optional<std::array<double, 3>> eye, std::optional<std::array<double, 3>> target,
                    double fov, std::pair<int, int> size, int divisor, int footprint) {
    pyCamera c{eye, target, fov, size, divisor, footprint};
    // Only the lower bound is tested here; the other values, and sizes of 1 and up, are left to
    // the parser. A size of (0, 768) is reported as '0x768'.
    if (size.first < 1 || size.second < 1) {
        throw py::value_error("--size must be WxH with W and H whole numbers in 1..16384, not '" +
                              std::to_string(size.first) + "x" + std::to_string(size.second) + "'");
    }
    parsed(commandFor(c)); // checks every value as the command line does
    return c;
}

// A scene's frame for a camera: the command line's settings, the camera placed as penumbra-render places
// it (a scene file's missing eye or target from its framing).
frameSettings settingsFor(const pyScene& scene, const pyCamera& camera, std::vector<std::string> more,
                          int& threads) {
    // The camera's options come first and the render's own follow, and both are parsed in one go,
    // so one bad value of either kind stops the render with the parser's message.
    std::vector<std::string> args = commandFor(camera);
    args.insert(args.end(), more.begin(), more.end());
    renderCommand command = parsed(args);
    // Handed out on its own because renderTiles takes the thread count beside the settings, not
    // within them.
    threads = command.threads;
    // The built-in scene needs no framing: the parser's settings stand, whether or not the camera
    // named an eye or a target.
    if (scene.builtin) {
        return command.settings;
    }
    // This refers into command.settings, which aimCamera changes further down, so the framing has
    // to be worked out before that call.
    const frameSettings& s = command.settings;
    const sceneView framing = framingView(*scene.list, s.fov, s.windowWidth, s.windowHeight);
    const bool finiteFraming =
        std::isfinite(framing.eye.x) && std::isfinite(framing.eye.y) && std::isfinite(framing.eye.z);
    // A framing that ran off to infinity matters only if its eye is going to be used; with an eye
    // given, the render goes on.
    if (!command.haveEye && !finiteFraming) {
        throw py::value_error("cannot frame the scene at --fov " + command.fovText +
                              ": the eye would be too far away");
    }
    // Eye and target are chosen separately: a camera with only an eye looks from there at the
    // framing's target.
    const fvec3 eye = command.haveEye ? command.eye : framing.eye;
    const fvec3 target = command.haveTarget ? command.target : framing.target;
    std::string error;
    // aimCamera has to come first, since cameraBuildable judges the settings it has filled in. If
    // aiming fails the second check is skipped, and error keeps the first one's words.
    if (!aimCamera(eye, target, command.settings, error) ||
        !cameraBuildable(command.settings, command.fovText, error)) {
        throw py::value_error(error);
    }
    return command.settings;
}

// Hands out an image's tiles in order until there are none or the render is cancelled, and counts the
// pixels of the tiles finished: a worker that asks for a tile has finished the one it had.
class cancellableTiles final : public tileSource {
  public:
    // Keeps a reference to image, which therefore has to outlive this object, and fixes the number
    // of tiles from it once.
    cancellableTiles(const renderedImage& image, int tileSide)
        : image_(image), tileSide_(tileSide), count_(tileCount(image, tileSide)) {}

    // Called by the workers at the same time, so the whole step runs under the mutex: it books the
    // caller's last tile as finished, then gives out the next index, or -1 when there is nothing
    // more to do.
    int take() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // try_emplace stores -1 only on a thread's first call and otherwise finds the entry
        // already there. The reference stays valid when other threads add entries, because a
        // std::map does not move its elements.
        int& held = held_.try_emplace(std::this_thread::get_id(), -1).first->second;
        if (held >= 0) {
            const tileRect r = tileBounds(image_, tileSide_, held);
            // The bounds are half open, so rows 0 to 16 by columns 0 to 16 add 256 pixels. The
            // cast comes before the product to keep it in 64 bits.
            done_ += static_cast<long long>(r.j1 - r.j0) * (r.i1 - r.i0);
            // Cleared at once, so that a worker asking again after it was given -1 does not have
            // its last tile counted twice.
            held = -1;
        }
        // Tested after the count above, so a tile finished before the cancel still shows up in
        // done().
        if (cancelled_ || next_ >= count_) {
            return -1;
        }
        held = next_++;
        return held;
    }
    // Takes effect at each worker's next take(): a tile already handed out is not interrupted, so
    // a caller still has to wait for the workers.
    void cancel() { cancelled_ = true; }
    // Can be read from the calling thread without the mutex because the counter is atomic. It lags
    // behind the real work by the tiles still held.
    long long done() const { return done_; }

  private:
    const renderedImage& image_;
    const int tileSide_;
    const int count_;
    std::mutex mutex_;
    int next_ = 0;
    std::map<std::thread::id, int> held_; // each worker's tile, -1 for none
    std::atomic<bool> cancelled_{false};
    std::atomic<long long> done_{0};
};

// The outputs asked for by name; "colour" is always rendered, returned only when asked.
struct outputRequest {
    bool colour = false;
    // The planes to allocate and fill, as kAov flags joined by or.
    unsigned aovs = 0;
    // Both this and body need the kAovBody planes, so the flag alone cannot say which of the two
    // was asked for; these fields remember it for building the result.
    bool bodyCoverage = false;
    bool body = false;
};

// Turns the outputs argument, one name or an iterable of names, into flags. A repeated name
// changes nothing, and an empty iterable asks for no output at all, which gives an empty dict.
outputRequest outputsOf(const py::object& outputs) {
    std::vector<std::string> names;
    // A single str is caught first: it is iterable too, and the loop below would take "depth"
    // apart into letters.
    if (py::isinstance<py::str>(outputs)) {
        names.push_back(outputs.cast<std::string>());
    } else {
        for (const py::handle& h : outputs) {
            if (!py::isinstance<py::str>(h)) {
                throw py::type_error("outputs must be names (str), not " +
                                     std::string(py::str(py::type::of(h).attr("__name__"))));
            }
            names.push_back(h.cast<std::string>());
        }
    }
    outputRequest r;
    for (const std::string& n : names) {
        // Either spelling is accepted, but the result's key is always "colour".
        if (n == "colour" || n == "color") {
            r.colour = true;
        } else if (n == "body_coverage") {
            r.aovs |= kAovBody;
            r.bodyCoverage = true;
        } else if (const unsigned flag = aovFlagOf(n)) {
            r.aovs |= flag;
            // The or keeps an earlier "body" when a later name brings another flag.
            r.body = r.body || flag == kAovBody;
        } else {
            // The names in this message are written out by hand, so an output added to the table
            // behind aovFlagOf has to be added here as well.
            throw py::value_error(
                "unknown output '" + n +
                "': the outputs are colour, coverage, body, body_coverage, depth, normal, albedo");
        }
    }
    return r;
}

// A plane of the image as an array, top row first; `channels` values per pixel (0: a 2-D array).
template <class T> py::array_t<T> topRowFirst(const renderedImage& image, const T* values, int channels) {
    // 0 channels still means one value per pixel; it only leaves the third dimension out of the
    // shape, giving H x W instead of H x W x 1.
    const size_t per = channels == 0 ? 1 : static_cast<size_t>(channels);
    std::vector<py::ssize_t> shape = {image.rows, image.cols};
    if (channels > 0) {
        shape.push_back(channels);
    }
    py::array_t<T> out(shape);
    T* to = out.mutable_data();
    const size_t row = static_cast<size_t>(image.cols) * per;
    for (int top = 0; top < image.rows; ++top) {
        // The image stores its bottom row first, so the row order is turned round: with 192 rows,
        // output row 0 is read from row 191 and output row 191 from row 0.
        const T* from = values + static_cast<size_t>(image.rows - 1 - top) * row;
        std::copy(from, from + row, to + static_cast<size_t>(top) * row);
    }
    return out;
}

// Checks all arguments, renders on a second thread while this one polls for signals and reports
// progress, then copies the wanted planes into numpy arrays. The checks come before the thread
// starts, because from then on every way out has to join it first: destroying a std::thread that
// is still joinable ends the program.
py::dict render(const pyScene& scene, std::optional<pyCamera> camera, const std::string& shading,
                std::optional<double> shadingTolerance, int bounces, int threads, const py::object& outputs,
                const py::object& progress) {
    const outputRequest wanted = outputsOf(outputs);
    // shading and bounces are passed on unchecked; settingsFor's parse turns down bad ones.
    std::vector<std::string> more = {"--shading", shading, "--bounces", std::to_string(bounces)};
    if (shadingTolerance) {
        more.insert(more.end(), {"--shading-tolerance", numberText(*shadingTolerance)});
    }
    // Negative counts need a test of their own, since only positive ones reach the parser below.
    if (threads < 0) {
        throw py::value_error("--threads must be a whole number in 1..4096, not '" + std::to_string(threads) +
                              "'");
    }
    // With 0 the option is left out, and the parser's own default for the thread count applies.
    if (threads > 0) {
        more.insert(more.end(), {"--threads", std::to_string(threads)});
    }
    int threadCount = kAllThreads;
    // Without a camera a default one is used. It has neither eye nor target, so the scene's own
    // start or framing places it.
    const frameSettings settings = settingsFor(scene, camera.value_or(pyCamera{}), more, threadCount);
    if (!progress.is_none() && !PyCallable_Check(progress.ptr())) {
        throw py::type_error("progress must be callable as progress(done, total)");
    }

    renderedImage image = blankImage(settings);
    // The planes must have their full size, one entry per pixel, before the workers start to write
    // into them.
    if (wanted.aovs != 0) {
        image.aovs.allocate(wanted.aovs, image.colors.size());
    }
    const long long total = static_cast<long long>(image.cols) * image.rows;
    cancellableTiles tiles(image, frameTileSide(settings));
    // The mutex guards over, and the condition variable announces it. The worker holds references
    // to these locals, which is one more reason to join it before leaving the function.
    std::mutex mutex;
    std::condition_variable finished;
    bool over = false;
    std::exception_ptr failure;
    // The workers render on a thread of their own while this one, without the interpreter's lock, waits.
    std::thread worker([&] {
        // An exception that left the thread's function would end the program, so it is stored and
        // thrown again on the calling thread.
        try {
            renderTiles(*scene.list, settings, tiles, image, threadCount);
        } catch (...) {
            failure = std::current_exception();
        }
        // over is changed under the mutex, so the change cannot slip in between the waiting
        // thread's test and its sleep and be missed.
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
        finished.notify_all();
    });
    // Ends the render early: no new tiles are given out, and the join waits for those in work. The
    // interpreter's lock is released meanwhile so that other Python threads can run, and is held
    // again when this returns.
    const auto stop = [&] {
        tiles.cancel();
        py::gil_scoped_release release;
        worker.join();
    };
    // Below any real count, so the first pass reports even when it has 0 pixels to show.
    long long reported = -1;
    while (true) {
        bool done = false;
        {
            // Declared before the mutex's lock and so destroyed after it: the mutex is free again
            // before this thread waits for the interpreter, and the worker is not held up at it.
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            // Returns true as soon as over is set, or false after 50 ms without it, so signals and
            // progress are looked at about 20 times a second.
            done = finished.wait_for(lock, kPollInterval, [&] { return over; });
        }
        // Needs the interpreter's lock, which is back by now. A non-zero result means that a
        // signal handler raised, as Python's default one does for Ctrl-C; the render is stopped
        // before that exception goes on.
        if (PyErr_CheckSignals() != 0) {
            stop();
            throw py::error_already_set();
        }
        // Once the worker is through, the total is taken directly instead of the tiles' running
        // count.
        const long long now = done ? total : tiles.done();
        // An unchanged count is not reported again, so a slow tile does not cause repeated calls
        // with the same number.
        if (!progress.is_none() && now != reported) {
            reported = now;
            try {
                progress(now, total);
            } catch (...) {
                // An exception from the callback also abandons the render, and the worker is
                // joined before the exception goes on to the caller.
                stop();
                throw;
            }
        }
        if (done) {
            break;
        }
    }
    {
        // over is set shortly before the thread really ends, so the join is still needed, and only
        // after it may failure be read.
        py::gil_scoped_release release;
        worker.join();
    }
    if (failure) {
        // Thrown here with the interpreter's lock held, so that pybind11 can turn it into a Python
        // exception.
        std::rethrow_exception(failure);
    }

    py::dict result;
    if (wanted.colour) {
        // The colours carry an alpha value that the array leaves out, so they are first packed
        // into three floats per pixel.
        std::vector<float> rgb;
        rgb.reserve(3 * image.colors.size());
        for (const fcolor& c : image.colors) {
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
        result["colour"] = topRowFirst(image, rgb.data(), 3);
    }
    const aovPlanes& a = image.aovs;
    if ((a.wanted & kAovCoverage) != 0) {
        result["coverage"] = topRowFirst(image, a.coverage.data(), 0);
    }
    // Decided by the request and not by a.wanted, because kAovBody is also set when only
    // "body_coverage" was named.
    if (wanted.body) {
        result["body"] = topRowFirst(image, a.body.data(), 0);
    }
    // Asking for "body" brings its coverage along, while "body_coverage" comes alone.
    if (wanted.body || wanted.bodyCoverage) {
        result["body_coverage"] = topRowFirst(image, a.bodyCoverage.data(), 0);
    }
    if ((a.wanted & kAovDepth) != 0) {
        result["depth"] = topRowFirst(image, a.depth.data(), 0);
    }
    if ((a.wanted & kAovNormal) != 0) {
        result["normal"] = topRowFirst(image, a.normal.data(), 3);
    }
    if ((a.wanted & kAovAlbedo) != 0) {
        result["albedo"] = topRowFirst(image, a.albedo.data(), 3);
    }
    return result;
}

// An N x 3 array of the given kind, or a TypeError / ValueError naming the argument.
template <class T>
py::array_t<T> rowsOfThree(const py::object& value, const char* name, size_t rows, bool sized) {
    py::array_t<T, py::array::c_style | py::array::forcecast> a;
    try {
        // Converts lists and other number types to T and lays the rows out without gaps, which the
        // callers rely on when they index data() as one run of 3 * rows values. A failed
        // conversion leaves the array empty for the test below.
        a = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(value);
    } catch (const py::error_already_set&) {
        a = {};
    }
    if (!a) {
        throw py::type_error(std::string(name) + " must be an array of numbers");
    }
    // The row count is compared only when sized is set. Otherwise any N passes, 0 included.
    if (a.ndim() != 2 || a.shape(1) != 3 || (sized && static_cast<size_t>(a.shape(0)) != rows)) {
        throw py::value_error(std::string(name) + " must be an array of shape " +
                              (sized ? "(" + std::to_string(rows) + ", 3)" : "(N, 3)"));
    }
    return a;
}

// Builds a scene from plain arrays, one face per triangle row. All inputs are checked before a
// body made from them reaches the scene, and the messages name the vertex or triangle at fault by
// its index.
pyScene sceneFromArrays(const py::object& vertexObject, const py::object& triangleObject,
                        const py::object& albedoObject, const py::object& emissionObject, bool twoSided) {
    const py::array_t<double> vertices = rowsOfThree<double>(vertexObject, "vertices", 0, false);
    // The indices are read as doubles so that the test further down can see a fraction: converted
    // straight to integers, 1.5 would silently become 1.
    py::array_t<double> triangleValues = rowsOfThree<double>(triangleObject, "triangles", 0, false);
    const size_t n = static_cast<size_t>(triangleValues.shape(0));
    const auto perTriangle = [&](const py::object& o, const char* name) {
        std::vector<double> values(3 * n, 0);
        if (o.is_none()) {
            // None gives an empty optional, which stays distinct from an array of zeros: a missing
            // albedo means white, a zero one black.
            return std::optional<std::vector<double>>();
        }
        const py::array_t<double> a = rowsOfThree<double>(o, name, n, true);
        std::copy(a.data(), a.data() + 3 * n, values.begin());
        return std::optional<std::vector<double>>(values);
    };
    const auto albedo = perTriangle(albedoObject, "albedo");
    const auto emission = perTriangle(emissionObject, "emission");
    const size_t pointCount = static_cast<size_t>(vertices.shape(0));
    const double* v = vertices.data();
    for (size_t k = 0; k < 3 * pointCount; ++k) {
        if (!std::isfinite(v[k])) {
            // k counts single coordinates, so dividing by 3 gives the vertex: k = 7 is the y of
            // vertex 2.
            throw py::value_error("vertex " + std::to_string(k / 3) + " is not three finite numbers");
        }
    }
    std::vector<std::unique_ptr<body>> lights;
    std::vector<std::unique_ptr<body>> others;
    const double* t = triangleValues.data();
    for (size_t k = 0; k < n; ++k) {
        std::vector<vec3> corners;
        for (int c = 0; c < 3; ++c) {
            const double index = t[3 * k + static_cast<size_t>(c)];
            // Written as a negated range so that NaN, for which every comparison is false, is
            // refused as well. With 4 vertices, 0 to 3 pass, while -1, 4 and 1.5 do not. It has to
            // come before the conversion to size_t, which is undefined for a double out of range.
            if (!(index >= 0 && index < static_cast<double>(pointCount)) || index != std::floor(index)) {
                throw py::value_error("triangle " + std::to_string(k) + " names vertex " + numberText(index) +
                                      ": there are " + std::to_string(pointCount));
            }
            const size_t i = static_cast<size_t>(index);
            corners.push_back({v[3 * i], v[3 * i + 1], v[3 * i + 2]});
        }
        const double* e = emission ? &(*emission)[3 * k] : nullptr;
        // One non-zero component makes the triangle a light. Its colour is then the emission
        // alone, and its albedo row is not used.
        const bool light = e != nullptr && (e[0] != 0 || e[1] != 0 || e[2] != 0);
        std::shared_ptr<shader> s;
        if (light) {
            s = std::make_shared<flatColorShader>(
                fcolor{static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2]), 1});
        } else {
            const double* a = albedo ? &(*albedo)[3 * k] : nullptr;
            // Without an albedo array the surface is white.
            const fcolor base = a == nullptr ? fcolor{1, 1, 1, 1}
                                             : fcolor{static_cast<float>(a[0]), static_cast<float>(a[1]),
                                                      static_cast<float>(a[2]), 1};
            s = std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(base));
        }
        appendFaceTriangles(corners, s, light, lights, others);
    }
    if (lights.empty()) {
        throw py::value_error("the scene has no light: give some triangle a non-zero emission");
    }
    // Both vectors give up their bodies to the new list. makeTwoSided changes that list, so it has
    // to run before the list is wrapped as const.
    std::unique_ptr<bodyList> list = assembleScene(std::move(lights), std::move(others), false);
    if (twoSided) {
        makeTwoSided(*list);
    }
    // Not marked as built-in, so a render without an eye or target frames these triangles.
    return {std::shared_ptr<const bodyList>(std::move(list)), false, "arrays"};
}

// The scene's triangles as arrays, one body's triangles after another, in scene order.
py::dict sceneArrays(const pyScene& scene) {
    std::vector<double> points;
    std::vector<std::int64_t> triangles;
    std::vector<float> albedo;
    std::vector<float> emission;
    const bodyList& list = *scene.list;
    for (int b = 0; b < list.bodies.count; ++b) {
        const polyBody* poly = list.bodies.items[b]->asPolyBody();
        // A body that is not made of polygons is skipped, so the arrays may cover fewer bodies
        // than body_count says.
        if (poly == nullptr) {
            continue;
        }
        // Taken before this body's points are added, this is the shift from its own indices to the
        // joined array's: after a first body of 4 points, the second one's triangle (0, 1, 2)
        // becomes (4, 5, 6).
        const std::int64_t base = static_cast<std::int64_t>(points.size() / 3);
        for (const vec3& p : poly->points) {
            points.insert(points.end(), {p.x, p.y, p.z});
        }
        // Both start black, and stay so for a shader that is not recognised below, for instance a
        // diffuse one whose base is not a flat colour.
        fcolor a{0, 0, 0, 0};
        fcolor e{0, 0, 0, 0};
        const shader* s = poly->surfaceShader.get();
        // Reads back what sceneFromArrays sets up: a flat colour inside a diffuse shader is the
        // albedo, and a flat colour on its own is the emission.
        if (const auto* diffuse = dynamic_cast<const lambertianShader*>(s)) {
            if (const auto* flat = dynamic_cast<const flatColorShader*>(diffuse->base.get())) {
                a = flat->color;
            }
        } else if (const auto* flat = dynamic_cast<const flatColorShader*>(s)) {
            e = flat->color;
        }
        // The body's one colour is repeated for each of its triangles, which keeps albedo and
        // emission row for row in step with triangles.
        for (const indexTriple& t : poly->triangles) {
            triangles.insert(triangles.end(), {base + t.i0, base + t.i1, base + t.i2});
            albedo.insert(albedo.end(), {a.r, a.g, a.b});
            emission.insert(emission.end(), {e.r, e.g, e.b});
        }
    }
    const auto array = [](const auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        // Three values make a row, and an empty vector gives a 0 x 3 array. The element type
        // follows the vector's, so the indices stay int64 and the colours float.
        py::array_t<T> out({static_cast<py::ssize_t>(values.size() / 3), static_cast<py::ssize_t>(3)});
        std::copy(values.begin(), values.end(), out.mutable_data());
        return out;
    };
    py::dict d;
    d["vertices"] = array(points);
    d["triangles"] = array(triangles);
    d["albedo"] = array(albedo);
    d["emission"] = array(emission);
    return d;
}

} // namespace

PYBIND11_MODULE(penumbra, m) {
    m.doc() =
        "Exact renders of triangle scenes: polygon-precision visibility, anti-aliasing and soft shadows, "
        "with exact coverage, body, depth, normal and albedo outputs.";
    // Static because the translator below captures nothing and is called long after this
    // initialiser has returned.
    static py::exception<sceneError> sceneErrorType(m, "SceneError");
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) {
                // Only sceneError is caught here. Any other exception passes on out of the
                // translator, and pybind11 offers it to the next one.
                std::rethrow_exception(p);
            }
        } catch (const sceneError& e) {
            PyErr_SetString(sceneErrorType.ptr(), e.what());
        }
    });

    py::class_<pyScene>(m, "Scene", "A scene of triangles: the built-in one, a scene file, or arrays.")
        .def_static(
            "builtin",
            [](bool twoSided) {
                if (!twoSided) {
                    // The built-in scene's list lives as long as the program.
                    return pyScene{std::shared_ptr<const bodyList>(&sceneBodyList(), [](const bodyList*) {}),
                                   true, "builtin"};
                }
                // makeTwoSided changes the list it is given, so a separate copy of the scene is
                // built and the program's shared one stays one-sided. It still counts as built-in
                // and keeps that scene's camera start.
                std::unique_ptr<bodyList> list = buildScene();
                makeTwoSided(*list);
                return pyScene{std::shared_ptr<const bodyList>(std::move(list)), true, "builtin, two-sided"};
            },
            py::arg("two_sided") = false,
            "The built-in scene: a lamp and a sky over two pyramids on a floor. two_sided: every ordinary "
            "face "
            "is seen and lit from both sides (--two-sided).")
        .def_static(
            "load",
            [](const std::string& path, const std::string& up, bool lightRig, bool twoSided) {
                // The path and the up axis do not go through parsed(), so they are checked here,
                // in messages that name the command line's options.
                if (path.empty()) {
                    throw py::value_error("--scene needs a file name, not ''");
                }
                if (up != "y" && up != "z") {
                    throw py::value_error("--up must be y or z, not '" + up + "'");
                }
                sceneOptions options;
                options.up = up == "z" ? sceneUp::z : sceneUp::y;
                options.lightRig = lightRig;
                std::string error;
                std::unique_ptr<bodyList> list;
                {
                    // Reading a file can take a while, so other Python threads may run meanwhile.
                    // Nothing in this block may touch a Python object; path is already a C++
                    // string.
                    py::gil_scoped_release release;
                    list = loadSceneFile(path, options, error);
                }
                // A null list is the loader's sign of failure, and error then holds the text that
                // becomes the SceneError's message.
                if (list == nullptr) {
                    throw sceneError(error);
                }
                if (twoSided) {
                    makeTwoSided(*list);
                }
                return pyScene{std::shared_ptr<const bodyList>(std::move(list)), false, path};
            },
            py::arg("path"), py::arg("up") = "y", py::arg("light_rig") = false, py::arg("two_sided") = false,
            "Reads an OBJ, glTF, PLY, STL or OFF file as penumbra-render --scene does; SceneError names the "
            "file and line of what cannot be used.")
        .def_static("from_arrays", &sceneFromArrays, py::arg("vertices"), py::arg("triangles"),
                    py::arg("albedo") = py::none(), py::arg("emission") = py::none(),
                    py::arg("two_sided") = false,
                    "A scene of one-sided triangles, counter-clockwise fronts (two_sided: ordinary ones seen "
                    "from both sides): vertices N x 3, triangles M x 3 "
                    "indices, per-triangle RGB albedo (default white) and emission; a triangle with non-zero "
                    "emission is a light, and the scene needs one.")
        .def(
            "framing_camera",
            [](const pyScene& s, double fov, std::pair<int, int> size, int divisor, int footprint) {
                // The camera made here is dropped. The call is there for its exceptions, so that
                // framingView below gets only values that passed.
                makeCamera(std::nullopt, std::nullopt, fov, size, divisor, footprint); // checks the values
                const sceneView v =
                    framingView(*s.list, static_cast<float>(fov), static_cast<float>(size.first),
                                static_cast<float>(size.second));
                // There is no given eye to fall back on here, so a framing without a finite eye is
                // an error.
                if (!std::isfinite(v.eye.x) || !std::isfinite(v.eye.y) || !std::isfinite(v.eye.z)) {
                    throw py::value_error("cannot frame the scene at --fov " + numberText(fov) +
                                          ": the eye would be too far away");
                }
                // The framing becomes an explicit eye and target, so a render with this camera
                // uses these points instead of framing the scene again.
                return makeCamera(std::array<double, 3>{v.eye.x, v.eye.y, v.eye.z},
                                  std::array<double, 3>{v.target.x, v.target.y, v.target.z}, fov, size,
                                  divisor, footprint);
            },
            py::arg("fov") = kDefaultFov, py::arg("size") = std::make_pair(kDefaultWidth, kDefaultHeight),
            py::arg("divisor") = 4, py::arg("footprint") = 1,
            "The level camera that frames the scene, as penumbra-render places it without --eye and "
            "--target.")
        .def("arrays", &sceneArrays,
             "The scene's triangles: a dict of vertices, triangles, albedo, emission.")
        .def_property_readonly("body_count", [](const pyScene& s) { return s.list->bodies.count; })
        .def_property_readonly("light_count", [](const pyScene& s) { return s.list->lightCount; })
        .def_property_readonly("triangle_count", [](const pyScene& s) { return s.list->totalTriangles; })
        .def("__repr__", [](const pyScene& s) {
            return "<penumbra.Scene " + s.name + ": " + std::to_string(s.list->bodies.count) + " bodies, " +
                   std::to_string(s.list->lightCount) + " lights>";
        });

    // The constructor is makeCamera and the fields are read-only, so a camera held by Python keeps
    // the values that passed the parser's checks.
    py::class_<pyCamera>(m, "Camera",
                         "A level camera in penumbra-render's coordinates (z up): eye, target, field of view "
                         "across the width in degrees, window size (W, H), divisor 1, 4 or 16 (the image has "
                         "W/divisor x H/divisor pixels), footprint 1 or 5.")
        .def(py::init(&makeCamera), py::arg("eye") = py::none(), py::arg("target") = py::none(),
             py::arg("fov") = kDefaultFov, py::arg("size") = std::make_pair(kDefaultWidth, kDefaultHeight),
             py::arg("divisor") = 4, py::arg("footprint") = 1)
        .def_readonly("eye", &pyCamera::eye)
        .def_readonly("target", &pyCamera::target)
        .def_readonly("fov", &pyCamera::fov)
        .def_readonly("size", &pyCamera::size)
        .def_readonly("divisor", &pyCamera::divisor)
        .def_readonly("footprint", &pyCamera::footprint)
        .def_property_readonly("image_size",
                               [](const pyCamera& c) {
                                   // Whole-number division: a window of (1024, 768) with divisor 4
                                   // gives an image of (256, 192).
                                   return std::make_pair(c.size.first / c.divisor, c.size.second / c.divisor);
                               })
        .def("__repr__", [](const pyCamera& c) {
            // Writes a missing point as None, the value the constructor takes for it.
            const auto point = [](const std::optional<std::array<double, 3>>& p) {
                return p ? "(" + numberText((*p)[0]) + ", " + numberText((*p)[1]) + ", " +
                               numberText((*p)[2]) + ")"
                         : std::string("None");
            };
            return "penumbra.Camera(eye=" + point(c.eye) + ", target=" + point(c.target) +
                   ", fov=" + numberText(c.fov) + ", size=(" + std::to_string(c.size.first) + ", " +
                   std::to_string(c.size.second) + "), divisor=" + std::to_string(c.divisor) +
                   ", footprint=" + std::to_string(c.footprint) + ")";
        });

    m.def("render", &render, py::arg("scene"), py::arg("camera") = py::none(), py::arg("shading") = "point",
          py::arg("shading_tolerance") = py::none(), py::arg("bounces") = 0, py::arg("threads") = 0,
          py::arg("outputs") = py::make_tuple("colour"), py::arg("progress") = py::none(),
          "Renders the scene exactly and returns a dict of numpy arrays, top row first: 'colour' (H x W x 3 "
          "float32, penumbra-render's PFM values) and the outputs asked for: 'coverage', 'body' (int32, -1 "
          "for none) with 'body_coverage', 'depth' (NaN where nothing is seen), 'normal' and 'albedo' "
          "(H x W x 3). camera None: the built-in start, or the framing of a scene file. threads 0: all. "
          "progress(done, total) is called with pixels done; Ctrl-C stops the render.");
    // Filled from the renderer's own table, so a name added there appears in AOV_NAMES without a
    // change here.
    py::list names;
    for (const aovName& n : kAovNames) {
        names.append(n.name);
    }
    m.attr("AOV_NAMES") = names;
    m.attr("__version__") = penumbraVersion();
}
