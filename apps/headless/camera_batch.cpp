/*
 * Reads camera views from text, checks them, and works out the image files and folders they need.
 * readCameraFile passes the text to parseCameraList, and each resulting view goes through
 * viewSettings to become frame settings. checkFramePattern and frameFileName both rely on
 * patternAt, so a name is checked and filled in by the same rules. The check must come first,
 * because frameFileName treats a malformed pattern like a name without one. On failure the
 * caller's views or settings keep their old value and only error changes.
 */
#include "apps/headless/camera_batch.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "apps/framing.h"
#include "apps/headless/render_command.h"
#include "bodies/obj_text.h"
#include "bodies/shown_text.h"

namespace {

// A batch larger than this is refused: its frame numbers would not fit the names.
constexpr int kMaxViews = 1000000;
// Frame numbers without a pattern in the name take this many digits, zero-padded.
constexpr int kDefaultFrameDigits = 4;
// Exclusive bound: the view's half-angle must stay below 90 degrees, where its tangent has no
// finite value.
constexpr float kMaxFov = 180;

// The carriage return counts as a blank because lines are split at '\n' alone; without it, the
// last field of a line ending in CRLF would carry a stray '\r'.
const char kBlanks[] = " \t\r\v\f";

// Longest piece of a bad field that a message quotes.
constexpr size_t kShownFieldLength = 64;

// A name or field in quotes, fit for a one-line message.
std::string quoted(const std::string& text, size_t limit = kShowAll) {
    return "'" + shownText(text, limit) + "'";
}

// The blank-separated fields of one line, comment removed.
std::vector<std::string> fieldsOf(std::string line) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) {
        line.erase(hash);
    }
    std::vector<std::string> fields;
    size_t k = line.find_first_not_of(kBlanks);
    while (k != std::string::npos) {
        const size_t end = line.find_first_of(kBlanks, k);
        fields.push_back(line.substr(k, end == std::string::npos ? std::string::npos : end - k));
        k = end == std::string::npos ? end : line.find_first_not_of(kBlanks, end);
    }
    return fields;
}

// Where the frame number goes in a checked pattern: the '%' and the length of its sequence, or npos.
size_t patternAt(const std::string& output, size_t& length, int& digits) {
    const size_t percent = output.find('%');
    length = 0;
    digits = 0;
    if (percent == std::string::npos) {
        return percent;
    }
    // compare stops at the end of the string, so a '%' in last place is simply unequal.
    if (output.compare(percent, 2, "%d") == 0) {
        length = 2;
        return percent;
    }
    // The size test comes first so that the three characters after the '%' exist. "%04d" gives
    // length 4 and digits 4, while "%00d" and "%12d" fall through as malformed.
    if (percent + 3 < output.size() && output[percent + 1] == '0' && output[percent + 2] >= '1' &&
        output[percent + 2] <= '9' && output[percent + 3] == 'd') {
        length = 4;
        digits = output[percent + 2] - '0';
        return percent;
    }
    // Differs from npos so that callers can tell a malformed '%' from none at all; length stays 0,
    // which is what they test.
    return std::string::npos - 1; // a '%' that is not a frame number
}

// Pads without ever cutting: frame 7 in 4 digits is "0007", 12345 in 4 digits stays "12345", and
// digits 0 (a plain "%d") adds nothing.
std::string padded(int frame, int digits) {
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < digits) {
        number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    }
    return number;
}

} // namespace

bool parseCameraList(const std::string& text, std::vector<batchView>& views, std::string& error) {
    std::vector<batchView> result;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the file.
        ++lineNumber;
        const std::vector<std::string> fields = fieldsOf(text.substr(start, end - start));
        // Without a final newline end is the text's size, so start passes it and the loop ends.
        start = end + 1;
        if (fields.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (fields.size() < 2 || fields.size() > 3) {
            error = where + "a view is \"X,Y,Z X,Y,Z [FOV]\" (eye, target, optional field of view), not " +
                    std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields");
            return false;
        }
        batchView view;
        view.line = lineNumber;
        if (!parsePoint(fields[0], view.eye)) {
            error = where + "the eye must be three finite numbers X,Y,Z, not " +
                    quoted(fields[0], kShownFieldLength);
            return false;
        }
        if (!parsePoint(fields[1], view.target)) {
            error = where + "the target must be three finite numbers X,Y,Z, not " +
                    quoted(fields[1], kShownFieldLength);
            return false;
        }
        if (fields.size() == 3) {
            // The comparisons are negated so that a NaN, for which both are false, would be
            // refused too.
            if (!parseReal(fields[2], view.fov) || !(view.fov > 0) || !(view.fov < kMaxFov)) {
                error = where + "the field of view must be a number of degrees in (0, 180), not " +
                        quoted(fields[2], kShownFieldLength);
                return false;
            }
            view.haveFov = true;
        }
        // Tested before the view is added, so exactly kMaxViews views pass and the next one is
        // refused.
        if (static_cast<int>(result.size()) == kMaxViews) {
            error = where + "more than " + std::to_string(kMaxViews) + " views";
            return false;
        }
        result.push_back(view);
    }
    if (result.empty()) {
        error = "no views (one \"X,Y,Z X,Y,Z [FOV]\" per line)";
        return false;
    }
    views = std::move(result);
    return true;
}

