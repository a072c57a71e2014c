/*
 * Turns the program's arguments into a renderCommand, or into one error message. CLI11 first
 * stores the option values as text in rawOptions, while checks built on the parse functions here
 * refuse malformed ones and record the first complaint in firstProblem. parseRenderCommand then
 * converts the accepted text with the same parse functions and applies the rules that span several
 * options, such as window against image size. The result is built in a local and handed over at
 * the end, so a refused command line leaves the caller's command as it was.
 */
#include "apps/headless/render_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "apps/framing.h"
#include "apps/version.h"
#include "bodies/shown_text.h"
#include "render/aov.h"

namespace {

// The help and the messages in makeApp spell these limits out as text, so a change here needs the
// same change there.
constexpr int kMaxWindowSide = 16384;
constexpr int kMaxThreads = 4096;
// Exclusive, unlike the limits above: parseFov refuses 180 itself.
constexpr float kMaxFov = 180;
// Each bounce multiplies the cost of a diffuse piece by the pieces its light view sees.
constexpr int kMaxBounces = 4;

const char kDescription[] =
    "Renders a scene exactly, by default the built-in one as the window program's first frame shows it, "
    "into FILE.";
const char kFooter[] =
    "The image has (W / divisor) x (H / divisor) pixels. Long options also take the form --name=value.\n"
    "--image-size WxH gives the image's own size instead: the window is then the image times the divisor\n"
    "(1 unless --divisor is given). Given with --size, both must name the same image: at --divisor, or\n"
    "without it at one of the divisors 1, 4 and 16.\n"
    "With --scene and without --eye and --target the camera frames the whole scene; a missing --eye or\n"
    "--target comes from that framing. --up z reads a z-up file (as converted from STL or PLY): its\n"
    "points are then the navigation's, so --eye and --target are in the file's own coordinates.\n"
    "Started by mpirun, the processes share each image's tiles (or, with --cameras, the images) and the\n"
    "first writes the files, the same bytes as one process writes.\n"
    "On a terminal (under mpirun, mpirun's) standard error shows the progress and each file written.";

// Decimal digits only, value in 1..limit.
bool parseCount(const std::string& text, int limit, int& value) {
    if (text.empty()) {
        return false;
    }
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v at or below limit before the next multiplication, so a
        // long run of digits cannot overflow: with limit 16384, "99999999999" stops at 99999.
        if (v > limit) {
            return false;
        }
    }
    // Catches "0" and "000". Leading zeros before another digit are accepted, so "007" is 7.
    if (v < 1) {
        return false;
    }
    value = v;
    return true;
}

bool parseSide(const std::string& text, int& value) {
    return parseCount(text, kMaxWindowSide, value);
}

bool parseThreads(const std::string& text, int& threads) {
    return parseCount(text, kMaxThreads, threads);
}

