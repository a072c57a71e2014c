/*
 * Checks how RGB pixels become PPM bytes and how files are replaced on disk without leaving stray
 * ones behind. The byte tests pin the header, the row order and the packing. The file tests work
 * in a temporary folder and look both at the returned result and at what the folder holds
 * afterwards. A replacingFile is used in a fixed order: construct it on the target, ask isOpen,
 * then commit or let it go out of scope. The free functions also explain a failure in an error
 * string, matched here on the quoted target path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/image_files.h"
#include "io/replacing_file.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// The length comes from the string, so zero bytes inside s are kept, and a char of \xff becomes
// 255.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

using byteList = std::vector<std::uint8_t>;

} // namespace

TEST(ppmBytes, PutsTheTopRowFirst) {
    // Bottom row red, green; top row blue, white, as OpenGL reads them: bottom row first.
    const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::string header = "P6\n2 2\n255\n";
    ASSERT_EQ(header.size(), 11u);
    // The explicit length 12 is needed because the pixels contain zero bytes, at which a plain C
    // string would end.
    const std::string expected = header + std::string("\x00\x00\xff\xff\xff\xff\xff\x00\x00\x00\xff\x00", 12);
    EXPECT_EQ(ppmBytes(2, 2, rgb), bytesOf(expected));
}

TEST(ppmBytes, RowsArePackedWithoutPadding) {
    // 3 x 2: a row of 9 bytes, not padded to 12.
    std::vector<std::uint8_t> rgb(18);
    for (int i = 0; i < 18; ++i) {
        rgb[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<std::uint8_t> bytes = ppmBytes(3, 2, rgb.data());
    const std::string header = "P6\n3 2\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 18);
    for (int i = 0; i < 9; ++i) {
        // The output starts with the input's second row: its first pixel byte is 9, and byte 0 of
        // the input lands 9 places later.
        EXPECT_EQ(bytes[header.size() + i], 9 + i);
        EXPECT_EQ(bytes[header.size() + 9 + i], i);
    }
}

TEST(ppmBytes, EmptyImageIsJustTheHeader) {
    EXPECT_EQ(ppmBytes(0, 0, nullptr), bytesOf("P6\n0 0\n255\n"));
}

TEST(replacingFile, AppearsOnlyWhenCommittedAndOverwrites) {
    tempFolder folder;
    // The old text is longer than the new, so writing over it without truncating would leave a
    // visible tail.
    const std::string target = folder.write("image000.ppm", "old content that is longer");
    {
        // The inner scope runs the destructor before the folder is counted, so whatever it cleans
        // up is already gone.
        replacingFile file(target);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(readText(target), "old content that is longer") << "the target changed before the commit";
        EXPECT_TRUE(file.commit(bytesOf("new")));
    }
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST(replacingFile, AbandonedFileLeavesNothing) {
    tempFolder folder;
    {
        replacingFile file(folder.file("image001.ppm"));
        ASSERT_TRUE(file.isOpen());
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(replacingFile, UnopenableFileIsSkipped) {
    tempFolder folder;
    replacingFile file(folder.file("missing-folder/image000.ppm"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.commit(bytesOf("x")));
}

TEST(replacingFile, TargetThatCannotBeReplacedIsNotReportedAndLeavesNothing) {
    tempFolder folder;
    const fs::path blocker = folder.path() / "image000.ppm";
    // A folder with something in it stands at the target path. Opening still succeeds, so the
    // failure can only show in commit's result.
    fs::create_directories(blocker / "inside");
    {
        replacingFile file(blocker.string());
        ASSERT_TRUE(file.isOpen());
        EXPECT_FALSE(file.commit(bytesOf("P6\n1 1\n255\nabc")));
    }
    EXPECT_TRUE(fs::is_directory(blocker / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(writeFileReplacing, ReplacesTheWholeFile) {
    tempFolder folder;
    const fs::path target = folder.path() / "x.ppm";
    std::string error;
    ASSERT_TRUE(writeFileReplacing(target.string(), byteList(1000, 'a'), error)) << error;
    const byteList shorter = bytesOf("new");
    ASSERT_TRUE(writeFileReplacing(target.string(), shorter, error)) << error;
    EXPECT_EQ(readFile(target), shorter);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"x.ppm"});
    // Empty contents are a valid write, not an error: the file stays and its size drops from 3 to
    // 0.
    ASSERT_TRUE(writeFileReplacing(target.string(), {}, error)) << error;
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(writeFileReplacing, FailureLeavesNothingBehind) {
    tempFolder folder;
    fs::create_directory(folder.path() / "taken.ppm");
    // The unnamed stream is destroyed at the end of the statement, so the file is closed before
    // the cases use it as a parent folder.
    std::ofstream(folder.path() / "file") << "x";
    struct testCase {
        const char* name;
        const char* target;
    };
    const testCase cases[] = {
        {"missing folder", "missing/x.ppm"},
        {"target is a folder", "taken.ppm"},
        {"folder is a file", "file/x.ppm"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = (folder.path() / c.target).string();
        std::string error;
        EXPECT_FALSE(writeFileReplacing(target, bytesOf("data"), error));
        EXPECT_NE(error.find("cannot write '" + target + "'"), std::string::npos) << error;
        // The same listing holds after each case, since a failed write may add neither a temporary
        // file nor the missing folder.
        EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"file", "taken.ppm"}));
        EXPECT_TRUE(fs::is_empty(folder.path() / "taken.ppm"));
    }
}

TEST(outputFolderWritable, NeedsAnExistingFolder) {
    tempFolder folder;
    std::string error;
    EXPECT_TRUE(outputFolderWritable((folder.path() / "x.ppm").string(), error)) << error;
    const std::string missing = (folder.path() / "missing" / "x.ppm").string();
    EXPECT_FALSE(outputFolderWritable(missing, error));
    EXPECT_NE(error.find("cannot write '" + missing + "'"), std::string::npos) << error;
    // Neither the successful check nor the failed one may leave a trace: no probe file, no x.ppm
    // and no newly created folder.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}
