#include "banks/soundbanks/raw_deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace tamberline::banks {

namespace {

constexpr int raw_window_bits = -15;  // negative: no zlib header or trailer
constexpr std::size_t chunk = 1 << 16;
// Input bytes per slice of a parallel compression: large enough that priming and the sync marker
// between slices cost the ratio nothing that shows. Fixed, so the output never depends on the
// number of threads.
constexpr std::size_t slice_size = 1 << 20;
constexpr std::size_t window_size = 1 << 15;

// zlib counts in unsigned int; larger inputs are fed in slices.
uInt slice(std::size_t left) { return static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX)); }

// Half the cores at most, so an export leaves room for the sound and the window.
unsigned compression_threads() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
}

using Compressed = std::expected<std::vector<unsigned char>, std::string>;

// data[begin, end), primed with the window of input before it so that matches may reach back
// across the cut. A slice that is not the last ends byte-aligned in a sync flush and without a
// final block, so the slices joined are one stream.
Compressed deflate_slice(std::span<const unsigned char> data, std::size_t begin, std::size_t end, bool last) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, raw_window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(std::string("corrupt deflate stream"));
    if (begin > 0) {
        const std::size_t primed = std::min(begin, window_size);
        if (deflateSetDictionary(&z, data.data() + begin - primed, static_cast<uInt>(primed)) != Z_OK) {
            deflateEnd(&z);
            return std::unexpected(std::string("corrupt deflate stream"));
        }
    }
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    // A quarter of the input is room for text; the loop grows it for anything denser.
    std::vector<unsigned char> out((end - begin) / 4 + chunk);
    std::size_t in_at = begin, out_at = 0;
    int status = Z_OK;
    while (true) {
        if (out_at == out.size()) out.resize(out.size() * 2);
        z.next_in = const_cast<unsigned char*>(data.data() + in_at);
        z.avail_in = slice(end - in_at);
        z.next_out = out.data() + out_at;
        z.avail_out = slice(out.size() - out_at);
        const uInt in_before = z.avail_in, out_before = z.avail_out;
        const bool whole = in_at + z.avail_in == end;
        status = deflate(&z, whole ? flush : Z_NO_FLUSH);
        in_at += in_before - z.avail_in;
        out_at += out_before - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        if (status == Z_BUF_ERROR && in_before == z.avail_in && out_before == z.avail_out) break;
        // A sync flush is complete once all input is taken and room for output was left over.
        if (!last && whole && in_at == end && z.avail_out > 0) {
            status = Z_STREAM_END;
            break;
        }
    }
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::unexpected(std::string("corrupt deflate stream"));
    out.resize(out_at);
    return out;
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> deflate_raw(std::span<const unsigned char> data) {
    const std::size_t slices = std::max<std::size_t>(1, (data.size() + slice_size - 1) / slice_size);
    if (slices == 1) return deflate_slice(data, 0, data.size(), true);

    std::vector<Compressed> parts(slices);
    std::atomic<std::size_t> next{0};
    std::exception_ptr thrown;
    std::atomic_flag caught = ATOMIC_FLAG_INIT;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < slices;) {
            try {
                const std::size_t begin = i * slice_size;
                parts[i] = deflate_slice(data, begin, std::min(data.size(), begin + slice_size), i + 1 == slices);
            } catch (...) {
                if (!caught.test_and_set()) thrown = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t wanted = std::min<std::size_t>(compression_threads(), slices) - 1;
        for (std::size_t t = 0; t < wanted; ++t) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads only make it slower
            }
        }
        work();
    }
    if (thrown) std::rethrow_exception(thrown);

    std::size_t total = 0;
    for (const Compressed& part : parts) {
        if (!part) return std::unexpected(part.error());
        total += part->size();
    }
    std::vector<unsigned char> out;
    out.reserve(total);
    for (const Compressed& part : parts) out.insert(out.end(), part->begin(), part->end());
    return out;
}

std::expected<InflatedText, InflateFault> inflate_raw(std::span<const unsigned char> data, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, raw_window_bits) != Z_OK) return std::unexpected(InflateFault::corrupt);
    InflatedText out;
    std::size_t capacity = 0;
    const auto grow = [&](std::size_t wanted) {
        char* bigger = static_cast<char*>(std::realloc(out.bytes_.get(), wanted));
        if (!bigger) {
            inflateEnd(&z);
            throw std::bad_alloc();
        }
        (void)out.bytes_.release();
        out.bytes_.reset(bigger);
        capacity = wanted;
    };
    grow(std::min(limit + 1, std::max<std::size_t>(chunk, data.size() * 4)));
    std::size_t in_at = 0, out_at = 0;
    int status = Z_OK;
    while (true) {
        if (out_at == capacity) {
            if (out_at > limit) break;  // one byte past the limit is proof enough
            grow(std::min(limit + 1, capacity * 2));
        }
        z.next_in = const_cast<unsigned char*>(data.data() + in_at);
        z.avail_in = slice(data.size() - in_at);
        z.next_out = reinterpret_cast<unsigned char*>(out.bytes_.get() + out_at);
        z.avail_out = slice(capacity - out_at);
        const uInt in_before = z.avail_in, out_before = z.avail_out;
        status = inflate(&z, Z_NO_FLUSH);
        in_at += in_before - z.avail_in;
        out_at += out_before - z.avail_out;
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) break;
        // No progress with input left means the output is full; with none left, the data ended early.
        if (in_before == z.avail_in && out_before == z.avail_out && in_at == data.size()) break;
    }
    inflateEnd(&z);
    if (out_at > limit) return std::unexpected(InflateFault::too_large);
    if (status == Z_STREAM_END) {
        if (in_at != data.size()) return std::unexpected(InflateFault::corrupt);  // bytes after the stream
        out.size_ = out_at;
        return out;
    }
    if (status == Z_OK || status == Z_BUF_ERROR) return std::unexpected(InflateFault::incomplete);
    return std::unexpected(InflateFault::corrupt);
}

const char* inflate_fault_text(InflateFault fault) {
    return fault == InflateFault::incomplete ? "incomplete deflate stream" : "corrupt deflate stream";
}

}  // namespace tamberline::banks
