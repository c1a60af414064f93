#include "library/read_whole_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberline::library {

namespace {

std::string larger_than(std::size_t limit) { return "larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
    // Without waiting: a pipe or device named like a patch must not stall the listing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return std::unexpected(std::string(folder ? std::strerror(EISDIR) : "not a regular file"));
    }
    // Refused before a byte is held: a sparse file of many gigabytes costs nothing to make.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        ::close(fd);
        return std::unexpected(larger_than(limit));
    }
    std::string bytes;
    if (info.st_size > 0) bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    while (true) {
        if (have == bytes.size()) {
            // The file grew while it was read: still no more than the limit.
            if (have > limit) {
                ::close(fd);
                return std::unexpected(larger_than(limit));
            }
            bytes.resize(bytes.size() + 4096);
        }
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int failure = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(failure)));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have > limit) return std::unexpected(larger_than(limit));
    bytes.resize(have);
    return bytes;
}

}  // namespace tamberline::library
