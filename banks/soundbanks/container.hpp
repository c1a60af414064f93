#pragma once
// The soundbank file (.tam): "TAMPACK1", one line of header JSON, the deflated and enciphered
// patch list, and a 32-byte tag that checks password and integrity before anything is
// deciphered. Bytes in, bytes or records out: no file work and no state here.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "banks/soundbanks/settings.hpp"

namespace tamberline::banks {

struct SoundbankPatch {
    std::string name;
    std::string category;
    std::string mood;
    std::string designer;
    std::string params;  // the SynthParams JSON text, carried verbatim
    bool operator==(const SoundbankPatch&) const = default;
};

struct SoundbankContent {
    std::string name;
    std::string owner;
    std::string description;
    std::string author;
    std::vector<SoundbankPatch> patches;
    std::optional<std::string> legal;
    std::optional<std::string> cover;  // base64 of a JPEG or PNG, without a "data:" prefix
    bool user_bank = true;
    bool operator==(const SoundbankContent&) const = default;
};

// Views into the bytes handed to open_soundbank; not authenticated.
struct SoundbankParts {
    nlohmann::json header;
    std::string_view header_text;
    std::span<const unsigned char> body;
    std::span<const unsigned char> tag;
};

inline constexpr std::size_t legal_limit = 65'536;
inline constexpr std::size_t description_limit = 4'096;
inline constexpr std::size_t author_limit = 256;
inline constexpr std::size_t cover_limit = 4'194'304;
inline constexpr std::size_t inflated_limit = 536'870'912;

std::expected<std::vector<unsigned char>, std::string> write_soundbank(const SoundbankContent& content,
                                                                       std::string_view password,
                                                                       std::uint64_t seed);

std::expected<SoundbankParts, std::string> open_soundbank(std::span<const unsigned char> data);

// `approved` is the legal statement the user accepted. Banks of kind "factory" are tried with
// `factory_key` first, then with `password`.
std::expected<SoundbankContent, std::string> read_soundbank(std::span<const unsigned char> data,
                                                            std::string_view password,
                                                            const std::optional<std::string>& approved,
                                                            std::string_view factory_key = factory_passphrase());

// The reader's work after authentication, with the inflation limit as a parameter so that its
// boundary can be checked on small data.
std::expected<SoundbankContent, std::string> read_soundbank_payload(std::span<const unsigned char> deciphered,
                                                                    std::size_t limit);

// "image/jpeg" for FF D8 FF, "image/png" for the PNG signature, else nothing.
std::optional<std::string_view> picture_type(std::span<const unsigned char> bytes);

inline std::span<const unsigned char> byte_span(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace tamberline::banks