bool parseSize(const std::string& text, int& width, int& height) {
    // Splits at the first x. In "10x20x30" the second part is "20x30", which parseCount refuses at
    // its x. On failure width may already have been written, so callers use the sides only after
    // success.
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

bool parseShadingTolerance(const std::string& text, float& levels) {
    return parseReal(text, levels) && levels > 0;
}

bool parseBounces(const std::string& text, int& bounces) {
    // parseCount starts at 1, so zero is taken here, and only in the form "0": "00" is refused.
    if (text == "0") {
        bounces = 0;
        return true;
    }
    return parseCount(text, kMaxBounces, bounces);
}

bool parseFov(const std::string& text, float& fov) {
    // parseReal has already refused infinities and NaN, so two comparisons are enough to keep the
    // angle strictly between 0 and 180.
    return parseReal(text, fov) && fov > 0 && fov < kMaxFov;
}

bool parseExposure(const std::string& text, double& exposure) {
    // Read as a float and widened afterwards, so the exposure has float precision although it is
    // stored as a double. Both ends of the range are accepted.
    float ev = 0;
    if (!parseReal(text, ev) || std::fabs(ev) > kMaxExposure) {
        return false;
    }
    exposure = ev;
    return true;
}

std::string inQuotes(const std::string& text) {
    return "'" + shownText(text) + "'";
}

// The first rule broken, in the order the checks ran, with its whole message.
struct firstProblem {
    // Empty as long as no check has failed. Each check writes it only when it is empty, which
    // keeps the first complaint.
    std::string message;
};

// A check that records "NAME RULE, not 'VALUE'" on failure; CLI11 reports only that the option failed.
CLI::Validator check(firstProblem& problem, const std::string& name, bool (*accepts)(const std::string&),
                     const std::string& rule) {
    // The closure keeps a reference to problem, which therefore has to outlive the app; the name
    // and the rule are copied. accepts is a plain function pointer, so the lambdas passed for it
    // in makeApp cannot capture anything.
    return CLI::Validator(
        [&problem, name, accepts, rule](std::string& value) {
            // To CLI11 an empty string means the value passed, and any other text makes it throw a
            // ValidationError.
            if (accepts(value)) {
                return std::string();
            }
            if (problem.message.empty()) {
                problem.message = name + " " + rule + ", not " + inQuotes(value);
            }
            // This text ends up in CLI11's exception; parseRenderCommand prefers the fuller
            // problem.message.
            return rule;
        },
        "");
}

// The option values as given, before they are turned into a frame.
struct rawOptions {
    // CLI11 leaves a field alone when its option is not given, so the initial values here are the
    // defaults. They go through the same conversions as given values but not through the checks,
    // so a new default must itself be well formed.
    std::string output;
    std::string scene;
    std::string up = "y";
    bool lightRig = false;
    std::string size = "1024x768";
    std::string imageSize; // empty: the image follows --size and --divisor
    std::string divisor = "4";
    std::string footprint = "1";
    // Whether --eye or --target was given is asked of the app, not read from these strings.
    std::string eye;
    std::string target;
    std::string fov = "70";
    std::string threads; // empty: all hardware threads
    std::string shading = "point";
    std::string shadingTolerance; // empty: the default
    std::string bounces = "0";
    std::string cameras;
    std::string exposure; // empty: none given
    std::string tone = "linear";
    bool autoExposure = false;
    bool printCamera = false;
    bool twoSided = false;
    std::string aov; // empty: colour only
};

// A comma-separated list of the auxiliary outputs' names, each at most once.
bool parseAovList(const std::string& text, unsigned& flags) {
    // Gathers the flags found so far, which also shows up a repeated name: in "depth,depth" the
    // second flag is already set and the list is refused.
    unsigned seen = 0;
    size_t start = 0;
    while (true) {
        // For "depth,normal" the first comma is at 5, giving "depth"; start moves to 6, no further
        // comma is found, and the rest, "normal", is the last name.
        const size_t comma = text.find(',', start);
        const std::string name =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const unsigned flag = aovFlagOf(name);
        if (flag == 0 || (seen & flag) != 0) {
            return false;
        }
        seen |= flag;
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // Written only once the whole list has been accepted, so a refused list leaves the caller's
    // flags unchanged.
    flags = seen;
    return true;
}

// Like the valid functions below, fits a parser to the signature that check takes and drops the
// parsed value. Check and later conversion thus share one parser and cannot disagree about what is
// accepted.
bool validAovList(const std::string& v) {
    unsigned flags = 0;
    return parseAovList(v, flags);
}

bool validOutput(const std::string& v) {
    imageFormat f;
    return imageFormatOf(v, f);
}

bool validSize(const std::string& v) {
    int w, h;
    return parseSize(v, w, h);
}

bool validPoint(const std::string& v) {
    fvec3 p;
    return parsePoint(v, p);
}

bool validThreads(const std::string& v) {
    int n;
    return parseThreads(v, n);
}

bool validShadingTolerance(const std::string& v) {
    float levels;
    return parseShadingTolerance(v, levels);
}

bool validBounces(const std::string& v) {
    int n;
    return parseBounces(v, n);
}

bool validFov(const std::string& v) {
    float f;
    return parseFov(v, f);
}

bool validExposure(const std::string& v) {
    double ev;
    return parseExposure(v, ev);
}

// Binds the options to the fields of o and the checks to problem by reference, so both must stay
// in place for as long as the app is used. The repeat policy has to be set before the options are
// added, because CLI11 gives each option the defaults in force when it is created.
std::unique_ptr<CLI::App> makeApp(rawOptions& o, firstProblem& problem) {
    auto app = std::make_unique<CLI::App>(kDescription, "penumbra-render");
    app->footer(kFooter);
    // Leftover words are reported as the first of them, below.
    app->allow_extras();
    // A repeated option takes its last value.
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Has a validator of its own instead of check, because it tells two mistakes apart, each with
    // its own message.
    app->add_option("-o", o.output,
                    "output image, by extension: .ppm (binary P6, packed bytes), .png (8-bit RGB, the same "
                    "bytes), .pfm or .exr (linear 32-bit float colours)")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [&problem](std::string& v) {
                // CLI11 hands "-o=x" over as the value "=x"; a short option takes no "=".
                if (!v.empty() && v[0] == '=') {
                    if (problem.message.empty()) {
                        // Puts the word back together as typed: for "-o=x.png" the value is
                        // "=x.png" and the message names '-o=x.png'.
                        problem.message = "unknown option " + inQuotes("-o" + v);
                    }
                    return std::string("unknown option");
                }
                if (!validOutput(v)) {
                    if (problem.message.empty()) {
                        problem.message =
                            "output file " + inQuotes(v) + " must end in .ppm, .pfm, .png or .exr";
                    }
                    return std::string("unknown extension");
                }
                return std::string();
            },
            ""));
    app->add_option(
           "--scene", o.scene,
           "scene file: a Wavefront OBJ with its MTL materials, glTF 2.0 (.gltf, .glb), PLY, STL or OFF "
           "(default: built-in)")
        ->type_name("FILE");
    // The default is also "y", so parseRenderCommand asks the app whether --up was given when it
    // refuses the option without a scene file.
    app->add_option("--up", o.up, "the scene file's up axis: y (default) or z")
        ->type_name("AXIS")
        ->check(check(
            problem, "--up", [](const std::string& v) { return v == "y" || v == "z"; }, "must be y or z"));
    app->add_flag("--light-rig", o.lightRig,
                  "light the scene file with the built-in scene's lamp and sky, placed and scaled over it "
                  "(for files without lights: PLY, STL, OFF)");
    app->add_option("--size", o.size, "window size in pixels, each side 1..16384 (default 1024x768)")
        ->type_name("WxH")
        ->check(check(problem, "--size", validSize, "must be WxH with W and H whole numbers in 1..16384"));
    app->add_option("--image-size", o.imageSize,
                    "the image's size in pixels, each side 1..16384, instead of --size: the window is the "
                    "image times the divisor (1 unless --divisor is given)")
        ->type_name("WxH")
        ->check(
            check(problem, "--image-size", validSize, "must be WxH with W and H whole numbers in 1..16384"));
    // Only these three spellings pass, which is why parseRenderCommand can convert the text with a
    // plain atoi.
    app->add_option("--divisor", o.divisor,
                    "window pixels per image pixel along each side: 1, 4 or 16 (default 4)")
        ->type_name("N")
        ->check(check(
            problem, "--divisor", [](const std::string& v) { return v == "1" || v == "4" || v == "16"; },
            "must be 1, 4 or 16"));
    app->add_option("--footprint", o.footprint,
                    "side of each pixel's window in image pixels: 1 or 5 (default 1)")
        ->type_name("N")
        ->check(check(
            problem, "--footprint", [](const std::string& v) { return v == "1" || v == "5"; },
            "must be 1 or 5"));
    app->add_option("--eye", o.eye, "eye position, z up (default 0.5,-5.5,2)")
        ->type_name("X,Y,Z")
        ->check(check(problem, "--eye", validPoint, "must be three finite numbers X,Y,Z"));
    app->add_option("--target", o.target,
                    "point to look at, keeping the camera level (default: look along +y)")
        ->type_name("X,Y,Z")
        ->check(check(problem, "--target", validPoint, "must be three finite numbers X,Y,Z"));
    app->add_option("--fov", o.fov,
                    "field of view across the image width, in degrees, in (0, 180) (default 70)")
        ->type_name("DEG")
        ->check(check(problem, "--fov", validFov, "must be a number of degrees in (0, 180)"));
    app->add_option(
           "--threads", o.threads,
           "worker threads, 1..4096 (default: all hardware threads); the image is the same for every "
           "count")
        ->type_name("N")
        ->check(check(problem, "--threads", validThreads, "must be a whole number in 1..4096"));
    app->add_option("--shading", o.shading,
                    "point: each diffuse piece is lit at one point (default); converged: by the integral of "
                    "its light over the piece")
        ->type_name("MODE")
        ->check(check(
            problem, "--shading", [](const std::string& v) { return v == "point" || v == "converged"; },
            "must be point or converged"));
    app->add_option("--shading-tolerance", o.shadingTolerance,
                    "converged shading's largest error of a piece, in output levels (default 0.1)")
        ->type_name("LEVELS")
        ->check(check(problem, "--shading-tolerance", validShadingTolerance,
                      "must be a positive number of levels"));
    app->add_option("--bounces", o.bounces, "diffuse interreflections, 0..4 (default 0: direct light only)")
        ->type_name("N")
        ->check(check(problem, "--bounces", validBounces, "must be a whole number in 0..4"));
    // Has no check here; an empty file name is refused after parsing, together with that of
    // --scene.
    app->add_option(
           "--cameras", o.cameras,
           "render one image per view of FILE, a line \"X,Y,Z X,Y,Z [FOV]\" each (eye, target, field "
           "of view; '#' comments), into names numbered from -o: a %d or %0Nd in it, else four "
           "digits before the extension (out.ppm: out0000.ppm, out0001.ppm, ...)")
        ->type_name("FILE");
    app->add_option("--exposure", o.exposure,
                    "multiply the colours by 2^EV before packing, in [-64, 64] (default 0); also scales the "
                    ".pfm and .exr colours, which are otherwise left as rendered")
        ->type_name("EV")
        ->check(check(problem, "--exposure", validExposure, "must be a number of stops in [-64, 64]"));
    app->add_option("--tone", o.tone,
                    "how .ppm and .png bytes are packed: linear (value * 255.9 truncated, default) or srgb "
                    "(the sRGB curve, rounded; PNGs get an sRGB chunk)")
        ->type_name("CURVE")
        ->check(check(
            problem, "--tone", [](const std::string& v) { return v == "linear" || v == "srgb"; },
            "must be linear or srgb"));
    app->add_flag("--auto-exposure", o.autoExposure,
                  "choose the exposure that maps the 99th percentile of the diffuse pixels' luminance to 0.9 "
                  "(pixels wholly on ordinary faces, no light or background in them) and print it");
    app->add_flag("--two-sided", o.twoSided,
                  "see and light every ordinary face from both sides, not only where its corners run "
                  "counter-clockwise");
    // Lifts the demand for -o, which is why -o is not marked as required to CLI11 but tested after
    // parsing.
    app->add_flag("--print-camera", o.printCamera,
                  "print the camera as --eye X,Y,Z --target X,Y,Z --fov DEG (the framing of a --scene "
                  "without them) and exit without rendering; -o is not needed");
    app->add_option("--aov", o.aov,
                    "exact outputs besides the colour, comma-separated: coverage, body (the body covering "
                    "most, and its coverage), depth, normal, albedo; layers of the .exr, else FILE's name "
                    "with .NAME.aov.pfm")
        ->type_name("LIST")
        ->check(check(problem, "--aov", validAovList,
                      "must be a comma-separated list of coverage, body, depth, normal, albedo"));
    // This flag and the version flag make parse throw, CallForHelp and CallForVersion, which
    // parseRenderCommand catches as successful outcomes.
    app->set_help_flag("-h,--help", "print this text and exit");
    app->set_version_flag("--version", penumbraVersion(), "print the version and exit");
    return app;
}

