/*
 * Compresses and expands bare deflate streams held wholly in memory, using zlib. Both directions
 * run the same loop: offer the unread input and the unused output as slices, call zlib, then
 * advance in_at and out_at by what it took and gave. The pointers are set anew in every round
 * because resizing the output may move it. The z_stream is local to the call, so calls share no
 * state.
 */
#include "banks/raw_deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tamberline::banks {

namespace {

constexpr int raw_window_bits = -15;  // negative: no zlib header or trailer
constexpr std::size_t chunk = 1 << 16;

// zlib counts in unsigned int; larger inputs are fed in slices.
uInt slice(std::size_t left) { return static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX)); }

}  // namespace

std::expected<std::vector<unsigned char>, std::string> deflate_raw(std::span<const unsigned char> data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, raw_window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(std::string("corrupt deflate stream"));
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    std::size_t in_at = 0, out_at = 0;
    int status = Z_OK;
    while (status == Z_OK || status == Z_BUF_ERROR) {
        if (out_at == out.size()) out.resize(out.size() + chunk);
        z.next_in = const_cast<unsigned char*>(data.data() + in_at);
        z.avail_in = slice(data.size() - in_at);
        z.next_out = out.data() + out_at;
        z.avail_out = slice(out.size() - out_at);
        const uInt in_before = z.avail_in, out_before = z.avail_out;
        // Once the rest fits in one slice this stays true in later rounds, as zlib wants Z_FINISH
        // repeated until it reports the stream's end. Empty input is last at once.
        const bool last = in_at + z.avail_in == data.size();
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        in_at += in_before - z.avail_in;
        out_at += out_before - z.avail_out;
        // Without progress the next round would be the same again; leaving here ends in the error
        // below.
        if (status == Z_BUF_ERROR && in_before == z.avail_in && out_before == z.avail_out) break;
    }
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::unexpected(std::string("corrupt deflate stream"));
    out.resize(out_at);
    return out;
}

std::expected<std::string, InflateFault> inflate_raw(std::span<const unsigned char> data, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, raw_window_bits) != Z_OK) return std::unexpected(InflateFault::corrupt);
    std::string out;
    // With a limit of 100 and 50 bytes of data this is min(101, max(65536, 200)) = 101. The byte
    // beyond the limit gives a stream of exactly 100 bytes room to reach its end mark and exposes
    // a longer one.
    out.resize(std::min(limit + 1, std::max<std::size_t>(chunk, data.size() * 4)));
    std::size_t in_at = 0, out_at = 0;
    int status = Z_OK;
    while (true) {
        if (out_at == out.size()) {
            if (out_at > limit) break;  // one byte past the limit is proof enough
            out.resize(std::min(limit + 1, out.size() * 2));
        }
        z.next_in = const_cast<unsigned char*>(data.data() + in_at);
        z.avail_in = slice(data.size() - in_at);
        z.next_out = reinterpret_cast<unsigned char*>(out.data() + out_at);
        z.avail_out = slice(out.size() - out_at);
        const uInt in_before = z.avail_in, out_before = z.avail_out;
        status = inflate(&z, Z_NO_FLUSH);
        in_at += in_before - z.avail_in;
        out_at += out_before - z.avail_out;
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) break;
        // No progress with input left means the output is full; with none left, the data ended early.
        if (in_before == z.avail_in && out_before == z.avail_out && in_at == data.size()) break;
    }
    inflateEnd(&z);
    // Tested before the status, since a stream of limit + 1 bytes may have reached its proper end.
    if (out_at > limit) return std::unexpected(InflateFault::too_large);
    if (status == Z_STREAM_END) {
        if (in_at != data.size()) return std::unexpected(InflateFault::corrupt);  // bytes after the stream
        out.resize(out_at);
        return out;
    }
    if (status == Z_OK || status == Z_BUF_ERROR) return std::unexpected(InflateFault::incomplete);
    return std::unexpected(InflateFault::corrupt);
}

// too_large shares the wording of corrupt, so a caller that wants to tell them apart tests for it
// first.
const char* inflate_fault_text(InflateFault fault) {
    return fault == InflateFault::incomplete ? "incomplete deflate stream" : "corrupt deflate stream";
}

}  // namespace tamberline::banks
