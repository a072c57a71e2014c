#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// A small OBJ scene for the warnings and --two-sided: a cube of side 2 standing on a square floor of side
// 10 (y up), under a square lamp of side 2 at height 6. Each part can be wound the wrong way.
struct cubeScene {
    bool cube = true;         // with the cube
    bool cubeOutwards = true; // the cube's corners run counter-clockwise seen from outside
    bool floorUp = true;      // the floor's front faces up
    bool lampDown = true;     // the lamp shines down
    double lampEmission = 20; // Ke of the lamp, grey
};

// The OBJ text; its materials are in cube.mtl (cubeSceneMtl).
inline std::string cubeSceneObj(const cubeScene& s) {
    std::string obj = "mtllib cube.mtl\n";
    const char* corners[] = {"-1 0 -1", "1 0 -1", "1 2 -1", "-1 2 -1", "-1 0 1", "1 0 1", "1 2 1", "-1 2 1"};
    for (const char* c : corners) {
        obj += std::string("v ") + c + "\n";
    }
    obj += "v -1 6 -1\nv 1 6 -1\nv 1 6 1\nv -1 6 1\n";                 // lamp: 9..12
    obj += "v -5 -0.01 -5\nv 5 -0.01 -5\nv 5 -0.01 5\nv -5 -0.01 5\n"; // floor: 13..16
    obj += "usemtl lamp\n";
    obj += s.lampDown ? "f 9 10 11 12\n" : "f 12 11 10 9\n";
    obj += "usemtl white\n";
    obj += s.floorUp ? "f 13 16 15 14\n" : "f 13 14 15 16\n";
    if (s.cube) {
        // Counter-clockwise seen from outside.
        const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                 {3, 4, 8, 7}, {2, 3, 7, 6}, {1, 5, 8, 4}};
        for (const auto& q : quads) {
            char line[64];
            if (s.cubeOutwards) {
                std::snprintf(line, sizeof line, "f %d %d %d %d\n", q[0], q[1], q[2], q[3]);
            } else {
                std::snprintf(line, sizeof line, "f %d %d %d %d\n", q[3], q[2], q[1], q[0]);
            }
            obj += line;
        }
    }
    return obj;
}

inline std::string cubeSceneMtl(const cubeScene& s) {
    char lamp[128];
    std::snprintf(lamp, sizeof lamp, "newmtl lamp\nKd 0 0 0\nKe %.17g %.17g %.17g\n", s.lampEmission,
                  s.lampEmission, s.lampEmission);
    return std::string("newmtl white\nKd 0.8 0.8 0.8\n") + lamp;
}

// Writes the scene into folder as NAME.obj and cube.mtl; returns the OBJ file's path.
inline std::filesystem::path writeCubeScene(const std::filesystem::path& folder, const std::string& name,
                                            const cubeScene& s) {
    std::ofstream(folder / "cube.mtl") << cubeSceneMtl(s);
    const std::filesystem::path path = folder / (name + ".obj");
    std::ofstream(path) << cubeSceneObj(s);
    return path;
}
