/*
 * Checks renderImage and its helpers imageDivisor and packChannel on the built-in scene, from
 * small properties such as image size, byte packing and repeatability up to exact pixel values.
 * startFrame supplies the settings for the tests, which then switch on the resolution or footprint
 * they need. The last test works out its reference without the renderer: cornersOf reads triangles
 * from the scene, projectedHull and square turn them into image outlines that select usable
 * pixels, and polygonFormFactor gives the light arriving at each. It finds lights, pyramids and
 * floor by their index in the body list, so it depends on the scene's order.
 */
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "view/ray_camera.h"

namespace bg = boost::geometry;
using bgPoint = bg::model::d2::point_xy<double>;
using bgPolygon = bg::model::polygon<bgPoint>;

namespace {

// Width and height are those of the window, not the image: with the default divisor of 4, 64 x 48
// gives an image of 16 x 12.
frameSettings startFrame(float width, float height) {
    frameSettings s;
    s.windowWidth = width;
    s.windowHeight = height;
    s.position = {0.5f, -5.5f, 2.0f};
    s.back = {0, -1, 0};
    s.up = {0, 0, 1};
    return s;
}

// The exact form factor from a point with unit normal n to a polygon, by the closed-form contour
// integral: (1 / 2 pi) * sum over edges of the angle at p times the cosine of the edge plane's normal.
double polygonFormFactor(const vec3& p, const vec3& n, const std::vector<vec3>& corners) {
    // Nothing is clipped at the horizon, so the polygon must lie wholly on one side of the plane
    // through p with normal n. The winding only changes the sign of the sum, which fabs removes.
    double sum = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const vec3 a = corners[i] - p;
        const vec3 b = corners[(i + 1) % corners.size()] - p;
        const vec3 c = cross(a, b);
        // atan2 of the sine and cosine parts needs no normalised vectors and stays accurate for
        // very small angles. An edge in line with p would make c zero and the division below
        // undefined.
        const double angle = std::atan2(std::sqrt(dot(c, c)), dot(a, b));
        sum += angle * dot(n, c) / std::sqrt(dot(c, c));
    }
    return std::fabs(sum) / (2 * M_PI);
}

std::vector<vec3> cornersOf(const body& b) {
    // Casting to a reference makes a body of another kind throw std::bad_cast instead of yielding
    // wrong corners. Just three points are read, so the body has to be a triangle.
    const auto& poly = dynamic_cast<const polyBody&>(b);
    return {poly.points[0], poly.points[1], poly.points[2]};
}

// The hull of the projected corners is the outline of a convex solid only while all its corners
// lie in front of the eye. Repeated corners, as from triangles sharing a vertex, do no harm.
bgPolygon projectedHull(const rayCamera& camera, const std::vector<vec3>& points) {
    bg::model::multi_point<bgPoint> projected;
    for (const vec3& q : points) {
        const vec3 image = camera.project(q);
        projected.push_back({image.x, image.y});
    }
    bgPolygon result;
    bg::convex_hull(projected, result);
    return result;
}

bgPolygon square(double x0, double y0, double x1, double y1) {
    bgPolygon result;
    bg::append(result.outer(), bgPoint{x0, y0});
    bg::append(result.outer(), bgPoint{x0, y1});
    bg::append(result.outer(), bgPoint{x1, y1});
    bg::append(result.outer(), bgPoint{x1, y0});
    // Boost's default polygon is closed and clockwise, so the first point is repeated and
    // correct() settles the orientation.
    bg::append(result.outer(), bgPoint{x0, y0});
    bg::correct(result);
    return result;
}

} // namespace

