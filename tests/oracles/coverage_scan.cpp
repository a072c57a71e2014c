/*
 * Renders an all-white copy of a scene and holds each pixel's red against the share of its window
 * that the oracle finds covered. The white list comes from whiteSceneOf and goes to checkFrame,
 * which renders it and feeds the same triangles, near distance and frameCameraOf camera to the
 * oracle.
 */
#include "tests/oracles/coverage_scan.h"

#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"
#include "tests/oracles/coverage_oracle.h"

namespace coverage {

frameCamera frameCameraOf(const frameSettings& settings) {
    frameCamera result;
    // Integer division drops a partial last pixel: a width of 101 with a divisor of 2 gives 50
    // columns.
    const int divisor = imageDivisor(settings);
    result.cols = std::max(0, static_cast<int>(settings.windowWidth) / divisor);
    result.rows = std::max(0, static_cast<int>(settings.windowHeight) / divisor);
    result.side = settings.wideFootprint ? 5 : 1;
    // The renderer's own camera: the camera is what is looked through, not what is checked.
    const fvec3& b = settings.back;
    // The negated back vector with its axes turned from the settings' order to the world's: a back
    // of (0, 0, 1) gives (0, -1, 0).
    result.direction = {-b.x, -b.z, b.y};
    if (result.cols > 0 && result.rows > 0) {
        result.camera = ::frameCamera(settings, result.cols, result.rows);
    }
    return result;
}

std::unique_ptr<bodyList> whiteSceneOf(const bodyList& list) {
    auto white = std::make_unique<bodyList>();
    const auto shader = std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
    for (const worldTriangle& t : trianglesOf(list)) {
        white->appendBody(std::make_unique<polygon>(t.twoSided, shader, t.p[0], t.p[1], t.p[2]));
    }
    // checkFrame reads the near distance from the white list, so it has to match the source
    // list's.
    white->nearDistance = list.nearDistance;
    white->computeTotals();
    return white;
}

frameReport checkFrame(const bodyList& whiteList, const frameSettings& settings, double tolerance) {
    frameReport report;
    report.image = renderImage(whiteList, settings);
    const frameCamera frame = frameCameraOf(settings);
    const oracle truth(frame.camera, frame.direction, trianglesOf(whiteList), whiteList.nearDistance);
    const double windowArea = static_cast<double>(frame.side) * frame.side;
    for (int i = 0; i < report.image.rows; ++i) {
        for (int j = 0; j < report.image.cols; ++j) {
            // The renderer divides each window's gathered colour by the window's area.
            const double engine = report.image.colors[static_cast<size_t>(i) * report.image.cols + j].r;
            const double expected = truth.coveredArea(j, i, frame.side) / windowArea;
            ++report.pixels;
            const double difference = std::fabs(engine - expected);
            // A NaN from the engine counts as a difference.
            if (!(difference <= tolerance)) {
                report.mismatches.push_back({j, i, engine, expected});
            }
            // A NaN fails every ordered comparison, so it needs its own test; once stored, no
            // later finite difference replaces it.
            if (difference > report.largestDifference || std::isnan(difference)) {
                report.largestDifference = difference;
            }
        }
    }
    return report;
}

} // namespace coverage
