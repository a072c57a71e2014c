/*
 * Runs table-driven checks at three depths of the same pipeline: a single call of the splitter,
 * whole scenes inserted into a view's visible set, and the red value gathered for one pixel. Each
 * table row builds its own view, so no row sees vertices or pieces of another. Results are
 * compared with the polygon routines of unionArea, which work from the input corners and not from
 * the splitter's records. The split table also fixes the exact pieces and their order, while the
 * other two tests check only properties that any correct cutting would have: depth, overlap and
 * total area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "tests/support/pixel_scene.h"
#include "view/view.h"
#include "visibility/records.h"
#include "visibility/sinks.h"
#include "visibility/split.h"

// Regressions of coincident crossings: pieces of earlier splits meet along shared edges, so a later
// cutter's edge line can pass through a victim's corner within rounding. Both victim edges at that corner
// then cross the cutter edge at one place. The inputs with 17-digit coordinates were found by the seeded
// random tests; before the corner was entered once, each of them left a piece covering part of its
// cutter. The split table adds a corner exactly on the line and one just beyond it, whose two crossings
// are distinct points and must both stay.
namespace {

using pipeline::cornersOf;
using pipeline::sceneTriangle;
using pipeline::visiblePart;

using pipeline::bareView;
using unionArea::polygon2;

// Crossing vertices are rounded to doubles; areas in a 10 x 10 square agree to far better than this.
constexpr double kAreaTolerance = 1e-9;
// Two crossing vertices closer than this are one point made twice (rounding is about 1e-15 here).
constexpr double kSamePlace = 1e-12;
// Distinct random depths differ by far more than the rounding of a plane's depth.
constexpr double kDepthTolerance = 1e-12;
// The gathered red is a float sum of double weights; the pixel's area is 1.
constexpr double kPixelAreaTolerance = 1e-6;

// One call of the splitter with its exact outcome. Both triangles are listed counterclockwise, and
// edge k runs from corner k to corner k + 1, so edges 1 and 2 meet at V2 and edges 2 and 0 meet at
// V0.
struct coincidentPair {
    const char* name;
    point2 victim[3];
    point2 cutter[3];
    // Counts the vertices the split adds to the view's store, including those that no piece ends
    // up using. In the row with the corner exactly on the line, X0 is the point (4, 0) and appears
    // in neither piece.
    int crossingsMade;
    std::vector<std::string> pieces; // by name: V0..V2, K0..K2 and the crossings X0, X1, ... in making order
};

TEST(splitter, EntersTwoCrossingsAtAVictimCornerOnTheCutterEdgeLineOnce) {
    // Worked row, corner exactly on the line: V0 = (4, 0) lies on the cutter's edge y = 0, and the
    // victim's edges 0 and 2 meet the cutter's edge x + y = 10 at X1 = (6.4, 3.6) and X2 = (2.8,
    // 7.2). The part outside the cutter is the quadrilateral X1 V1 V2 X2, given as two triangles.
    // In the row beyond the line, the tip at V0 has an area of about 4e-17, far below the area
    // tolerance, and no piece is expected for it.
    const std::vector<coincidentPair> cases = {
        {"corner of victim edges 1 and 2 on the line within rounding",
         {{4.0861714547483325, 4.5689633220705907},
          {2.1948652106476061, 3.7511764753383776},
          {4.5574346503130618, 1.8288438722567204}},
         {{4.1876998964398, 0.69107788057269204},
          {5.7645886431422522, 5.5435575835824205},
          {0.73299876094562411, 1.3249605025643478}},
         3,
         {"X2 V0 V1", "V1 X1 X2"}},
        {"corner of victim edges 2 and 0 on the line within rounding",
         {{5.3849122016696862, 5.3989384095033675},
          {6.3694561046275213, 2.2244658603587917},
          {8.9973400490933599, 0.11358074108640012}},
         {{7.3354549378560217, 3.9372037394642874},
          {2.3134649816853625, 7.7006777179300547},
          {2.8465083311681654, 4.2007354175564329}},
         3,
         {"X1 V1 V2", "V2 X2 X1"}},
        {"corner a few 1e-15 inside the line",
         {{6.5213040023235633, 5.8346052414048248},
          {7.7775471790200816, 5.7145114990117269},
          {7.6847177065502041, 5.8857834629392647}},
         {{6.0593902714592085, 8.016175325747195},
          {6.61373553229161, 5.3980608237904022},
          {7.1195346495383625, 5.5355920751995304}},
         3,
         {"X1 V1 V2", "V2 X2 X1"}},
        {"corner exactly on the line",
         {{4, 0}, {8, 6}, {2, 12}},
         {{0, 0}, {10, 0}, {0, 10}},
         3,
         {"X1 V1 V2", "V2 X2 X1"}},
        {"corner 1e-8 beyond the line keeps both crossings",
         {{4, -1e-8}, {8, 6}, {2, 12}},
         {{0, 0}, {10, 0}, {0, 10}},
         4,
         {"X2 V1 V2", "V2 X3 X2"}},
    };
    for (const coincidentPair& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the sink and the triangles, so it is destroyed after them: the corner
        // pointers of the recorded pieces lead into this view's vertex store.
        bareView bv;
        pipeline::recordingTriSink sink;
        // The larger depth is the nearer one, so the cutter at 0.75 lies in front of the victim at
        // 0.25, as it would when an insertion asks for this split.
        auto victim = bv.triangle(c.victim[0], c.victim[1], c.victim[2], 0.25);
        auto cutter = bv.triangle(c.cutter[0], c.cutter[1], c.cutter[2], 0.75);
        // Keyed by address and not by coordinates: a piece must refer to the very vertex record
        // expected, and a crossing that falls exactly on V0 still counts as X0.
        std::map<const tri2d::vertex*, std::string> names;
        for (int k = 0; k < 3; ++k) {
            names[victim->v[k]] = "V" + std::to_string(k);
            names[cutter->v[k]] = "K" + std::to_string(k);
        }
        // Corners and masks are taken now because the victim is moved into the splitter below,
        // after which this pointer is null.
        const polygon2 victimCorners = cornersOf(*victim);
        const polygon2 cutterCorners = cornersOf(*cutter);
        // One mask for each direction: the sides of the first triangle's edges on which the
        // second's corners lie. The insertion gets the same bits from tri2d::separated, which
        // insert_test.cpp compares with sideMask.
        const std::uint32_t victimEdgeMask = pipeline::sideMask(*victim, *cutter);
        const std::uint32_t cutterEdgeMask = pipeline::sideMask(*cutter, *victim);
        // New vertices go to the end of the store, so the crossings of this split are the entries
        // from this index onward, in making order.
        const int before = bv.view.vertices.count();
        bv.view.visible.splitter.pointSink = &bv.view.addPointSink;
        // Pieces go to the local recorder instead of the visible set, so nothing cuts them further
        // and they can be checked as the split produced them.
        bv.view.visible.splitter.triSink = &sink;
        // The splitter takes ownership of the victim but only borrows the cutter, which must stay
        // alive in the local pointer until split returns.
        bv.view.visible.splitter.victim = std::move(victim);
        bv.view.visible.splitter.cutter = cutter.get();
        bv.view.visible.splitter.split(victimEdgeMask, cutterEdgeMask);

        const int made = bv.view.vertices.count() - before;
        EXPECT_EQ(made, c.crossingsMade);
        // Runs over the number really made and not the number expected, so after a wrong count the
        // names and distances of the existing vertices are still checked.
        for (int i = 0; i < made; ++i) {
            const tri2d::vertex& x = bv.view.vertices[before + i];
            names[&x] = "X" + std::to_string(i);
            // Compares each crossing with the earlier ones, which covers every pair once. In the
            // last row the two crossings near V0 lie at about x = 4 + 6.7e-9 and x = 4 - 1.7e-9,
            // so their distance of 8.3e-9 is well above kSamePlace.
            for (int j = 0; j < i; ++j) {
                const tri2d::vertex& y = bv.view.vertices[before + j];
                EXPECT_GT(std::hypot(x.x - y.x, x.y - y.y), kSamePlace) << "X" << j << " and X" << i;
            }
        }
        std::vector<std::string> pieces;
        for (const auto& piece : sink.kept) {
            pieces.push_back(pipeline::cornerNames(piece->v, names));
        }
        // Compares the order of the pieces and the corner each one starts from too, so a change of
        // the splitter's triangulation fails here even if the covered area stays right.
        EXPECT_EQ(pieces, c.pieces);

        // Against an independent clipper: the pieces cover the victim less the cutter, once.
        double total = 0;
        // Pieces already checked; each new one is intersected with these, so every pair is tested
        // once.
        std::vector<polygon2> seen;
        for (const auto& piece : sink.kept) {
            const polygon2 p = cornersOf(*piece);
            EXPECT_LE(unionArea::areaOfConvexIntersection(p, cutterCorners), kAreaTolerance)
                << pipeline::cornerText(*piece) << " reaches into the cutter";
            for (const polygon2& other : seen) {
                EXPECT_LE(unionArea::areaOfConvexIntersection(p, other), kAreaTolerance);
            }
            seen.push_back(p);
            total += unionArea::areaOf(p);
        }
        // Overlaps are excluded above, so a shortfall here means a lost piece. For the corner
        // exactly on the line the victim has area 30 and the common part 10.8; the pieces have 12
        // and 7.2, together 19.2.
        EXPECT_NEAR(total,
                    unionArea::areaOf(victimCorners) -
                        unionArea::areaOfConvexIntersection(victimCorners, cutterCorners),
                    kAreaTolerance);
    }
}

struct inputTriangle {
    polygon2 corners;
    // Larger is nearer, which is why the expected surface at a point is found with a maximum.
    double depth;
};

struct insertionScene {
    const char* name;
    std::vector<inputTriangle> triangles; // inserted in this order, at constant depths
};

// Scenes of three to five triangles in which a piece of an earlier split has a corner on a later cutter's
// edge line: every visible piece shows the nearest input, no two overlap, and they cover the union.
TEST(insertOverlay, PiecesWithCornersOnALaterCutterEdgeDoNotOverlap) {
    // The first scene leads to the second row of the split table. The first triangle's edge from
    // (5.51, 0.53) to (5.34, 6.95) meets the second's edge from (7.34, 3.94) to (2.31, 7.70) at
    // (5.385, 5.399), which is rounded to a vertex. The third triangle lies behind both, and a
    // piece of it takes over that vertex as a corner, so the second triangle's edge line passes
    // through the corner within rounding.
    const std::vector<insertionScene> scenes = {
        {"three triangles, the second in front",
         {{{{5.5111505048341733, 0.52924367341368184},
            {5.344690207930638, 6.950518447226627},
            {4.8317334304115951, 8.8161824249890515}},
           0.53823271748913115},
          {{{7.3354549378560217, 3.9372037394642874},
            {2.3134649816853625, 7.7006777179300547},
            {2.8465083311681654, 4.2007354175564329}},
           0.87595114897252246},
          {{{3.5637986709984322, 9.0029473647781515},
            {6.3694561046275213, 2.2244658603587917},
            {8.9973400490933599, 0.11358074108640012}},
           0.36489536204435935}}},
        {"three triangles, the first in front",
         {{{{8.8182989510420757, 5.9975011064107919},
            {6.61373553229161, 5.3980608237904022},
            {7.1788138398436967, 4.8933015967097351}},
           0.78107744289094894},
          {{{8.5347913231297685, 2.2240978369359499},
            {6.0593902714592085, 8.016175325747195},
            {5.9737632571241486, 0.83264271468705231}},
           0.49622294848085835},
          {{{7.6847177065502041, 5.8857834629392647},
            {1.3518215804730458, 6.3287949825247818},
            {9.2457603385979485, 3.0056331157293661}},
           0.24584280617922616}}},
        {"four triangles",
         {{{{7.1575994450785929, 0.057831476648409062},
            {5.5467042769265511, 7.8583768500386251},
            {3.7318276888960256, 6.7363583753615943}},
           0.70525420596303756},
          {{{4.3062106281109056, 6.3415984614025938},
            {5.1421263842622702, 2.8442647905481202},
            {8.0552177525952153, 8.413138761409396}},
           0.24910456080462415},
          {{{8.7752838709399477, 5.4124316005330533},
            {4.6186264488927824, 6.5634323926274938},
            {7.0131451443017134, 5.2824916309757173}},
           0.64050987614644084},
          {{{3.8633751625002368, 1.4828338849132359},
            {9.4607010067065449, 6.9976790774306821},
            {6.6813202381052204, 7.9340698275266135}},
           0.14503767457772473}}},
        {"five triangles sharing corners",
         {{{{4.8754271086922891, 4.9102316357123579},
            {5.500360378550142, 9.1344814155536831},
            {4.1876998964398, 0.69107788057269204}},
           0.36623490884960408},
          {{{8.4205310596395542, 1.7463679788972584},
            {7.4844533250274639, 5.637130600844654},
            {3.6088128593842947, 4.8798258879679377}},
           0.43782830268841089},
          {{{4.1876998964398, 0.69107788057269204},
            {8.8082585430970379, 0.79466082277237127},
            {4.8754271086922891, 4.9102316357123579}},
           0.41799705954750765},
          {{{4.1876998964398, 0.69107788057269204},
            {5.7645886431422522, 5.5435575835824205},
            {0.73299876094562411, 1.3249605025643478}},
           0.55287005742172535},
          {{{4.8754271086922891, 4.9102316357123579},
            {2.1948652106476061, 3.7511764753383776},
            {4.4552389572801534, 0.83855448113560505}},
           0.26256425921040644}}},
    };
    for (const insertionScene& s : scenes) {
        SCOPED_TRACE(s.name);
        bareView bv;
        std::vector<polygon2> inputs;
        for (const inputTriangle& in : s.triangles) {
            // The view takes the triangle over and may cut or drop it, so the corners are kept
            // apart in inputs for the comparison. The order of these calls is part of the case,
            // since later triangles meet the pieces that earlier ones left.
            bv.view.overlaySink.take(bv.triangle(in.corners[0], in.corners[1], in.corners[2], in.depth),
                                     nullptr);
            inputs.push_back(in.corners);
        }
        double visible = 0;
        std::vector<polygon2> pieces;
        for (int i = 0; i < bv.view.visible.triangles.count; ++i) {
            const tri2d::triangle& t = *bv.view.visible.triangles[i];
            const polygon2 corners = cornersOf(t);
            visible += unionArea::areaOf(corners);
            // The centroid lies inside the piece and away from its edges, where it would be
            // unclear which input should show.
            const point2 c = {(corners[0].x + corners[1].x + corners[2].x) / 3,
                              (corners[0].y + corners[1].y + corners[2].y) / 3};
            // Stays at minus infinity if no input contains the point, so a piece lying outside
            // every input fails the depth comparison instead of passing unnoticed.
            double nearest = -INFINITY;
            for (const inputTriangle& in : s.triangles) {
                if (unionArea::strictlyInside(in.corners, c)) {
                    nearest = std::max(nearest, in.depth);
                }
            }
            // Inputs have constant depths, so the depth at the centroid tells which input the
            // piece came from, without following its record through the splits.
            EXPECT_NEAR(t.depthAt(c.x, c.y), nearest, kDepthTolerance) << pipeline::cornerText(t);
            for (const polygon2& other : pieces) {
                EXPECT_LE(unionArea::areaOfConvexIntersection(corners, other), kAreaTolerance)
                    << pipeline::cornerText(t);
            }
            pieces.push_back(corners);
        }
        // With overlaps excluded above, a sum below the union's area means a gap between pieces
        // and a sum above it means a piece reaching outside the inputs.
        EXPECT_NEAR(visible, unionArea::areaOfUnionBySlabs(inputs), kAreaTolerance);
    }
}

// Corners are points in space, followed by the flag twoSided, which decides whether a triangle
// facing away from the camera still counts.
struct pixelScene {
    const char* name;
    std::vector<sceneTriangle> triangles;
};

const point2 kPixel = {8, 8}; // the pixel [8, 9] x [8, 9] of the 16 x 16 camera

// Whole pixel views of white bodies, each of which once gathered more than the pixel shows because a
// piece was left inside its cutter: the gathered red is the area of the union of the front-facing
// triangles' projections inside the pixel.
TEST(pixelView, CoincidentCrossingsGatherTheAreaOfTheUnion) {
    const std::vector<pixelScene> scenes = {
        {"four one-sided triangles, two sharing an edge",
         {{{{-0.17599021072496021, 0.076176056635198344, -2.9389336107640882},
            {0.3389271394638062, -0.12808247836867778, -2.1515896453776486},
            {-0.18285692299261208, 0.54696057428070877, -3.4848135868156298}},
           false},
          {{{0.18512293152207634, 0.52052904054534987, -2.6732758552770854},
            {0.16796657522195582, 0.03394764599997252, -1.8356008048736323},
            {0.67088886384881252, 0.38103542707063892, -3.9515517919571939}},
           false},
          {{{-0.18285692299261208, 0.54696057428070877, -3.4848135868156298},
            {0.3389271394638062, -0.12808247836867778, -2.1515896453776486},
            {0.047173297273535864, 0.66266956655901088, -3.8203721478538766}},
           false},
          {{{0.30802997332421178, -0.21222325512233678, -2.3996075375886612},
            {0.28183080230609231, 0.32902054506224432, -3.9300935522671612},
            {0.010403163237556379, 0.12630331483375964, -0.92993034668028929}},
           false}}},
        {"a one-sided and a two-sided triangle sharing an edge",
         {{{{-0.041198259793641528, -0.0019904512818656839, -2.6454530258569862},
            {0.080339359978696359, -0.051683289840849585, -0.60339680786514305},
            {0.050451714323296065, 0.37516382271140752, -2.7446828655516007}},
           false},
          {{{-0.041198259793641528, -0.0019904512818656839, -2.6454530258569862},
            {0.077605997262294432, 0.13505479119820421, -1.0597113558644624},
            {0.050451714323296065, 0.37516382271140752, -2.7446828655516007}},
           true},
          {{{0.11502037017932548, 0.59075746266635876, -3.7219070883338197},
            {0.034687338566862555, -0.027163257295335121, -1.6290506401242379},
            {0.18746849593847578, 0.67074918403217709, -3.0786440952917542}},
           true}}},
        {"two two-sided triangles sharing an edge before a one-sided one",
         {{{{0.14415969515612395, 0.098634854116559575, -0.8430002962090376},
            {0.34055718572771237, 0.46475833366447111, -2.2354880983725289},
            {-0.16589162967870377, -0.036301388689046775, -1.8586206748155361}},
           false},
          {{{0.56770663049294734, 0.83303157153947316, -3.9388530374807038},
            {0.036480109567273065, -0.013003679264005018, -1.9068929553248988},
            {0.16678061017969067, 0.087086876666296525, -1.899431485385404}},
           true},
          {{{0.56770663049294734, 0.83303157153947316, -3.9388530374807038},
            {0.036480109567273065, -0.013003679264005018, -1.9068929553248988},
            {0.087391273593403526, 0.090571414255640595, -0.68841646804947165}},
           true}}},
        {"three triangles without a shared corner",
         {{{{0.48616287098179589, -0.26018325470934744, -3.8715891578943666},
            {0.25078089702144651, 0.15635937348272461, -1.4494509492661232},
            {-0.12811390762725514, -0.14678667954355065, -2.2610967720557547}},
           true},
          {{{0.11366048813516162, 0.046408086003983669, -0.98633467271573372},
            {-0.064367024244300408, 0.18306279415422461, -1.5739929371977253},
            {0.24095505776455792, -0.10294047842672374, -1.1435569549064426}},
           false},
          {{{0.13909242961544457, -0.13291699936981333, -1.4444442122379446},
            {0.46206967039870683, -0.010516398541067127, -3.8509785816921367},
            {0.14681436191254513, 0.017830058698695323, -1.8983944030976387}},
           false}}},
    };
    const rayCamera cam = pipeline::pixelCamera();
    // The pixel's square in the image. Both the expected parts and the visible pieces are clipped
    // to it, so areas outside the pixel do not enter the comparison.
    const polygon2 window = pipeline::pixelWindow(kPixel);
    for (const pixelScene& s : scenes) {
        SCOPED_TRACE(s.name);
        // Owns the view that v refers to, so it must live until the end of the row.
        const pipeline::pixelSceneView sceneView(cam, s.triangles, kPixel);
        const viewer::view& v = *sceneView.view;
        const double red = sceneView.red;

        std::vector<polygon2> parts;
        for (const sceneTriangle& t : s.triangles) {
            // The cross product gives the normal of the side from which the corners run
            // counterclockwise; a positive product with the direction to the eye means that this
            // side is seen. A triangle seen exactly edge-on gives zero and is left out, which
            // loses nothing because it projects to a line.
            const bool front = dot(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]), cam.eye - t.p[0]) > 0;
            if (t.twoSided || front) {
                parts.push_back(visiblePart(v, t, window));
            }
        }
        // The union counts a place once however many triangles cover it, just as only the nearest
        // surface there may add to the red. A piece left inside its cutter would be gathered twice
        // and push the red above this area.
        EXPECT_NEAR(red, unionArea::areaOfUnionBySlabs(parts), kPixelAreaTolerance);
        std::vector<polygon2> pieces;
        for (int i = 0; i < v.visible.triangles.count; ++i) {
            // A clipped triangle can have more than three corners but stays convex, as the
            // intersection below needs.
            const polygon2 piece = unionArea::clipToConvex(cornersOf(*v.visible.triangles[i]), window);
            for (const polygon2& other : pieces) {
                // Tested in addition to the red, because the surplus of an overlap could be offset
                // by a gap elsewhere in the pixel, and because this tolerance is a thousand times
                // finer.
                EXPECT_LE(unionArea::areaOfConvexIntersection(piece, other), kAreaTolerance);
            }
            pieces.push_back(piece);
        }
    }
}

} // namespace