TEST(renderImage, SizesFollowTheDivisor) {
    struct sizeCase {
        const char* name;
        float width, height;
        bool high, low;
        int cols, rows;
    };
    const sizeCase cases[] = {
        {"default", 1000, 750, false, false, 250, 187},
        {"h", 1000, 750, true, false, 1000, 750},
        {"l", 1000, 750, false, true, 62, 46},
        {"h wins over l", 40, 30, true, true, 40, 30},
        {"narrower than the divisor", 3, 768, false, false, 0, 192},
    };
    for (const sizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        frameSettings s = startFrame(c.width, c.height);
        s.fullResolution = c.high;
        s.lowResolution = c.low;
        const int divisor = imageDivisor(s);
        // The window size is cut to an integer before the integer division, so partial pixels are
        // dropped: 750 / 4 gives 187, and 3 / 4 gives an image with no columns.
        EXPECT_EQ(static_cast<int>(c.width) / divisor, c.cols);
        EXPECT_EQ(static_cast<int>(c.height) / divisor, c.rows);
        // Keeps the test quick: the limit is 46875 pixels, so the default case (250 * 187 = 46750)
        // is rendered and the 1000 x 750 one is not.
        if (c.cols * c.rows <= 1000 * 750 / 16) {
            const renderedImage image = renderImage(sceneBodyList(), s);
            EXPECT_EQ(image.cols, c.cols);
            EXPECT_EQ(image.rows, c.rows);
            EXPECT_EQ(image.rgba.size(), static_cast<size_t>(c.cols) * c.rows * 4);
        }
    }
}

