/*
 * Turns a command line into the settings, output path and format of one render, and a finished
 * image into the bytes of a PPM or PFM file. parseRenderCommand first reads the arguments one by
 * one, then checks what depends on several of them together, and ends by testing the complete
 * camera. The encoders work purely in memory; checking the output folder and writing the file are
 * separate steps. Parsing and file failures come back as false with a message in error, and
 * nothing is printed here.
 */
#include "render/render_cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "physics/navigation.h"
#include "physics/replacing_file.h"
#include "physics/screenshot.h"

namespace {

// The usage text and the error messages spell these limits out as literals, so a change here has
// to be made there too.
constexpr int kMaxWindowSide = 16384;
constexpr int kMaxThreads = 4096;
constexpr float kMaxFov = 180;

// Where the world set-up puts the eye, and the orientation the navigation starts with.
constexpr fvec3 kStartPosition = {0.5f, -5.5f, 2.0f};
constexpr fvec3 kStartUp = {0, 0, 1};
// The camera looks along minus back, so this start faces +y, the default direction the usage text
// gives.
constexpr fvec3 kStartBack = {0, -1, 0};
constexpr fvec3 kWorldUp = {0, 0, 1};

// Tries this many temporary names before giving up on a folder full of stale ones.

const char kUsage[] =
    "Usage: penumbra-render -o FILE [options]\n"
    "Renders the built-in scene exactly, as the window program's first frame shows it, into FILE.\n"
    "\n"
    "  -o FILE         output image: FILE.ppm (binary P6, packed bytes) or FILE.pfm (linear colours)\n"
    "  --size WxH      window size in pixels, each side 1..16384 (default 1024x768)\n"
    "  --divisor N     window pixels per image pixel along each side: 1, 4 or 16 (default 4)\n"
    "  --footprint N   side of each pixel's window in image pixels: 1 or 5 (default 1)\n"
    "  --eye X,Y,Z     eye position, z up (default 0.5,-5.5,2)\n"
    "  --target X,Y,Z  point to look at, keeping the camera level (default: look along +y)\n"
    "  --fov DEG       field of view across the image width, in degrees, in (0, 180) (default 70)\n"
    "  --threads N     worker threads, 1..4096 (default: all hardware threads); the image is the same\n"
    "                  for every count\n"
    "  --help          print this text and exit\n"
    "\n"
    "The image has (W / divisor) x (H / divisor) pixels. Long options also take the form --name=value.\n";

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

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
        // Checked after every digit, so v is at most 10 * limit + 9 before it is refused; for a
        // limit of 16384 that is 163849, and a long run of digits cannot overflow the int.
        if (v > limit) {
            return false;
        }
    }
    if (v < 1) {
        return false;
    }
    value = v;
    return true;
}

bool parseSide(const std::string& text, int& value) {
    return parseCount(text, kMaxWindowSide, value);
}

bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    // Splitting at the first 'x' is enough: in 1024x768x2 the second part is 768x2, which
    // parseCount refuses at its 'x'. The height is parsed only if the width was good.
    return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

// A whole finite number, rounded once to single precision.
bool parseReal(const std::string& text, float& value) {
    // strtof skips leading white space by itself, so it has to be refused here for the text to be
    // nothing but a number.
    if (text.empty() || std::strchr(" \t\n\v\f\r", text[0]) != nullptr) {
        return false;
    }
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The end pointer catches text left over after the number, as in 70deg. The finite test
    // catches values too large for a float as well as the spellings inf and nan, which strtof
    // accepts.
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
    // Parsed into a local so that p keeps its old value unless all three parts are good. An empty
    // part, as in 1,,3, fails in parseReal.
    fvec3 q;
    if (!parseReal(text.substr(0, first), q.x) ||
        !parseReal(text.substr(first + 1, second - first - 1), q.y) ||
        !parseReal(text.substr(second + 1), q.z)) {
        return false;
    }
    p = q;
    return true;
}

// Scales v to unit length with the reciprocal of its length taken in double precision; false for a
// zero or non-finite length.
bool normalise(fvec3& v) {
    // The squares are summed in single precision, so very large components can overflow to
    // infinity and very small ones vanish to zero. Both are refused, and v is then left as it was.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0) || !std::isfinite(length)) {
        return false;
    }
    const double reciprocal = 1.0 / length;
    v = {static_cast<float>(v.x * reciprocal), static_cast<float>(v.y * reciprocal),
         static_cast<float>(v.z * reciprocal)};
    return true;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Appends the low byte first whatever the machine's own byte order, to match the negative scale in
// the PFM header: 1.0 has the bits 0x3F800000 and is stored as 00 00 80 3F. The memcpy reads the
// bits without breaking the aliasing rules.
void appendFloat(std::vector<std::uint8_t>& bytes, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bytes.push_back(static_cast<std::uint8_t>(bits));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 24));
}

} // namespace

