// OpenEXR through the OpenEXR library, written into memory.

#include "io/image_files.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

#include <algorithm>
#include <exception>

namespace {

// An output stream into a byte vector; the library seeks back to fill in its offset table.
class memoryStream final : public Imf::OStream {
  public:
    // Keeps a reference to the caller's vector, so that vector must outlive the stream.
    explicit memoryStream(std::vector<std::uint8_t>& bytes) : Imf::OStream("memory"), bytes_(bytes) {}

    // Grows the vector only when the write ends past its present size. After a seek back the bytes
    // are overwritten in place and the tail stays: with 100 bytes held, 8 bytes written at 20
    // leave the size at 100 and the position at 28.
    void write(const char c[], int n) override {
        const size_t end = position_ + static_cast<size_t>(n);
        if (end > bytes_.size()) {
            bytes_.resize(end);
        }
        std::copy(c, c + n, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ = end;
    }
    uint64_t tellp() override { return position_; }
    void seekp(uint64_t pos) override { position_ = static_cast<size_t>(pos); }

  private:
    std::vector<std::uint8_t>& bytes_;
    size_t position_ = 0;
};

} // namespace

bool exrBytes(int width, int height, const float* rgb, std::vector<std::uint8_t>& bytes, std::string& error) {
    return exrBytes(width, height, rgb, {}, bytes, error);
}

bool exrBytes(int width, int height, const float* rgb, const std::vector<exrChannel>& more,
              std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    if (width <= 0 || height <= 0) {
        error = "OpenEXR: an image needs at least one pixel";
        return false;
    }
    // Scan lines run top to bottom in the file: turn the rows over once.
    const size_t rowSamples = static_cast<size_t>(width) * 3;
    // With height 3, top 0 takes row 2 of the buffer, top 1 row 1 and top 2 row 0.
    std::vector<float> topFirst(rowSamples * static_cast<size_t>(height));
    for (int top = 0; top < height; ++top) {
        const float* row = rgb + static_cast<size_t>(height - 1 - top) * rowSamples;
        std::copy(row, row + rowSamples, topFirst.begin() + static_cast<std::ptrdiff_t>(top * rowSamples));
    }
    const size_t w = static_cast<size_t>(width);
    std::vector<std::vector<float>> moreTopFirst;
    for (const exrChannel& c : more) {
        // Checked before the copy below, which reads w values for each of the rows.
        if (c.values.size() != w * static_cast<size_t>(height)) {
            error = "OpenEXR: channel " + c.name + " has the wrong number of values";
            return false;
        }
        std::vector<float> values(c.values.size());
        for (int top = 0; top < height; ++top) {
            const float* row = c.values.data() + static_cast<size_t>(height - 1 - top) * w;
            std::copy(row, row + w, values.begin() + static_cast<std::ptrdiff_t>(top * w));
        }
        moreTopFirst.push_back(std::move(values));
    }
    try {
        Imf::Header header(width, height);
        const char* names[] = {"R", "G", "B"};
        Imf::FrameBuffer frame;
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            // Each slice starts at its own component of the first pixel and steps over whole
            // pixels. For width 4 the strides are 12 and 48 bytes, so green at x 1, y 2 lies at
            // byte 4 + 12 + 96 = 112.
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(topFirst.data() + c),
                                              sizeof(float) * 3, sizeof(float) * rowSamples));
        }
        for (size_t k = 0; k < more.size(); ++k) {
            header.channels().insert(more[k].name, Imf::Channel(Imf::FLOAT));
            // The frame buffer holds only addresses, so topFirst and moreTopFirst must stay
            // unchanged until the pixels are written.
            frame.insert(more[k].name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(moreTopFirst[k].data()),
                                                  sizeof(float), sizeof(float) * w));
        }
        // Declared before the file so that it is destroyed after it: the library's file object
        // seeks back and writes its offset table in its destructor. The bytes are therefore
        // complete only once this block is left.
        memoryStream stream(bytes);
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(frame);
        file.writePixels(height);
    } catch (const std::exception& e) {
        error = std::string("OpenEXR: ") + e.what();
        // Drops whatever was written before the failure, so that a false return leaves no partial
        // file.
        bytes.clear();
        return false;
    }
    return true;
}
