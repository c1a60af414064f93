#include "host/bounded_file_read.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberline::host {
namespace {

FileReadError system_error(int code) {
    return {FileReadFailure::SystemError, std::system_category().message(code)};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::expected<std::vector<std::byte>, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes) {
    // Non-blocking open: opening a FIFO must not wait for a writer. The checks then use the
    // opened file itself, so a swap of the path after the check cannot get past them.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(system_error(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileReadError{FileReadFailure::NotRegularFile, {}});
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        return std::unexpected(FileReadError{FileReadFailure::TooLarge, {}});
    }
    std::vector<std::byte> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (true) {
        // A file that grew since the check is read up to one byte past the limit, then refused.
        if (filled == bytes.size()) {
            if (bytes.size() > max_bytes) return std::unexpected(FileReadError{FileReadFailure::TooLarge, {}});
            bytes.resize(std::min(max_bytes + 1, bytes.size() + 65536));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace tamberline::host
