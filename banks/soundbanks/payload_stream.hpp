#pragma once
// The enciphered soundbank body turned into payload text piece by piece: deciphered, inflated and
// checked as UTF-8 through small buffers, so that opening a large bank never holds a deciphered
// copy of the body nor the whole inflated text, which the reader only walks once.
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "banks/soundbanks/crypto.hpp"

struct z_stream_s;

namespace tamberline::banks {

class PayloadStream {
public:
    PayloadStream(std::span<const unsigned char> body, const Digest& stream_key, ByteView nonce, std::size_t limit);
    ~PayloadStream();
    PayloadStream(const PayloadStream&) = delete;
    PayloadStream& operator=(const PayloadStream&) = delete;

    // The next piece of text, valid UTF-8 and never empty; empty at the end or at the first fault.
    // A piece stays readable until the next call.
    std::string_view next();

    // True when the stream ended exactly where the body does, within the limit, as valid UTF-8.
    // Any fault (of the stream, its size or its text) is for the whole reader to word.
    bool whole() const { return ended_ && !failed_; }

private:
    void feed();

    std::unique_ptr<z_stream_s> z_;
    std::span<const unsigned char> body_;
    Digest stream_key_;
    std::vector<unsigned char> nonce_;
    std::size_t limit_;
    std::size_t fed_ = 0;      // body bytes deciphered so far
    std::size_t inflated_ = 0;
    std::vector<unsigned char> input_;
    std::vector<char> output_;
    std::size_t held_at_ = 0;  // where the bytes of an unfinished UTF-8 sequence wait
    std::size_t held_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace tamberline::banks