// A long option given as "--name=" with nothing after the sign takes the empty value, as "--name ''" does;
// CLI11 would report it as missing.
std::vector<std::string> emptyValuesSplit(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program's name, which this form of CLI11's parse does not expect.
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Matches when the first "=" is also the last character: "--eye=" becomes "--eye" and an
        // empty word, while "--scene=a=" stays whole because its first "=" comes earlier. The
        // length test leaves "--=" alone, as it has no name.
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
            arg.find('=') == arg.size() - 1) {
            args.push_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.push_back(arg);
        }
    }
    return args;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The window and divisor that give the image named by --image-size: the window is the image times the
// divisor (--divisor, else 1). Beside --size the two must name the same image, at --divisor or, without
// it, at the first of the divisors that makes --size's image this one.
bool windowForImage(const std::string& imageSize, bool haveSize, bool haveDivisor, int& width, int& height,
                    int& divisor, std::string& error) {
    // On entry width, height and divisor hold the values of --size and --divisor or their
    // defaults; on success they hold the window to render. The text has passed validSize, so the
    // result of parseSize is not tested.
    int cols = 0;
    int rows = 0;
    parseSize(imageSize, cols, rows);
    const std::string image = "--image-size " + sizeText(cols, rows);
    if (haveSize) {
        // Without --divisor the candidates are tried from the smallest up, and the first match
        // wins.
        const std::vector<int> divisors =
            haveDivisor ? std::vector<int>{divisor} : std::vector<int>{1, 4, 16};
        for (int d : divisors) {
            // The division truncates, as it does for the final image. For 1024x768 and an image of
            // 256x192, divisor 1 gives 1024x768 and fails, then 4 gives 256x192 and is taken. A
            // window of 1026x770 matches the same image at 4; the window itself is kept as given.
            if (width / d == cols && height / d == rows) {
                divisor = d;
                return true;
            }
        }
        const std::string size = "--size " + sizeText(width, height);
        // With a divisor given, the message also names the image that --size would make, so that
        // the two can be compared.
        error = haveDivisor ? image + " disagrees with " + size + " at divisor " + std::to_string(divisor) +
                                  ", a " + sizeText(width / divisor, height / divisor) + " image"
                            : image + " disagrees with " + size + " at every divisor (1, 4, 16)";
        return false;
    }
    // divisor arrives holding the option's default of 4, which applies to --size and not to an
    // image size given alone.
    if (!haveDivisor) {
        divisor = 1;
    }
    // Compares against the divided limit, so the window is known to fit before it is computed: at
    // divisor 4 a side of 4096 passes and gives 16384, while 4097 is refused.
    if (cols > kMaxWindowSide / divisor || rows > kMaxWindowSide / divisor) {
        error = image + " at divisor " + std::to_string(divisor) + " needs a window side over " +
                std::to_string(kMaxWindowSide) + " pixels";
        return false;
    }
    width = cols * divisor;
    height = rows * divisor;
    return true;
}

} // namespace