// Sets only the camera's place and axes; the window, field of view and shading keep the defaults
// of frameSettings.
frameSettings startFrameSettings() {
    frameSettings settings;
    settings.position = kStartPosition;
    settings.back = kStartBack;
    settings.up = kStartUp;
    return settings;
}

const char* renderUsage() {
    return kUsage;
}

bool parseRenderCommand(int argc, const char* const* argv, renderCommand& command, std::string& error) {
    // Everything is gathered here and copied to command at the very end, so a failed parse leaves
    // the caller's command untouched.
    renderCommand result;
    bool haveOutput = false;
    bool haveEye = false;
    bool haveTarget = false;
    int width = 1024;
    int height = 768;
    int divisor = 4;
    int footprint = 1;
    float fov = result.settings.fov;
    // Keeps the field of view as the user typed it for the last error message; the initial text
    // has to match the default of settings.fov.
    std::string fovText = "70";
    fvec3 eye = kStartPosition;
    fvec3 target;

    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Help ends the parse at once and drops the options read so far, but an error in an
        // earlier argument is reported first. A --help standing where an option expects its value
        // is taken as that value.
        if (arg == "--help" || arg == "-h") {
            command = renderCommand{};
            command.help = true;
            return true;
        }
        std::string name = arg;
        std::string value;
        bool valueGiven = false;
        const size_t equals = arg.find('=');
        // Only long options are split, at their first '=': --size=640x480 becomes --size and
        // 640x480, while -o=x stays whole and is reported as unknown.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            valueGiven = true;
        }
        // The name is checked before a value is fetched, so an unknown option at the end of the
        // line is called unknown and not said to need a value.
        const bool known = name == "-o" || name == "--size" || name == "--divisor" || name == "--footprint" ||
                           name == "--eye" || name == "--target" || name == "--fov" || name == "--threads";
        if (!known) {
            error =
                (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument ") + quoted(arg);
            return false;
        }
        if (!valueGiven) {
            if (k + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is taken as it stands, even with a leading minus, so that --eye
            // -1,2,3 works. When an option is repeated, the last value wins.
            value = argv[++k];
        }

        if (name == "-o") {
            result.outputPath = value;
            haveOutput = true;
        } else if (name == "--size") {
            if (!parseSize(value, width, height)) {
                error = "--size must be WxH with W and H whole numbers in 1..16384, not " + quoted(value);
                return false;
            }
        } else if (name == "--divisor") {
            if (value == "1" || value == "4" || value == "16") {
                divisor = std::atoi(value.c_str());
            } else {
                error = "--divisor must be 1, 4 or 16, not " + quoted(value);
                return false;
            }
        } else if (name == "--footprint") {
            if (value == "1" || value == "5") {
                footprint = std::atoi(value.c_str());
            } else {
                error = "--footprint must be 1 or 5, not " + quoted(value);
                return false;
            }
        } else if (name == "--threads") {
            if (!parseCount(value, kMaxThreads, result.threads)) {
                error = "--threads must be a whole number in 1..4096, not " + quoted(value);
                return false;
            }
        } else if (name == "--fov") {
            if (!parseReal(value, fov) || !(fov > 0) || !(fov < kMaxFov)) {
                error = "--fov must be a number of degrees in (0, 180), not " + quoted(value);
                return false;
            }
            fovText = value;
        } else if (name == "--eye" || name == "--target") {
            fvec3& p = name == "--eye" ? eye : target;
            if (!parsePoint(value, p)) {
                error = name + " must be three finite numbers X,Y,Z, not " + quoted(value);
                return false;
            }
            (name == "--eye" ? haveEye : haveTarget) = true;
        }
    }

    if (!haveOutput) {
        error = "missing -o FILE";
        return false;
    }
    // The suffix alone chooses the format, and the comparison is case-sensitive: a name ending in
    // .PPM is refused.
    if (endsWith(result.outputPath, ".ppm")) {
        result.format = imageFormat::ppm;
    } else if (endsWith(result.outputPath, ".pfm")) {
        result.format = imageFormat::pfm;
    } else {
        error = "output file " + quoted(result.outputPath) + " must end in .ppm or .pfm";
        return false;
    }
    // Waits until all arguments are read because --size and --divisor may come in either order.
    // The division truncates as blankImage's does: 10 window pixels at divisor 16 give 0 image
    // pixels.
    if (width / divisor == 0 || height / divisor == 0) {
        error = "--size " + std::to_string(width) + "x" + std::to_string(height) + " at divisor " +
                std::to_string(divisor) + " gives an empty image";
        return false;
    }

    frameSettings& s = result.settings;
    s.windowWidth = static_cast<float>(width);
    s.windowHeight = static_cast<float>(height);
    s.fov = fov;
    // The settings hold no divisor, only these two flags, from which imageDivisor works it out
    // again; 4 is the case with both false.
    s.fullResolution = divisor == 1;
    s.lowResolution = divisor == 16;
    s.wideFootprint = footprint == 5;
    if (haveEye) {
        s.position = eye;
    }
    if (haveTarget) {
        // Without --eye, eye still holds kStartPosition, so --target alone is measured from there.
        if (eye.x == target.x && eye.y == target.y && eye.z == target.z) {
            error = "--target must differ from the eye";
            return false;
        }
        // Two finite coordinates can still differ by more than a float holds: 3e38 minus -3e38 is
        // infinite. Testing this before levelFrame gives the case its own message.
        if (!std::isfinite(eye.x - target.x) || !std::isfinite(eye.y - target.y) ||
            !std::isfinite(eye.z - target.z)) {
            error = "--target is too far from the eye";
            return false;
        }
        // levelFrame hands back all three axes, but the settings store only up and back.
        fvec3 right;
        if (!levelFrame(eye, target, right, s.up, s.back)) {
            error = "--target must not lie straight above or below the eye";
            return false;
        }
    }
    // Comes last because it needs the final window size, divisor, field of view, position and axes
    // together.
    if (!frameCameraIsFinite(s)) {
        error = "the camera cannot be built in floating point at --fov " + fovText +
                " (a field of view too small, or an eye too far from the origin)";
        return false;
    }
    command = result;
    return true;
}

