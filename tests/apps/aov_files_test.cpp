// penumbra-render --aov: the outputs' files hold what the renderer computes, in both forms.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/headless/image_output.h"
#include "apps/headless/render_command.h"
#include "bodies/builtin_scene.h"
#include "render/aov.h"
#include "render/render_frame.h"
#include "tests/support/temp_folder.h"

namespace {

// The command-line runs and the in-process render share these options, so both describe the same
// picture. The test passes all eight words on by index, so a word added here also needs an entry
// in its argv.
const std::vector<std::string> kView = {"--size", "256x192",      "--divisor", "16",
                                        "--eye",  "1.2,-1.5,0.3", "--target",  "0,0,-0.2"};

// The command changes into the folder first, so output is a name relative to it. Only the two
// paths are quoted; output must hold no space or shell character. If cd fails, the && makes the
// whole command fail.
std::string shellCommand(const std::string& folder, const std::string& output) {
    std::string command = std::string("cd '") + folder + "' && '" + PENUMBRA_RENDER_BIN + "' -o " + output +
                          " --aov coverage,body,depth,normal,albedo --threads 2";
    for (const std::string& a : kView) {
        command += " " + a;
    }
    // Only standard output is dropped; messages on standard error still reach the test log.
    return command + " > /dev/null";
}

// The samples of a PFM of either kind, bottom row first.
std::vector<float> pfmSamples(const std::string& path, int& channels) {
    std::ifstream in(path, std::ios::binary);
    std::string kind;
    int width = 0;
    int height = 0;
    float scale = 0;
    in >> kind >> width >> height >> scale;
    // Extraction stops right after the scale's digits. This drops the one whitespace byte that
    // ends the header; without it each float would be read one byte off.
    in.get();
    channels = kind == "PF" ? 3 : 1;
    std::vector<float> values(static_cast<size_t>(width) * height * channels);
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
    // A short or missing file gives an empty vector, which sameBits then refuses by its size.
    return in ? values : std::vector<float>();
}

// Compares bytes, not float values: a NaN matches the same NaN, and 0 differs from -0. The sizes
// are compared first, so memcmp stays inside both vectors.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(aovFiles, HoldTheRenderersOutputsAsPfmFilesAndExrLayers) {
    const char* argv[] = {"aov",
                          "-o",
                          "x.pfm",
                          kView[0].c_str(),
                          kView[1].c_str(),
                          kView[2].c_str(),
                          kView[3].c_str(),
                          kView[4].c_str(),
                          kView[5].c_str(),
                          kView[6].c_str(),
                          kView[7].c_str()};
    renderCommand command;
    std::string error;
    ASSERT_TRUE(parseRenderCommand(static_cast<int>(std::size(argv)), argv, command, error)) << error;
    // This is the reference. The runs below ask for two threads while this call names no thread
    // count, and the results must still agree to the bit.
    const renderedImage image = renderImageWithAovs(sceneBodyList(), command.settings, kAllAovs);
    const std::vector<aovLayer> layers = aovLayers(image);
    ASSERT_EQ(layers.size(), 6u);

    tempFolder folder;
    ASSERT_EQ(std::system(shellCommand(folder.path().string(), "x.pfm").c_str()), 0);
    ASSERT_EQ(std::system(shellCommand(folder.path().string(), "x.exr").c_str()), 0);
    Imf::InputFile exr((folder.path() / "x.exr").c_str());
    // Both ends of the data window belong to it, hence the + 1: columns 0 to 15 make 16.
    const Imath::Box2i window = exr.header().dataWindow();
    ASSERT_EQ(window.max.x - window.min.x + 1, image.cols);
    ASSERT_EQ(window.max.y - window.min.y + 1, image.rows);
    for (const aovLayer& layer : layers) {
        SCOPED_TRACE(layer.name);
        // The PFM holds the layer's channels interleaved.
        int channels = 0;
        const std::vector<float> pfm =
            pfmSamples((folder.path() / ("x." + layer.name + ".aov.pfm")).string(), channels);
        ASSERT_EQ(static_cast<size_t>(channels), layer.channels.size());
        for (size_t c = 0; c < layer.channels.size(); ++c) {
            std::vector<float> fromPfm;
            // With three channels, c = 1 picks samples 1, 4, 7 and so on.
            for (size_t k = c; k < pfm.size(); k += layer.channels.size()) {
                fromPfm.push_back(pfm[k]);
            }
            EXPECT_TRUE(sameBits(fromPfm, layer.planes[c])) << layer.channels[c];
            // The EXR's channel, top row first.
            const std::string name = layer.name + "." + layer.channels[c];
            // Needed before the read, because OpenEXR fills a slice whose channel the file lacks
            // with a default value instead of failing.
            ASSERT_NE(exr.header().channels().findChannel(name.c_str()), nullptr) << name;
            std::vector<float> topFirst(static_cast<size_t>(image.cols) * image.rows);
            Imf::FrameBuffer frame;
            // A slice's base is the address of pixel (0, 0), so this layout relies on a data
            // window that starts at the origin.
            frame.insert(name.c_str(), Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(topFirst.data()),
                                                  sizeof(float), sizeof(float) * image.cols));
            exr.setFrameBuffer(frame);
            exr.readPixels(window.min.y, window.max.y);
            std::vector<float> bottomFirst;
            // The layer's planes start with the bottom row, so the rows are copied last to first
            // before comparing.
            for (int row = image.rows - 1; row >= 0; --row) {
                bottomFirst.insert(bottomFirst.end(), topFirst.begin() + row * image.cols,
                                   topFirst.begin() + (row + 1) * image.cols);
            }
            EXPECT_TRUE(sameBits(bottomFirst, layer.planes[c])) << name;
        }
    }
    // The body's plane holds the indices, -1 where nothing is seen.
    for (size_t k = 0; k < image.aovs.body.size(); ++k) {
        // Entry 1 of the layers is the body layer. Its plane stores the integer indices as floats,
        // so they are converted the same way here.
        ASSERT_EQ(static_cast<float>(image.aovs.body[k]), layers[1].planes[0][k]);
    }
}

} // namespace
