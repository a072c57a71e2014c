#include "visibility/predicates.h"

namespace tri2d {

namespace {

// Error-free transformations: a + b = sum + error and a * b = product + error exactly, as long as nothing
// overflows. Splitting a double into two halves of 26 bits makes the product of the halves exact.
constexpr double kSplitter = 134217729.0; // 2^27 + 1

void twoSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    error = (a - aVirtual) + (b - bVirtual);
}

void split(double a, double& high, double& low) {
    const double c = kSplitter * a;
    const double big = c - a;
    high = c - big;
    low = a - high;
}

void twoProduct(double a, double b, double& product, double& error) {
    product = a * b;
    double aHigh, aLow, bHigh, bLow;
    split(a, aHigh, aLow);
    split(b, bHigh, bLow);
    error = aLow * bLow - (((product - aHigh * bHigh) - aLow * bHigh) - aHigh * bLow);
}

// A sum of doubles kept without rounding as an expansion: components of increasing magnitude that do not
// overlap, zeros dropped. Its sign is the sign of its largest component.
struct expansion {
    static constexpr int kMaxComponents = 16;
    double components[kMaxComponents];
    int count = 0;

    void add(double b) {
        int kept = 0;
        double q = b;
        for (int i = 0; i < count; ++i) {
            double sum, error;
            twoSum(q, components[i], sum, error);
            q = sum;
            if (error != 0) {
                components[kept++] = error;
            }
        }
        if (q != 0) {
            components[kept++] = q;
        }
        count = kept;
    }

    int sign() const {
        if (count == 0) {
            return 0;
        }
        return components[count - 1] > 0 ? 1 : -1;
    }
};

} // namespace

int exactSideSign(double px, double py, double qx, double qy, double xx, double xy, double threshold) {
    // orient(p, q, x) = px*qy - py*qx + qx*xy - qy*xx + xx*py - xy*px, each product split into two doubles.
    const double factors[6][2] = {{px, qy}, {-py, qx}, {qx, xy}, {-qy, xx}, {xx, py}, {-xy, px}};
    expansion sum;
    for (const auto& f : factors) {
        double product, error;
        twoProduct(f[0], f[1], product, error);
        sum.add(product);
        sum.add(error);
    }
    sum.add(-threshold);
    return sum.sign();
}

} // namespace tri2d
