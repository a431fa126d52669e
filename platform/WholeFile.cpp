/*
 * Chooses between two routes by what stat finds at the path; both send the bytes through writeAll,
 * which leaves its reason in errno for fail to turn into text.
 */
#include "platform/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller to report.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        // A write may be partial: after 4 of 10 bytes, the next starts at offset 4 with 6 left.
        done += size_t(n);
    }
    return true;
}
}  // namespace

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    auto fail = [&](int err) {
        if (error) *error = std::strerror(err);
        return false;
    };
    struct stat st {};
    const bool inPlace = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (inPlace) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        bool ok = writeAll(fd, bytes);
        // Kept before close can overwrite errno, so the first failure is the one reported.
        int err = errno;
        if (::close(fd) != 0 && ok) ok = false, err = errno;
        return ok || fail(err);
    }
    // In the target's own directory, because rename cannot cross filesystems.
    const std::string temp = path + ".part-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno);
    bool ok = writeAll(fd, bytes);
    int err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) ::unlink(temp.c_str());
    return ok || fail(err);
}
