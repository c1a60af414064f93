/*
 * Turns an enciphered, deflated body into text on demand. next() moves leftover bytes to the front
 * of output_ and inflates behind them until the buffer is full or the stream ends, calling feed()
 * to decipher more body when zlib has used up its input. Text is handed out only up to a character
 * boundary. ended_ and failed_ stay set once set, so later calls return empty and whole() tells a
 * good end from a fault.
 */
#include "banks/soundbanks/payload_stream.hpp"

#include <openssl/crypto.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "library/unicode_text.hpp"

namespace tamberline::banks {

namespace {

constexpr std::size_t input_piece = 1 << 16;  // whole keystream blocks
constexpr std::size_t output_piece = 1 << 18;
// feed() numbers keystream blocks as fed_ / 32, which is exact only while the pieces before the
// last are multiples of 32 bytes.
static_assert(input_piece % 32 == 0);

// Bytes at the end of `text` that begin a UTF-8 sequence not yet complete; they are checked with
// the piece that completes them.
std::size_t unfinished_sequence(const char* text, std::size_t size) {
    // Walks back to the lead byte: for a text ending in E2 82 it passes 82, finds E2 at back 2
    // with length 3, and holds 2 bytes.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

PayloadStream::PayloadStream(std::span<const unsigned char> body, const Digest& stream_key, ByteView nonce,
                             std::size_t limit)
    : z_(std::make_unique<z_stream_s>()), body_(body), stream_key_(stream_key), nonce_(nonce.begin(), nonce.end()),
      limit_(limit), input_(input_piece), output_(output_piece) {
    if (inflateInit2(z_.get(), -15) != Z_OK) throw std::bad_alloc();
}

PayloadStream::~PayloadStream() {
    inflateEnd(z_.get());
    OPENSSL_cleanse(stream_key_.data(), stream_key_.size());
    OPENSSL_cleanse(input_.data(), input_.size());
}

void PayloadStream::feed() {
    const std::size_t n = std::min(input_piece, body_.size() - fed_);
    std::memcpy(input_.data(), body_.data() + fed_, n);
    // The last argument is the block number: the second piece starts at byte 65536, so at block
    // 2048.
    apply_keystream(stream_key_, nonce_, std::span(input_.data(), n), fed_ / 32);
    fed_ += n;
    z_->next_in = input_.data();
    z_->avail_in = static_cast<uInt>(n);
}

std::string_view PayloadStream::next() {
    while (!ended_ && !failed_) {
        std::memmove(output_.data(), output_.data() + held_at_, held_);
        std::size_t filled = held_;
        while (filled < output_.size() && !ended_ && !failed_) {
            if (z_->avail_in == 0) {
                if (fed_ == body_.size()) {
                    failed_ = true;  // the body ended before the stream did
                    break;
                }
                feed();
            }
            z_->next_out = reinterpret_cast<unsigned char*>(output_.data() + filled);
            z_->avail_out = static_cast<uInt>(output_.size() - filled);
            const int status = inflate(z_.get(), Z_NO_FLUSH);
            const std::size_t now = output_.size() - z_->avail_out;
            // Held bytes were counted when they were inflated, so only new ones are added.
            inflated_ += now - filled;
            filled = now;
            if (status == Z_STREAM_END) {
                ended_ = true;
                if (z_->avail_in != 0 || fed_ != body_.size()) failed_ = true;  // bytes after the stream
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                failed_ = true;
            }
            if (inflated_ > limit_) failed_ = true;
        }
        if (failed_) break;
        // Once the stream has ended nothing can complete a cut sequence, so it goes to the check
        // too and fails there.
        const std::size_t complete = ended_ ? filled : filled - unfinished_sequence(output_.data(), filled);
        if (!library::is_valid_utf8(std::string_view(output_.data(), complete))) {
            failed_ = true;
            break;
        }
        held_at_ = complete;
        held_ = filled - complete;
        if (complete > 0) return {output_.data(), complete};
    }
    return {};
}

}  // namespace tamberline::banks
