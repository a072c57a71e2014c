#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The auxiliary outputs a frame may compute beside its colour, from the same visible pieces, as bit flags.
constexpr unsigned kAovCoverage = 1u << 0; // the fraction of the pixel's window covered by any body
constexpr unsigned kAovBody = 1u << 1;     // the body covering most of the window, and its fraction
constexpr unsigned kAovDepth = 1u << 2;    // the mean distance along the view axis over the covered part
constexpr unsigned kAovNormal = 1u << 3;   // the area-weighted mean unit normal of the seen sides
constexpr unsigned kAovAlbedo = 1u << 4;   // the area-weighted base colour of diffuse pieces
constexpr unsigned kAllAovs = kAovCoverage | kAovBody | kAovDepth | kAovNormal | kAovAlbedo;

// The value of kAovBody where no body is seen.
constexpr std::int32_t kNoBody = -1;

// An output's name as the command line and the Python module spell it, and its flag.
struct aovName {
    const char* name;
    unsigned flag;
};
constexpr aovName kAovNames[] = {{"coverage", kAovCoverage},
                                 {"body", kAovBody},
                                 {"depth", kAovDepth},
                                 {"normal", kAovNormal},
                                 {"albedo", kAovAlbedo}};

// The flag of an output's name, or 0 for a name that is none.
unsigned aovFlagOf(const std::string& name);

// The planes of the asked outputs, in the image's pixel order (row 0 at the bottom); the others empty.
// Pixels that see nothing hold coverage 0, body kNoBody, depth NaN, normal and albedo 0.
struct aovPlanes {
    unsigned wanted = 0;
    std::vector<float> coverage;
    std::vector<std::int32_t> body;
    std::vector<float> bodyCoverage;
    std::vector<float> depth;
    std::vector<float> normal; // three per pixel
    std::vector<float> albedo; // three per pixel

    // Sizes the planes of the wanted outputs for pixels pixels, each holding what seeing nothing gives.
    void allocate(unsigned wantedOutputs, size_t pixels);
};
