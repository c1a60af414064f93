#pragma once
// Raw DEFLATE streams (no zlib or gzip wrapper) for the soundbank body.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tamberline::banks {

// At level 9. Fails with the compressor's description.
std::expected<std::vector<unsigned char>, std::string> deflate_raw(std::span<const unsigned char> data);

enum class InflateFault { corrupt, incomplete, too_large };

// The whole stream, which must end exactly where the data ends: bytes after its end count as
// corrupt. Output beyond `limit` bytes stops the inflation with too_large, so a small file can
// never demand more memory than the limit.
std::expected<std::string, InflateFault> inflate_raw(std::span<const unsigned char> data, std::size_t limit);

// "corrupt deflate stream" or "incomplete deflate stream".
const char* inflate_fault_text(InflateFault fault);

}  // namespace tamberline::banks
