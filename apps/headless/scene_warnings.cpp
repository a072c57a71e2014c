/*
 * Words two kinds of findings as text lines: lights that shine on nothing, and views that show
 * little or nothing. For lights, the corners of the ordinary bodies are boxed, the light bodies
 * are split into runs sharing one shader, and each run's faces are tested against the corners. For
 * a view, sampled pixels are counted by what their rays met, and the rendered image is read only
 * where a front is seen. Both depend on the list's order: lights fill the indices below
 * lightCount, ordinary bodies those from lightCount up to drawCount.
 */
#include "apps/headless/scene_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/box_tree.h"
#include "bodies/shader.h"
#include "render/pixel_survey.h"

namespace {

// Whether some corner of an ordinary body lies strictly ahead of the plane through p0 with normal n: the
// box of every corner first, so that a light above the scene is passed at once.
bool anyCornerAhead(const bodyList& list, const box3& corners, const vec3& p0, const vec3& n) {
    // dot(n, c - p0) is linear in c, so its largest value over the box is at one of the eight
    // corners. If even that is not positive, no point in the box is ahead of the plane.
    double best = -HUGE_VAL;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose low or high for each axis: k = 5 (binary 101) is high x, low y,
        // high z.
        const vec3 c = {k & 1 ? corners.high.x : corners.low.x, k & 2 ? corners.high.y : corners.low.y,
                        k & 4 ? corners.high.z : corners.low.z};
        best = std::max(best, dot(n, c - p0));
    }
    // A triangle without area has n = 0, so best is 0 and the face counts as lighting nothing. The
    // same holds when the plane only touches the box.
    if (!(best > 0)) {
        return false;
    }
    // The box may reach ahead of the plane where no real corner does, so passing it only allows
    // the exact search over the points. Bodies that are not made of triangles are skipped here.
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const polyBody* poly = list.bodies[i]->asPolyBody();
        if (poly == nullptr) {
            continue;
        }
        for (const vec3& p : poly->points) {
            if (dot(n, p - p0) > 0) {
                return true;
            }
        }
    }
    return false;
}

// Whether some face of the light bodies first..last-1 has a corner of an ordinary body ahead of it.
bool lightsSomething(const bodyList& list, const box3& corners, int first, int last) {
    for (int k = first; k < last; ++k) {
        const polyBody* poly = list.bodies[k]->asPolyBody();
        if (poly == nullptr) {
            return true; // not made of triangles: nothing to say
        }
        for (const indexTriple& t : poly->triangles) {
            const vec3& p0 = poly->points[t.i0];
            // n is left unnormalised because only the sign of the dot product is used. Its
            // direction follows the corner order: (0,0,0), (1,0,0), (0,1,0) give n = (0,0,1), the
            // side from which they run counter-clockwise.
            const vec3 n = cross(poly->points[t.i1] - p0, poly->points[t.i2] - p0);
            if (anyCornerAhead(list, corners, p0, n)) {
                return true;
            }
        }
    }
    return false;
}

// Needs first < last, since bodies[first] is read for the colour. One body's shader speaks for the
// whole run because the caller groups bodies by shader.
std::string lightName(const bodyList& list, int first, int last) {
    int faces = 0;
    for (int k = first; k < last; ++k) {
        const polyBody* poly = list.bodies[k]->asPolyBody();
        faces += poly != nullptr ? static_cast<int>(poly->triangles.count) : 0;
    }
    char text[160];
    const auto* flat = dynamic_cast<const flatColorShader*>(list.bodies[first]->surfaceShader.get());
    if (flat != nullptr) {
        // The comma at the end closes the emission phrase, as the caller appends " faces away from
        // ..." directly.
        std::snprintf(text, sizeof text, "a light of %d triangle%s, emission %g %g %g,", faces,
                      faces == 1 ? "" : "s", flat->color.r, flat->color.g, flat->color.b);
    } else {
        std::snprintf(text, sizeof text, "a light of %d triangle%s", faces, faces == 1 ? "" : "s");
    }
    return text;
}

// Shares below 1 keep one decimal so that they don't round to 0%: 1 of 200 gives "0.5%", while 50
// of 4096 gives "1%". whole must not be zero.
std::string percentOf(int part, int whole) {
    char text[32];
    const double share = 100.0 * part / whole;
    std::snprintf(text, sizeof text, share < 1 ? "%.1f%%" : "%.0f%%", share);
    return text;
}

} // namespace

