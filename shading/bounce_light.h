#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bodies/fcolor.h"
#include "bodies/geometry.h"
#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"

class body;
struct bodyList;
struct surfaceHit;
namespace viewer {
class view;
}

// The light that the surface point of b which hit names receives, for shading a piece of view v: through
// a light view of v's depth less one, or, where v has meshes of bounced light, through a light view that
// only hides plus the bounced light of the meshes.
fcolor pointLight(const body& b, viewer::view& v, const surfaceHit& hit);

// The light that diffuse surfaces reflect onto each other, computed once per frame for every ordinary
// diffuse triangle of a scene on an adaptive mesh of that triangle, before any pixel is shaded.
//
// Level 0 holds each triangle's direct light (what incomingLight gives with no bounce), level k (1 to the
// number of bounces) the light that bounces 1 to k add to it. A mesh is a tree of triangles cut into four
// at their edges' midpoints. Level 0 is cut where the linear interpolation between a node's corners misses
// its midpoints by more than a few times the tolerance (shadow and penumbra edges), and interpolates
// linearly; the bounced levels are smooth and interpolate quadratically through the corners and midpoints,
// cut where that misses the centroid by more than the tolerance. A value of level k >= 1 at a mesh point
// is gathered through a light view that bounces: each ordinary piece it sees reflects its albedo times the
// light of levels 0 and k - 1 of its mesh, integrated over the piece through the mesh's tree: a node
// wholly inside the piece and small seen from the point counts its mean value times its exact form factor,
// a small node that the piece's outline cuts its part inside at the value of that part's centroid, and
// any other node its children.
//
// A pixel lit with bounces takes the direct light from a light view that only hides, as without them, and
// adds the bounced light that its mesh holds at the point. Every value depends only on its point, so the
// meshes are the same whatever the order or the threads that build them; once built they are read only.
class bounceLight {
  public:
    // A worker's reusable state for building: a light view that only hides and one that bounces, and
    // the stores of one mesh and one piece's cells.
    class scratch {
      public:
        scratch();
        ~scratch();
        scratch(const scratch&) = delete;
        scratch& operator=(const scratch&) = delete;

      private:
        friend class bounceLight;
        std::unique_ptr<viewer::view> hiding;
        std::unique_ptr<viewer::view> bouncing;
        lambertian_hullWeigher weigher;
        // A mesh node to look at, with its corners in its triangle's barycentric coordinates.
        struct visit {
            int index = 0;
            point2 corner[3];
        };
        std::vector<visit> visits;
    };

    // Meshes for the ordinary diffuse bodies of list with `bounces` levels above the direct light, each
    // interpolating to within tolerance (colour units) where its depth allows.
    bounceLight(const bodyList& list, int bounces, double tolerance);
    ~bounceLight();
    bounceLight(const bounceLight&) = delete;
    bounceLight& operator=(const bounceLight&) = delete;

    int bounces() const { return bounces_; }
    // The meshes of one level: one per ordinary diffuse triangle and side that reflects.
    int meshCount() const { return static_cast<int>(meshes_.size()); }
    // The nodes of a level's trees, all meshes together.
    long nodeCount(int level) const;
    // A mesh point whose value a level needs.
    struct pointQuery {
        vec3 point;
        vec3 normal;
        fcolor value; // filled by evaluate
        int mesh = 0;
        std::uint64_t key = 0;
    };
    // Evaluates a batch of mesh points, in any order and on any threads, each by bounceLight::evaluate
    // with a scratch of its thread.
    class pointEvaluator {
      public:
        virtual void evaluate(const bounceLight& light, int level,
                              std::vector<pointQuery>& queries) const = 0;

      protected:
        ~pointEvaluator() = default;
    };
    // Builds every mesh of a level, cutting them all a step at a time and handing each step's new points
    // to the evaluator together; every level below must be built.
    void build(int level, const pointEvaluator& evaluator);
    // Builds every level on the calling thread.
    void buildAll();
    // Fills a query's value for a level.
    void evaluate(int level, pointQuery& query, scratch& s) const;

    // The light that the bounces add at a point of body b whose side faces along normal: level
    // bounces(); black on a body without meshes.
    fcolor bounced(const body& b, const vec3& point, const vec3& normal) const;

    // The light of the given level that a light view that bounces receives from its ordinary pieces:
    // each reflects its albedo times levels 0 and `level` of its meshes (only level 0 when level < 0),
    // integrated over the piece to within tolerance times the piece's form factor.
    fcolor gatherReflected(viewer::view& v, int level, scratch& s) const;

  private:
    struct node {
        // At the corners 0, 1, 2 and the midpoints of the edges 01, 12, 20, by channel. The direct light
        // is interpolated linearly between the corners, the bounced light quadratically through all six.
        float value[6][3] = {};
        float mean[3] = {};           // over the node
        std::int32_t firstChild = -1; // four children in a row, or -1 for a leaf
    };
    struct mesh {
        int body = 0; // index in the list
        vec3 corner[3];
        vec3 normal; // of the side that reflects
        // Barycentric set-up: edges from corner 0 and their dot products.
        vec3 e1;
        vec3 e2;
        double d00 = 0;
        double d01 = 0;
        double d11 = 0;
        double denominator = 0;
    };
    struct bodyMeshes {
        int first = -1; // the body's first mesh, its triangles in order, front then back of each
        int triangles = 0;
        bool twoSided = false;
        bool diffuse = false;
        fcolor albedo;
    };

    // Mesh m's point at barycentric coordinates (i, j) / scale, moved in a little from the triangle's edges.
    vec3 meshPoint(int m, std::int64_t i, std::int64_t j, std::int64_t scale) const;
    // The value at a point of mesh m in level: barycentric look-up in its tree.
    void valueAt(int level, int m, const vec3& point, double out[3]) const;
    // The mesh of body b that holds the point, on the side facing along normal; -1 for none.
    int meshAt(int b, const vec3& point, const vec3& normal) const;
    // The value of the level at a point with the given normal: direct light or gathered bounces.
    fcolor evaluate(int level, const vec3& point, const vec3& normal, scratch& s) const;
    // The value at barycentric weights u, v, w of node `start`'s corners, from the leaf below it that
    // holds the point.
    void descend(int level, const std::vector<node>& tree, int start, double u, double v, double w,
                 double out[3]) const;
    // The value of a leaf of the level at barycentric weights u, v, w of its corners.
    void interpolate(int level, const node& n, double u, double v, double w, double out[3]) const;
    // Adds the light of the level's mesh m inside the outline (convex, counter-clockwise, in the
    // triangle's barycentric coordinates) weighed by its form factor from eye with the given normal.
    void integrateTree(int level, int m, const point2* outline, int outlineCount, const vec3& eye,
                       const vec3& normal, scratch& s, double out[3]) const;
    // Integrates one piece of a light view that bounces (see gatherReflected).
    void integratePiece(viewer::view& v, int level, int b, const fcolor& albedo, const hull& piece,
                        scratch& s, double out[3]) const;

    const bodyList& list_;
    int bounces_ = 0;
    double tolerance_ = 0;
    double sceneSize_ = 0; // the longest side of the diffuse triangles' bounds
    std::vector<bodyMeshes> bodies_;
    std::unordered_map<const body*, int> bodyIndex_;
    std::vector<mesh> meshes_;
    // By level, then mesh: each mesh's nodes, the root first.
    std::vector<std::vector<std::vector<node>>> trees_;
};