bool readCameraFile(const std::string& path, std::vector<batchView>& views, std::string& error) {
    std::string text;
    std::string reason;
    if (!objFile::readWholeFile(path, text, reason)) {
        error = "cannot read cameras file " + quoted(path) + ": " + reason;
        return false;
    }
    if (!parseCameraList(text, views, error)) {
        error = "cameras file " + quoted(path) + ", " + error;
        return false;
    }
    return true;
}

bool viewSettings(const frameSettings& base, const batchView& view, frameSettings& settings,
                  std::string& error) {
    // Works on a copy because aimCamera can already have handed up and back to levelFrame when it
    // reports failure.
    frameSettings s = base;
    if (view.haveFov) {
        s.fov = view.fov;
    }
    if (!aimCamera(view.eye, view.target, s, error, "the target")) {
        return false;
    }
    // Comes last because the test needs the view's field of view and its placed camera together.
    if (!frameCameraIsFinite(s)) {
        error = "the camera cannot be built in floating point (a field of view too small, or an eye too far "
                "from the origin)";
        return false;
    }
    settings = s;
    return true;
}

bool checkFramePattern(const std::string& output, std::string& error) {
    size_t length = 0;
    int digits = 0;
    const size_t at = patternAt(output, length, digits);
    if (at == std::string::npos) {
        return true;
    }
    // The length test guards the search: for a malformed '%' the position is not a real index.
    // "a%d_%d" fails on the second '%', found from just behind the first sequence.
    if (length == 0 || output.find('%', at + length) != std::string::npos) {
        error = "output name " + quoted(output) +
                " may hold one frame number, as %d or %0Nd with N in 1..9, and no "
                "other '%'";
        return false;
    }
    return true;
}

std::string frameFileName(const std::string& output, int frame) {
    size_t length = 0;
    int digits = 0;
    const size_t at = patternAt(output, length, digits);
    // "out%03d.png" for frame 7 has its '%' at 3 and length 4, giving "out" + "007" + ".png".
    if (at != std::string::npos && length > 0) {
        return output.substr(0, at) + padded(frame, digits) + output.substr(at + length);
    }
    // Before the extension of the file's name, not of a folder's.
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    // In "runs.v2/out" the last dot (4) lies before the last slash (7), so the number goes at the
    // end: "runs.v2/out0007".
    const size_t cut =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? output.size() : dot;
    return output.substr(0, cut) + padded(frame, kDefaultFrameDigits) + output.substr(cut);
}

// For "a/b/1.png" and "a/c/2.png" with none of the folders present, the result is a, a/b, a/c: the
// second path's walk stops at a, which is already in seen.
std::vector<std::string> missingFolders(const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    std::vector<std::string> missing;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        // The file's folder and the ones above it, up to the first that exists, outermost first.
        std::vector<std::string> chain;
        for (fs::path folder = fs::path(path).parent_path(); !folder.empty() && folder != folder.root_path();
             folder = folder.parent_path()) {
            // With an error code, exists does not throw; a folder whose state cannot be read
            // counts as missing and is listed.
            std::error_code ignored;
            if (seen.count(folder.string()) != 0 || fs::exists(folder, ignored)) {
                break;
            }
            chain.push_back(folder.string());
        }
        // The walk went from the innermost folder outwards, so it is reversed here: a folder can
        // only be created once its parent is there.
        for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
            seen.insert(*k);
            missing.push_back(*k);
        }
    }
    return missing;
}
