#pragma once
// Raw DEFLATE streams (no zlib or gzip wrapper) for the soundbank body.
#include <cstddef>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::banks {

// At level 9. Large inputs are compressed in slices on several threads, each slice primed with
// the text before it, into one stream whose bytes depend only on the input. Fails with the
// compressor's description.
std::expected<std::vector<unsigned char>, std::string> deflate_raw(std::span<const unsigned char> data);

enum class InflateFault { corrupt, incomplete, too_large };

// Inflated bytes in a buffer that grows by realloc: a large block is remapped rather than copied,
// so a payload of many megabytes is written once and never zero-filled.
class InflatedText {
public:
    std::string_view view() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }

private:
    friend std::expected<InflatedText, InflateFault> inflate_raw(std::span<const unsigned char>, std::size_t);
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes_;
    std::size_t size_ = 0;
};

// The whole stream, which must end exactly where the data ends: bytes after its end count as
// corrupt. Output beyond `limit` bytes stops the inflation with too_large, so a small file can
// never demand more memory than the limit.
std::expected<InflatedText, InflateFault> inflate_raw(std::span<const unsigned char> data, std::size_t limit);

// "corrupt deflate stream" or "incomplete deflate stream".
const char* inflate_fault_text(InflateFault fault);

}  // namespace tamberline::banks
