#include "library/write_file_whole.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

std::string os_error(int code) { return std::strerror(code); }

// A name in the target's own folder, so the final rename never crosses file systems, and a short
// one of its own, so any target name the system takes has a temporary name it takes too.
fs::path temporary_beside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".tamberline-";  // appended: "literal" + string trips a false -Wrestrict of GCC 12 at -O3
    name.append(std::to_string(::getpid())).append("-").append(std::to_string(counter.fetch_add(1))).append(".tmp");
    return target.parent_path() / name;
}

// Moves the finished temporary file into place, over an existing target or only where none is.
int put_in_place(const fs::path& temp, const fs::path& target, bool replace) {
    if (replace) return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link is refused just the same when the name is taken.
    if (::link(temp.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temp.c_str());
    return 0;
}

std::expected<void, std::string> write_through_temporary(const fs::path& target, std::span<const char> bytes,
                                                         bool replace, Durability durability) {
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporary_beside(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    }
    if (fd < 0) return std::unexpected(os_error(EEXIST));
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    int failure = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!failure && durability == Durability::each_file && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    if (!failure) failure = put_in_place(temp, target, replace);
    if (failure) {
        ::unlink(temp.c_str());
        return std::unexpected(os_error(failure));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_whole(const fs::path& target, std::span<const char> bytes,
                                                  Durability durability) {
    return write_through_temporary(target, bytes, true, durability);
}

std::expected<void, std::string> flush_file_system(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno));
    const int failure = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (failure) return std::unexpected(os_error(failure));
    return {};
}

std::expected<void, std::string> write_new_file_whole(const fs::path& target, std::span<const char> bytes) {
    return write_through_temporary(target, bytes, false, Durability::each_file);
}

std::expected<void, std::string> write_file_creating_parents(const fs::path& target, std::span<const char> bytes) {
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    return write_file_whole(target, bytes);
}

}  // namespace tamberline::library
