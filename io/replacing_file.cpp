/*
 * Writes a byte buffer to a path by way of a temporary file and a rename. The constructor opens
 * the temporary file, commit fills and renames it, and fd_ tells the later steps whether a
 * descriptor is still open. A failed open is kept in error_ and makes commit return false.
 */
#include "io/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Temporary names tried before giving up, in case earlier runs left some behind.
constexpr int kTemporaryNameAttempts = 100;

} // namespace

replacingFile::replacingFile(const std::string& name) : name_(name) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd_ < 0; ++attempt) {
        temporaryName_ = name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // O_EXCL refuses a name that already exists, so a leftover file is not overwritten; only
        // that refusal moves on to the next number.
        fd_ = open(temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        error_ = errno;
    }
}

replacingFile::~replacingFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporaryName_.c_str());
    }
}

bool replacingFile::fail() {
    // Saved first, because close and unlink may change errno.
    error_ = errno;
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    unlink(temporaryName_.c_str());
    return false;
}

bool replacingFile::commit(const std::vector<std::uint8_t>& bytes) {
    if (fd_ < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        // write may take fewer bytes than asked; the next pass continues from done.
        done += static_cast<size_t>(n);
    }
    const int closed = close(fd_);
    // Cleared before the rename, so that neither fail nor the destructor closes the descriptor
    // again.
    fd_ = -1;
    if (closed != 0 || std::rename(temporaryName_.c_str(), name_.c_str()) != 0) {
        return fail();
    }
    return true;
}

bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    replacingFile file(path);
    if (!file.commit(bytes)) {
        error = "cannot write '" + path + "': " + std::strerror(file.error());
        return false;
    }
    return true;
}

bool outputFolderWritable(const std::string& path, std::string& error) {
    const size_t slash = path.rfind('/');
    // a.ppm gives ".", /a.ppm gives "/" and out/a.ppm gives "out".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}
