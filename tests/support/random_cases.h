#pragma once

// Seeded random tests run their full number of cases normally and a tenth of it under the sanitizers,
// which slow every case down by an order of magnitude.
constexpr int randomCases(int full) {
#ifdef PENUMBRA_SANITIZED
    return full / 10 > 0 ? full / 10 : 1;
#else
    return full;
#endif
}