bool parseReal(const std::string& text, float& value) {
    // strtof skips leading white space by itself, so " 1" has to be refused here. The empty text
    // is refused first, before its first character is looked at.
    if (text.empty() || std::strchr(" \t\n\v\f\r", text[0]) != nullptr) {
        return false;
    }
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The number must use up the whole text, which refuses "1.5x". The finite test refuses "inf"
    // and "nan", and also "1e99", which overflows a float to infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

bool parsePoint(const std::string& text, fvec3& p) {
    const size_t first = text.find(',');
    if (first == std::string::npos) {
        return false;
    }
    const size_t second = text.find(',', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    // Collected in a local, so that p is unchanged when a later coordinate turns out to be bad.
    fvec3 q;
    // In "0.5,-5.5,2" the commas are at 3 and 8, so the middle part starts at 4 and is 8 - 3 - 1 =
    // 4 characters long. With four numbers the last part still holds a comma, and parseReal
    // refuses it.
    if (!parseReal(text.substr(0, first), q.x) ||
        !parseReal(text.substr(first + 1, second - first - 1), q.y) ||
        !parseReal(text.substr(second + 1), q.z)) {
        return false;
    }
    p = q;
    return true;
}

std::string renderUsage() {
    // The options and the problem serve only to build the app: the help comes from the same
    // definitions that parse the command line, so the two stay in step.
    rawOptions options;
    firstProblem problem;
    return makeApp(options, problem)->help();
}

// Returns false with a message in error, leaving command untouched, or true with command filled
// in. Help and version count as success and carry little more than their flag, so the caller has
// to look at those two before using the rest.
bool parseRenderCommand(int argc, const char* const* argv, renderCommand& command, std::string& error) {
    rawOptions o;
    firstProblem problem;
    const std::unique_ptr<CLI::App> app = makeApp(o, problem);
    std::vector<std::string> args = emptyValuesSplit(argc, argv);
    // CLI11 takes the arguments last first.
    std::reverse(args.begin(), args.end());
    try {
        // The handlers below run from the specific to the general: CLI11 derives the others from
        // ParseError, so that one has to come last or it would take their cases.
        app->parse(args);
    } catch (const CLI::CallForHelp&) {
        // Starts from a fresh command, so nothing else given beside --help shows in the result.
        // The later rules, such as the need for -o, are not applied.
        command = renderCommand{};
        command.help = true;
        return true;
    } catch (const CLI::CallForVersion&) {
        command = renderCommand{};
        command.version = true;
        return true;
    } catch (const CLI::ValidationError& e) {
        // Falls back on CLI11's own text when the refusal did not come from one of the checks that
        // record a message.
        error = problem.message.empty() ? e.what() : problem.message;
        return false;
    } catch (const CLI::ArgumentMismatch& e) {
        // "NAME: 1 required TYPE missing"
        const std::string what = e.what();
        // Keeps the part before the colon: "--eye: 1 required X,Y,Z missing" becomes "option --eye
        // needs a value".
        error = "option " + what.substr(0, what.find(':')) + " needs a value";
        return false;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    const std::vector<std::string> extras = app->remaining();
    if (!extras.empty()) {
        const std::string& first = extras.front();
        // A lone "-" counts as an argument, not as an option, hence the length test.
        error = (first.size() > 1 && first[0] == '-' ? "unknown option " : "unexpected argument ") +
                inQuotes(first);
        return false;
    }
    // An unknown option is the likelier mistake (--output for -o): it is named first, above.
    if (o.output.empty() && !o.printCamera) {
        error = "missing -o FILE";
        return false;
    }

    // An empty name would read as no option at all: the built-in scene, or a single image.
    const std::pair<const char*, const std::string*> files[] = {{"--scene", &o.scene},
                                                                {"--cameras", &o.cameras}};
    for (const auto& [name, value] : files) {
        // The app tells whether the option was given, the string whether its value is empty; only
        // both together are an error. "--scene=" also gets here, as emptyValuesSplit has turned it
        // into an empty value.
        if (!app->get_option(name)->empty() && value->empty()) {
            error = std::string(name) + " needs a file name, not ''";
            return false;
        }
    }

    // Filled step by step, and copied to command only after the last rule has passed.
    renderCommand result;
    result.outputPath = o.output;
    imageFormatOf(o.output, result.format);
    result.scenePath = o.scene;
    // Asks whether the option was given, since a given "y" looks the same as the default.
    if (!app->get_option("--up")->empty() && result.scenePath.empty()) {
        error = "--up applies to a --scene file";
        return false;
    }
    if (o.lightRig && result.scenePath.empty()) {
        error = "--light-rig applies to a --scene file";
        return false;
    }
    result.loading.up = o.up == "z" ? sceneUp::z : sceneUp::y;
    result.loading.lightRig = o.lightRig;
    int width = 0;
    int height = 0;
    // Cannot fail here: the text is either the default or has passed validSize.
    parseSize(o.size, width, height);
    int divisor = std::atoi(o.divisor.c_str());
    // Runs after --size and --divisor are converted, because it reads and may replace all three
    // numbers. The two flags tell it which were really given, as the defaults look like ordinary
    // values.
    if (!o.imageSize.empty() &&
        !windowForImage(o.imageSize, !app->get_option("--size")->empty(),
                        !app->get_option("--divisor")->empty(), width, height, divisor, error)) {
        return false;
    }
    // A window side smaller than the divisor truncates to no pixels: --size 3x100 at divisor 4
    // would be 0 x 25. An image from --image-size has sides of at least 1 and passes.
    if (width / divisor == 0 || height / divisor == 0) {
        error = "--size " + std::to_string(width) + "x" + std::to_string(height) + " at divisor " +
                std::to_string(divisor) + " gives an empty image";
        return false;
    }
    frameSettings& s = result.settings;
    s.windowWidth = static_cast<float>(width);
    s.windowHeight = static_cast<float>(height);
    parseFov(o.fov, s.fov);
    // Two flags carry the three divisors: with both false the divisor is 4.
    s.fullResolution = divisor == 1;
    s.lowResolution = divisor == 16;
    s.wideFootprint = o.footprint == "5";
    // Without the option, result.threads keeps its initial value; the same holds for the shading
    // tolerance below.
    if (!o.threads.empty()) {
        parseThreads(o.threads, result.threads);
    }
    s.convergedShading = o.shading == "converged";
    if (!o.shadingTolerance.empty()) {
        float levels = 0;
        parseShadingTolerance(o.shadingTolerance, levels);
        s.shadingTolerance = levels;
    }
    parseBounces(o.bounces, s.bounces);
    result.camerasPath = o.cameras;
    if (!o.aov.empty()) {
        parseAovList(o.aov, result.aovs);
        // Tested here because both options are acceptable by themselves, and a check sees just the
        // value of its own option.
        if (!result.camerasPath.empty()) {
            error = "--aov renders one image: it does not apply with --cameras";
            return false;
        }
    }
    result.haveEye = !app->get_option("--eye")->empty();
    result.haveTarget = !app->get_option("--target")->empty();
    // Starts from the settings' own position, so that a --target without --eye still has a point
    // to look from.
    result.eye = s.position;
    // Has to come before the target is handled, because aimCamera takes the eye as well.
    if (result.haveEye) {
        parsePoint(o.eye, result.eye);
        s.position = result.eye;
    }
    if (result.haveTarget) {
        parsePoint(o.target, result.target);
        // The built-in scene's camera is complete now; a scene file's waits for its framing.
        if (result.scenePath.empty() && !aimCamera(result.eye, result.target, s, error)) {
            return false;
        }
    }
    if (!o.exposure.empty()) {
        parseExposure(o.exposure, result.tone.exposure);
        // Kept apart from the value, because --exposure 0 is a choice that the number alone would
        // not show.
        result.haveExposure = true;
    }
    result.tone.srgb = o.tone == "srgb";
    result.autoExposure = o.autoExposure;
    result.printCamera = o.printCamera;
    result.twoSided = o.twoSided;
    // One option fixes the exposure and the other computes it from the image, so neither could
    // give way without ignoring the user.
    if (result.autoExposure && result.haveExposure) {
        error = "--exposure and --auto-exposure do not go together";
        return false;
    }
    if (!result.camerasPath.empty() && result.autoExposure) {
        error = "--auto-exposure picks one image's exposure: with --cameras give --exposure";
        return false;
    }
    if (!result.camerasPath.empty() && result.printCamera) {
        error = "--print-camera prints one view's camera, not those of --cameras";
        return false;
    }
    // The angle is passed on as typed beside the converted number, and cameraBuildable is given
    // both.
    result.fovText = o.fov;
    // Comes after the size, the angle and the position are all in the settings it examines. A
    // scene file's camera is not settled yet, so it is not tested here.
    if (result.scenePath.empty() && !cameraBuildable(result.settings, result.fovText, error)) {
        return false;
    }
    command = result;
    return true;
}