std::vector<std::string> lightWarnings(const bodyList& list) {
    std::vector<std::string> lines;
    box3 corners;
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        if (const polyBody* poly = list.bodies[i]->asPolyBody()) {
            for (const vec3& p : poly->points) {
                corners.add(p);
            }
        }
    }
    // Without this return every light would be reported as dark, there being no corner to find
    // ahead of any face. The negated comparison also returns when the bounds are NaN.
    if (!(corners.low.x <= corners.high.x)) {
        return lines; // no ordinary corner
    }
    // Counts past the limit so that the closing line can tell the remainder: 5 dark lights give 3
    // lines and then "2 more lights".
    int dark = 0;
    for (int first = 0; first < list.lightCount;) {
        int last = first + 1;
        // Shaders are compared by identity, not by colour, and only neighbours join. A shader that
        // returns after a different one starts a new light.
        while (last < list.lightCount &&
               list.bodies[last]->surfaceShader == list.bodies[first]->surfaceShader) {
            ++last;
        }
        if (!lightsSomething(list, corners, first, last)) {
            if (++dark <= kMaxLightWarnings) {
                lines.push_back(lightName(list, first, last) +
                                " faces away from every ordinary body and lights nothing: a light shines "
                                "from the side where its corners run counter-clockwise");
            }
        }
        first = last;
    }
    if (dark > kMaxLightWarnings) {
        lines.push_back(std::to_string(dark - kMaxLightWarnings) +
                        " more lights face away from every ordinary body");
    }
    return lines;
}

std::vector<std::string> viewWarnings(const bodyList& list, const frameSettings& settings,
                                      const renderedImage& image, bool bytesShown) {
    std::vector<std::string> lines;
    // The survey uses the image's own cols and rows, so its pixel numbers index image.colors
    // directly.
    const pixelSurvey survey = surveyPixels(list, settings, image.cols, image.rows, kSurveyedPixels);
    const int surveyed = static_cast<int>(survey.pixels.size());
    // Below, a count of 0 would reach the threshold of 0 and percentOf would divide by zero.
    if (surveyed == 0) {
        return lines;
    }
    const int fronts = survey.count(pixelSubject::front);
    const int openBacks = survey.count(passedBack::open);
    const int closedBacks = survey.count(passedBack::closed);
    const std::string twoSided = " --two-sided draws both sides.";
    if (survey.count(pixelSubject::nothing) == surveyed) {
        // Closed backs must outnumber open ones to be named; a tie above zero goes to the open
        // message. 30 closed and 10 open report the closed mesh, 0 and 0 fall through to the last
        // branch.
        if (closedBacks > openBacks) {
            lines.push_back("nothing is drawn: the camera is inside a closed mesh, whose faces are not drawn "
                            "from within, or the mesh is wound inside out." +
                            twoSided);
        } else if (openBacks > 0) {
            lines.push_back(
                "every face in view faces away from the camera and is not drawn (a face is seen "
                "from where its corners run counter-clockwise): is the mesh wound the wrong way?" +
                twoSided);
        } else {
            lines.push_back("the camera sees no face of the scene (--print-camera prints the framing view)");
        }
        // The message above already explains the view, so the shares of backs below are not
        // reported as well.
        return lines;
    }
    if (fronts > 0) {
        bool lit = false;
        int brightest = 0; // byte
        for (size_t k = 0; k < survey.pixels.size(); ++k) {
            // Other subjects are left out, since a bright light in view would otherwise hide that
            // the bodies are black.
            if (survey.sights[k].subject != pixelSubject::front) {
                continue;
            }
            const size_t index = static_cast<size_t>(survey.pixels[k]);
            const fcolor& c = image.colors[index];
            // Light is judged by the linear colours, because a small nonzero colour can still end
            // up as byte 0.
            lit = lit || c.r != 0 || c.g != 0 || c.b != 0;
            // Four bytes belong to a pixel, so pixel 100 starts at byte 400; the fourth byte is
            // not read.
            const std::uint8_t* bytes = &image.rgba[4 * index];
            brightest = std::max({brightest, int(bytes[0]), int(bytes[1]), int(bytes[2])});
        }
        if (!lit) {
            lines.push_back("the image is black wherever it shows bodies: no light reaches the faces in view "
                            "(the lights face away or are hidden, or the faces face away from them)");
        } else if (bytesShown && brightest <= kNearlyBlackByte) {
            lines.push_back(
                "the image is nearly black wherever it shows bodies (no byte above " +
                std::to_string(brightest) +
                " of 255), though light reaches them: --auto-exposure or --exposure brightens it");
        }
    }
    // With 4096 surveyed pixels the threshold is 40.96, so 41 are enough. This line and the next
    // can both appear, also after a message about darkness.
    if (openBacks >= kSeenThroughShare * surveyed) {
        lines.push_back("about " + percentOf(openBacks, surveyed) +
                        " of the image looks through the backs of one-sided faces of a mesh that is not "
                        "closed, which are not drawn." +
                        twoSided);
    }
    if (closedBacks >= kSeenThroughShare * surveyed) {
        lines.push_back("about " + percentOf(closedBacks, surveyed) +
                        " of the image looks past the backs of a closed mesh's faces, which are not drawn: "
                        "the camera is inside it, or it is wound inside out." +
                        twoSided);
    }
    return lines;
}
