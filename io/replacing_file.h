#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file that appears under its name only when complete. The bytes go to a new temporary file beside the
// target, which is renamed over it once every byte is written and the file closed; otherwise the
// temporary file is removed and the target is untouched.
class replacingFile {
  public:
    // Creates the temporary file for name.
    explicit replacingFile(const std::string& name);
    replacingFile(const replacingFile&) = delete;
    replacingFile& operator=(const replacingFile&) = delete;
    // Removes the temporary file if it was not committed.
    ~replacingFile();

    bool isOpen() const { return fd_ >= 0; }
    // Writes bytes, closes the file and renames it over the target. True when the target now holds them.
    bool commit(const std::vector<std::uint8_t>& bytes);
    // The errno of the step that failed, 0 while nothing has.
    int error() const { return error_; }

  private:
    bool fail();

    std::string name_;
    std::string temporaryName_;
    int fd_ = -1;
    int error_ = 0;
};

// Writes bytes through a replacingFile. On failure returns false and puts "cannot write 'path': reason"
// into error.
bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// Checks, before a long piece of work, that the folder of path exists and takes new files; if not
// returns false and describes the problem in error as writeFileReplacing would.
bool outputFolderWritable(const std::string& path, std::string& error);
