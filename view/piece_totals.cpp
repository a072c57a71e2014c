#include "view/piece_totals.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "view/ray_camera.h"
#include "visibility/records.h"

namespace viewer {

namespace {

// The series of meanInverseOverTriangle runs where no corner's z is farther than this fraction from the
// corners' mean: each term is then at most a quarter of the one before, and 27 terms reach the last bit.
constexpr double kSeriesSpread = 0.25;

// Stop adding terms once two in a row change the sum by less than this fraction of it (odd terms vanish
// where the corners' spread is symmetric).
constexpr double kSeriesEnd = 1e-17;

// A triangle cut this many times in four is summed by the series however wide its spread: only z so close
// to 0 (a point at the horizon of a near-clipped face) gets there.
constexpr int kMaxCuts = 40;

// The terms a series for the widest spread can need.
constexpr int kMaxTerms = 200;

double seriesMean(double z0, double z1, double z2) {
    const double m = (z0 + z1 + z2) / 3;
    const double d0 = z0 / m - 1;
    const double d1 = z1 / m - 1;
    const double d2 = z2 / m - 1;
    // The mean of (l0 d0 + l1 d1 + l2 d2)^k over the triangle's barycentric coordinates is
    // 2 h_k(d) / ((k + 1)(k + 2)), h_k the complete homogeneous symmetric polynomial of degree k, built by
    // the recurrence of its generating function 1 / ((1 - d0 t)(1 - d1 t)(1 - d2 t)).
    double a = 1;
    double b = 1;
    double c = 1;
    double sum = 1;
    double sign = 1;
    double previous = INFINITY;
    for (int k = 1; k < kMaxTerms; ++k) {
        a = d0 * a;
        b = d1 * b + a;
        c = d2 * c + b;
        sign = -sign;
        const double term = sign * 2 * c / ((k + 1.0) * (k + 2.0));
        sum += term;
        if (std::fabs(term) + std::fabs(previous) <= kSeriesEnd * std::fabs(sum)) {
            break;
        }
        previous = term;
    }
    return sum / m;
}

double meanInverse(double z0, double z1, double z2, int cuts) {
    const double m = (z0 + z1 + z2) / 3;
    const double spread = std::max({std::fabs(z0 - m), std::fabs(z1 - m), std::fabs(z2 - m)});
    if (spread <= kSeriesSpread * m || cuts >= kMaxCuts) {
        return seriesMean(z0, z1, z2);
    }
    // Four triangles of equal area through the edges' midpoints, where z is the corners' mean.
    const double m01 = 0.5 * (z0 + z1);
    const double m12 = 0.5 * (z1 + z2);
    const double m20 = 0.5 * (z2 + z0);
    return 0.25 * (meanInverse(z0, m01, m20, cuts + 1) + meanInverse(m01, z1, m12, cuts + 1) +
                   meanInverse(m20, m12, z2, cuts + 1) + meanInverse(m01, m12, m20, cuts + 1));
}

// The base colour of a diffuse shader whose base is a flat colour.
bool diffuseAlbedo(const shader* s, vec3& albedo) {
    const auto* diffuse = dynamic_cast<const lambertianShader*>(s);
    if (diffuse == nullptr) {
        return false;
    }
    const auto* flat = dynamic_cast<const flatColorShader*>(diffuse->base.get());
    if (flat == nullptr) {
        return false;
    }
    albedo = {flat->color.r, flat->color.g, flat->color.b};
    return true;
}

} // namespace

double meanInverseOverTriangle(double z0, double z1, double z2) {
    if (!(z0 > 0 && z1 > 0 && z2 > 0)) {
        return NAN;
    }
    return meanInverse(z0, z1, z2, 0);
}

bodyFactTable::bodyFactTable(const bodyList& list) {
    facts_.reserve(static_cast<size_t>(list.bodies.count));
    for (int i = 0; i < list.bodies.count; ++i) {
        const ::body* b = list.bodies.items[i];
        bodyFacts f;
        f.owner = b;
        f.index = i;
        f.light = i < list.lightCount;
        if (const auto* flat = dynamic_cast<const planar*>(b)) {
            f.normal = flat->normal;
        }
        f.diffuse = diffuseAlbedo(b->surfaceShader.get(), f.albedo);
        facts_.push_back(f);
    }
    std::sort(facts_.begin(), facts_.end(), [](const bodyFacts& p, const bodyFacts& q) {
        return std::less<const ::body*>()(p.owner, q.owner);
    });
}

const bodyFacts& bodyFactTable::of(const ::body* b) const {
    const auto at =
        std::lower_bound(facts_.begin(), facts_.end(), b, [](const bodyFacts& f, const ::body* key) {
            return std::less<const ::body*>()(f.owner, key);
        });
    return *at;
}

void pieceTotals::clear() {
    covered = 0;
    depthArea = 0;
    depthIntegral = 0;
    normalSum = {};
    albedoSum = {};
    bodies.clear();
    lightBodies = 0;
}

void pieceTotals::add(const tri2d::triangle& t, const hull& piece) {
    addPiece(*t.body, piece, [&t](double x, double y) { return t.depthAt(x, y); });
}

void pieceTotals::addWhole(const ::body& b, const hull& piece) {
    const auto* flat = dynamic_cast<const planar*>(&b);
    if (flat == nullptr) {
        addPiece(b, piece, [](double, double) { return NAN; });
        return;
    }
    // The ray from the eye through the image point meets the plane at eye + s * d; d reaches the image
    // plane, so the point's inverse depth is 1 / s.
    const plane& p = flat->plane;
    const vec3& e = camera->eye;
    const double atEye = p.a * e.x + p.b * e.y + p.c * e.z + p.d;
    addPiece(b, piece, [&](double x, double y) {
        const vec3 d = camera->imagePoint({x, y}) - e;
        return -(p.a * d.x + p.b * d.y + p.c * d.z) / atEye;
    });
}

template <class InverseDepth>
void pieceTotals::addPiece(const ::body& b, const hull& piece, const InverseDepth& zAt) {
    const double area = piece.weight;
    if (!(area > 0)) {
        return;
    }
    const bodyFacts& facts = table->of(&b);
    covered += area;

    // Depth: the integral of imageDistance / z over the piece, z linear on it, the piece fanned from its
    // first corner.
    const point2& o = piece.corners[0];
    const double zo = zAt(o.x, o.y);
    double integral = 0;
    double fanned = 0;
    for (int k = 1; k + 1 < piece.count; ++k) {
        const point2& p = piece.corners[k];
        const point2& q = piece.corners[k + 1];
        const double part = 0.5 * ((p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y));
        if (part == 0) {
            continue;
        }
        integral += part * meanInverseOverTriangle(zo, zAt(p.x, p.y), zAt(q.x, q.y));
        fanned += part;
    }
    if (std::isfinite(integral) && fanned > 0) {
        // Weighted by the piece's own area, so that depth is weighed as coverage is.
        depthIntegral += area * (imageDistance * integral / fanned);
        depthArea += area;
    }

    // The normal of the side the eye sees.
    const bool back = b.twoSided && b.backSeenFrom(camera->eye);
    normalSum = normalSum + (back ? -area : area) * facts.normal;
    if (facts.diffuse) {
        albedoSum = albedoSum + area * facts.albedo;
    }

    for (int i = 0; i < bodies.count; ++i) {
        if (bodies.items[i].facts == &facts) {
            bodies.items[i].area += area;
            return;
        }
    }
    bodies.append({&facts, area});
    if (facts.light) {
        ++lightBodies;
    }
}

const pieceTotals::bodyArea* pieceTotals::largest() const {
    const bodyArea* best = nullptr;
    for (int i = 0; i < bodies.count; ++i) {
        const bodyArea& b = bodies.items[i];
        if (best == nullptr || b.area > best->area ||
            (b.area == best->area && b.facts->index < best->facts->index)) {
            best = &b;
        }
    }
    return best;
}

} // namespace viewer
