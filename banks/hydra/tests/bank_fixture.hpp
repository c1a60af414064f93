#pragma once
// .hydra banks for the tests, written with the ZIP library itself: entries in the order given,
// names stored as given, content stored uncompressed unless asked otherwise.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

namespace tamberline::banks::hydra::testing {

struct FixtureEntry {
    std::string name;
    std::string content;
    bool deflated = false;
};

inline void write_bank(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
    std::filesystem::create_directories(path.parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("cannot create " + path.string());
    for (const FixtureEntry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

// Float 1.0, the category byte, the name, its terminator, then the body.
inline std::string patch_entry(std::uint8_t category, std::string_view name, std::string_view body = "") {
    std::string bytes("\x00\x00\x80\x3f", 4);
    bytes.push_back(static_cast<char>(category));
    bytes.append(name);
    bytes.push_back('\0');
    bytes.append(body);
    return bytes;
}

// A patch entry whose words (from byte 22 on, little-endian) are the given ones. The name must
// be short enough to end before byte 22.
inline std::string patch_with_words(std::uint8_t category, std::string_view name, const std::vector<std::uint16_t>& words) {
    std::string bytes = patch_entry(category, name);
    if (bytes.size() > 22) throw std::logic_error("name too long for a word fixture");
    bytes.resize(22, '\0');
    for (std::uint16_t word : words) {
        bytes.push_back(static_cast<char>(word & 0xFF));
        bytes.push_back(static_cast<char>(word >> 8));
    }
    return bytes;
}

// Flips one byte of stored content in the bank file, so that the entry fails its CRC check.
inline void damage_stored_content(const std::filesystem::path& path, std::string_view content) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto at = bytes.find(content);
    if (at == std::string::npos) throw std::logic_error("content not stored plainly");
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace tamberline::banks::hydra::testing