// The values pin the scale as well as the clamping: 0.5 giving 127 rules out truncating 256 * v,
// and 0.999 giving 255 rules out truncating 255 * v, which is 254.7.
TEST(packChannel, Table) {
    const struct {
        float value;
        int byte;
    } cases[] = {{1.2f, 255}, {-0.1f, 0}, {0.999f, 255}, {0.001f, 0},    {1.0f, 255},
                 {0.5f, 127}, {0.0f, 0},  {NAN, 0},      {INFINITY, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(packChannel(c.value), c.byte);
    }
}

TEST(renderImage, APixelSeeingNothingIsOpaqueBlack) {
    // At the start view the image's centre looks between the floor's far edge and the sky.
    const renderedImage image = renderImage(sceneBodyList(), startFrame(64, 48));
    const size_t centre = static_cast<size_t>(image.rows / 2) * image.cols + image.cols / 2;
    EXPECT_EQ(image.colors[centre], (fcolor{0, 0, 0, 1}));
    EXPECT_EQ(image.rgba[4 * centre + 0], 0);
    EXPECT_EQ(image.rgba[4 * centre + 1], 0);
    EXPECT_EQ(image.rgba[4 * centre + 2], 0);
    EXPECT_EQ(image.rgba[4 * centre + 3], 255);
}

TEST(renderImage, WideFootprintAveragesOverTwentyFivePixels) {
    frameSettings narrow = startFrame(64, 48);
    narrow.fullResolution = true;
    frameSettings wide = narrow;
    wide.wideFootprint = true;
    const renderedImage a = renderImage(sceneBodyList(), narrow);
    const renderedImage b = renderImage(sceneBodyList(), wide);
    ASSERT_EQ(a.cols, b.cols);
    // In the flat-coloured sky the wide window is the mean of the 5 x 5 unit windows it covers.
    const int i = 40;
    // Five rows from 40 and five columns from 4 end at row 44 and column 8, inside the 64 x 48
    // image.
    const int j = 4;
    double sum = 0;
    for (int di = 0; di < 5; ++di) {
        for (int dj = 0; dj < 5; ++dj) {
            sum += a.colors[(i + di) * a.cols + j + dj].r;
        }
    }
    EXPECT_NEAR(b.colors[i * b.cols + j].r, sum / 25, 1e-6);
    // The absolute value catches an error of scale common to both renders, which the comparison
    // above would miss.
    EXPECT_NEAR(b.colors[i * b.cols + j].r, 0.2625, 1e-6);
}

// Both renders run in one process, so anything the first left behind that affects the second would
// show up here.
TEST(renderImage, RenderingIsRepeatable) {
    const frameSettings s = startFrame(96, 72);
    const renderedImage a = renderImage(sceneBodyList(), s);
    const renderedImage b = renderImage(sceneBodyList(), s);
    EXPECT_EQ(a.rgba, b.rgba);
}

// For floor pixels that show nothing else and whose point sees both lights unhidden, the pixel is the
// exact direct light at its shading point: the form factors of the lamp and the sky times their colours.
TEST(renderImage, UnshadowedFloorPixelIsTheExactDirectLight) {
    const frameSettings s = startFrame(256, 192);
    const bodyList& list = sceneBodyList();
    const renderedImage image = renderImage(list, s);
    ASSERT_EQ(image.cols, 64);

    // This repeats startFrame's view in scene axes, where navigation (x, y, z) becomes (x, z, -y):
    // the eye (0.5, -5.5, 2) turns into (0.5, 2, 5.5). A change to one has to be made in the
    // other.
    rayCamera camera;
    camera.lookAt({0.5, 2, 5.5}, {0.5, 2, 4.5}, {0, 1, 0});
    camera.setImage(image.cols, image.rows, 70);

    const std::vector<vec3> lamp = cornersOf(*list.bodies[0]);
    const std::vector<vec3> sky = cornersOf(*list.bodies[1]);
    const std::vector<vec3> floor = cornersOf(*list.bodies[10]);
    const double floorY = floor[0].y;
    std::vector<std::vector<vec3>> pyramids(2);
    for (int b = 2; b <= 9; ++b) {
        for (const vec3& q : cornersOf(*list.bodies[b])) {
            // Four triangles make up each pyramid: bodies 2 to 5 go to entry 0 and 6 to 9 to entry
            // 1.
            pyramids[(b - 2) / 4].push_back(q);
        }
    }
    const bgPolygon floorImage = projectedHull(camera, floor);

    int checked = 0;
    for (int i = 0; i < image.rows; ++i) {
        for (int j = 0; j < image.cols; ++j) {
            const bgPolygon pixel = square(j, i, j + 1, i + 1);
            // A pixel partly off the floor would average in something else, so its whole square
            // must lie within the floor's image.
            if (!bg::within(pixel, floorImage)) {
                continue;
            }
            bool onlyFloor = true;
            for (const auto& pyramid : pyramids) {
                onlyFloor = onlyFloor && bg::disjoint(pixel, projectedHull(camera, pyramid));
            }
            if (!onlyFloor) {
                continue;
            }
            // The shading point: where the ray through the pixel centre meets the floor.
            const vec3 eye = camera.eye;
            const vec3 through = camera.imagePoint({j + 0.5, i + 0.5});
            // The pixel lies in the floor's image, so its ray descends and the divisor is not
            // zero.
            const double t = (floorY - eye.y) / (through.y - eye.y);
            const vec3 point = eye + t * (through - eye);
            // Unhidden: seen from the point, no pyramid's outline meets either light on its plane.
            bool unhidden = true;
            for (const std::vector<vec3>* light : {&lamp, &sky}) {
                const double h = (*light)[0].y;
                auto onLightPlane = [&](const std::vector<vec3>& points) {
                    bg::model::multi_point<bgPoint> projected;
                    for (const vec3& q : points) {
                        // Scales the line from the point through q until it reaches height h: a
                        // corner halfway up to the light gets k = 2, and a corner of the light
                        // itself k = 1. The corners must lie above the point for this to hold.
                        const double k = (h - point.y) / (q.y - point.y);
                        projected.push_back({point.x + k * (q.x - point.x), point.z + k * (q.z - point.z)});
                    }
                    bgPolygon result;
                    bg::convex_hull(projected, result);
                    return result;
                };
                for (const auto& pyramid : pyramids) {
                    unhidden = unhidden && bg::disjoint(onLightPlane(pyramid), onLightPlane(*light));
                }
            }
            if (!unhidden) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "pixel " << j << ", " << i);
            const vec3 up = {0, 1, 0};
            const double fLamp = polygonFormFactor(point, up, lamp);
            const double fSky = polygonFormFactor(point, up, sky);
            const double expected[3] = {fLamp * 27.4482899f + fSky * 0.2625f,
                                        fLamp * 24.7034607f + fSky * 0.315f,
                                        fLamp * 21.9586315f + fSky * 0.4725f};
            const fcolor& c = image.colors[i * image.cols + j];
            const float got[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                // The tolerance is relative, so dim and bright channels are held to the same
                // precision.
                EXPECT_NEAR(got[k], expected[k], 1e-6 * expected[k]);
                EXPECT_EQ(image.rgba[4 * (i * image.cols + j) + k],
                          packChannel(static_cast<float>(expected[k])));
            }
            ++checked;
        }
    }
    // Without this the test would pass even if the filters above rejected every pixel.
    EXPECT_GE(checked, 3);
}
