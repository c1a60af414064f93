#pragma once
// Why one .hydra bank could not be read. Callers put the bank's path in front of the text.
#include <cstdint>
#include <string>

namespace tamberline::banks::hydra {

struct HydraReadError {
    enum class Kind { Io, Zip, TooShort, NameLength };
    Kind kind = Kind::Io;
    std::string text;          // Io, Zip: the system's or the archive reader's words
    std::uint64_t length = 0;  // TooShort: the entry's byte count; NameLength: always 0

    static HydraReadError io(std::string text) { return {Kind::Io, std::move(text), 0}; }
    static HydraReadError zip(std::string text) { return {Kind::Zip, std::move(text), 0}; }
};

// "I/O error: {}", "zip error: {}", "patch too short: {} bytes", "patch name length {} out of range".
std::string describe(const HydraReadError& error);

}  // namespace tamberline::banks::hydra
