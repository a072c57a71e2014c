#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/geometry.h"
#include "tests/oracles/coverage_oracle.h"
#include "view/ray_camera.h"

// The fuzz harnesses' inputs and checks, shared by the libFuzzer harnesses and by the unit test that
// replays the stored corpora. Every decoder is total: any byte string gives a valid, bounded case (bytes
// past the end read as zero), so a failed check is a mismatch between the code under test and its oracle,
// never a malformed input. Each harness's case is defined in its own file (pixel_case.cpp, light_case.cpp,
// config_case.cpp, scene_case.cpp); byte_reader.h reads the bytes.
namespace fuzzCases {

// No class of case finds open faults today. One that does is passed unexamined by the checks unless the
// environment variable PENUMBRA_OPEN_FAULTS is set (its inputs kept in fuzz/open/); decoding does not depend
// on it, so a stored input means the same case either way. Put each class back for good once it is settled.
bool openFaultsIncluded();

// A body of several triangles in one plane, as scene files make them: its points and its index triples,
// which may name points it does not have (the body list drops those).
struct meshBody {
    std::vector<vec3> points;
    std::vector<indexTriple> triples;
    bool twoSided = false;
};

// A few triangles seen through one window of a 16 x 12 image: a whole pixel or five, or a mote at the
// projection of a triangle's edge.
struct pixelCase {
    std::vector<coverage::worldTriangle> scene; // a body each
    meshBody mesh;                              // one more body, when it has points
    vec3 eye;
    vec3 target;
    vec3 up;
    double fov = 0;
    rayCamera camera;  // looking from eye at target, sized to the image
    vec3 direction;    // the viewing direction (unit), which places the near plane
    double column = 0; // the window [column, column + side] x [row, row + side]
    double row = 0;
    double side = 1;         // in image pixels: 1 or 5, or a mote down to 1/128
    bool prepared = false;   // the view runs over the frame's prepared bodies, as the renderer's do
    double scale = 1;        // the scene's unit
    double nearDistance = 0; // the scene's, in its unit
};

pixelCase decodePixelCase(const std::uint8_t* data, std::size_t size);
// The triangles of the case: the scene's, then the mesh's triples that name its points.
std::vector<coverage::worldTriangle> trianglesOf(const pixelCase& c);
// The window's area gathered by the engine for the scene made of flat white ordinary bodies.
double engineArea(const pixelCase& c);
// An empty string when the engine's area is finite and within 1e-6 of the window's area of the oracle's
// (at least the area of a few dropped slivers, for motes), and the window cover of culling, when it tells
// what the window sees, gives the pixel view's colour bit for bit; otherwise what went wrong, with the case
// written out.
std::string checkPixelCase(const std::uint8_t* data, std::size_t size);

// One light query: a surface point and normal, one or two lights clear of the slab that the light view's
// near plane cuts away, and a few occluders that lie wholly on the point's side of every light's plane.
struct lightCase {
    vec3 point;
    vec3 normal; // unit
    std::vector<coverage::worldTriangle> lights;
    meshBody firstLight; // when it has points, the first light is this body of several triangles instead
    std::vector<coverage::worldTriangle> occluders;
    double scale = 1;        // the scene's unit
    double nearDistance = 0; // the scene's, in its unit
};

lightCase decodeLightCase(const std::uint8_t* data, std::size_t size);
// The triangles of light k: its triangle, or the first light's triples that name its points.
std::vector<coverage::worldTriangle> lightTriangles(const lightCase& c, size_t k);
// An empty string when the engine's light is finite and each light's share equals the oracle's form
// factor of its visible part, which lies in [0, the unoccluded form factor]; otherwise what went wrong.
std::string checkLightCase(const std::uint8_t* data, std::size_t size);

// An empty string when the configuration reader's table for the bytes as a file equals the table of the
// reading rules and every name, key and value is trimmed and free of comments and line ends.
std::string checkConfigCase(const std::uint8_t* data, std::size_t size);

// An empty string when the scene-file loader, given the bytes as an OBJ text (optionally followed by a
// line "%%" and the text of the material file "m.mtl"), either builds a lit scene whose corners are all
// finite and within kMaxSceneCoordinate or fails with a one-line message that names one of the two files;
// otherwise what went wrong. A leading byte 1 to 5 makes the rest a file of a mesh format instead (.gltf,
// .glb, .ply, .stl, .off, written to a scratch file and loaded from there), 6 to 10 the same with the
// light rig.
std::string checkSceneCase(const std::uint8_t* data, std::size_t size);

} // namespace fuzzCases