// Builds the axes of a camera at eye that looks at target without roll. Right is the cross product
// of forward and the world's up, hence horizontal; it vanishes when the view is vertical, and the
// function returns false. From (0.5, -5.5, 2) to (0.5, 0, 2), back is (0, -1, 0), right (1, 0, 0)
// and up (0, 0, 1), the same orientation as the start. The outputs are written only on success.
bool levelFrame(const fvec3& eye, const fvec3& target, fvec3& right, fvec3& up, fvec3& back) {
    fvec3 b = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
    if (!normalise(b)) {
        return false;
    }
    const fvec3 forward = {-b.x, -b.y, -b.z};
    fvec3 r = cross(forward, kWorldUp);
    if (!normalise(r)) {
        return false;
    }
    // Re-orthonormalise with up as the anchor, exactly as the navigation does after every change.
    navFrame frame;
    frame.right = r;
    // The order matters: back cross right points up, right cross back would turn the camera upside
    // down.
    frame.up = cross(b, r);
    frame.back = b;
    frame.orthonormalize();
    right = frame.right;
    up = frame.up;
    back = frame.back;
    return true;
}

std::vector<std::uint8_t> ppmBytes(const renderedImage& image) {
    // The red, green and blue of every pixel, bottom row first, as a screenshot reads the window.
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(image.cols) * image.rows * 3);
    // Steps by four bytes and copies three, leaving out each pixel's fourth byte, which PPM has no
    // place for.
    for (size_t k = 0; k < image.rgba.size(); k += 4) {
        rgb.insert(rgb.end(), &image.rgba[k], &image.rgba[k] + 3);
    }
    return ppmBytes(image.cols, image.rows, rgb.data());
}
std::vector<std::uint8_t> pfmBytes(const renderedImage& image) {
    // A negative scale marks little-endian samples.
    const std::string header =
        "PF\n" + std::to_string(image.cols) + " " + std::to_string(image.rows) + "\n-1.0\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    // Three floats of four bytes make 12 bytes per pixel: a 256 x 192 image takes 589824 bytes
    // after a header of 16.
    bytes.reserve(bytes.size() + static_cast<size_t>(image.cols) * image.rows * 12);
    // PFM stores its rows from bottom to top, which is the image's own order, so no row is
    // flipped.
    for (int i = 0; i < image.rows; ++i) {
        for (int j = 0; j < image.cols; ++j) {
            const fcolor& c = image.colors[static_cast<size_t>(i) * image.cols + j];
            appendFloat(bytes, c.r);
            appendFloat(bytes, c.g);
            appendFloat(bytes, c.b);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> imageFileBytes(const renderedImage& image, imageFormat format) {
    return format == imageFormat::pfm ? pfmBytes(image) : ppmBytes(image);
}

bool outputFolderWritable(const std::string& path, std::string& error) {
    const size_t slash = path.rfind('/');
    // A bare file name belongs to the current folder, and a file directly under the root needs its
    // own case because the text before its slash is empty: out.ppm gives ".", /out.ppm gives "/"
    // and a/out.ppm gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Creating a file in a folder takes both write and search permission on it. The answer holds
    // only for this moment, so writeFileReplacing still has to report failures of its own.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write " + quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Hands all the bytes to replacingFile in one commit and turns its error number into a message
// that names the path.
bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    replacingFile file(path);
    if (!file.commit(bytes)) {
        error = "cannot write " + quoted(path) + ": " + std::strerror(file.error());
        return false;
    }
    return true;
}
