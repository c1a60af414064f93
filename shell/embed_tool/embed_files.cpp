// Build step: packs every file under a folder into a C++ table of raw Brotli streams.
// Usage: embed_files <page folder> <output .cpp>
// The output is rewritten only when the folder's contents changed, so an unchanged page
// neither recompresses nor recompiles.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string path;  // "/assets/x.js"
    std::string bytes;
};

// Binary mode keeps the bytes exactly as stored, which the fingerprint and the recorded size both
// rely on.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the running hash, so calls chain: hashing "a" and then "b" equals hashing "ab". The
// unsigned char keeps bytes above 0x7f from being sign-extended into the upper bits, and the
// product wraps modulo 2^64.
std::uint64_t fnv1a(std::uint64_t h, std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The match is case-sensitive and only selects the compression effort, so a miss such as ".PNG"
// costs build time but not correctness.
bool already_compressed(std::string_view path) {
    for (std::string_view ext : {".woff2", ".woff", ".png", ".jpg", ".jpeg", ".webp", ".gif"})
        if (path.ends_with(ext)) return true;
    return false;
}

std::string compress(const Input& in) {
    // Text gets the best ratio; fonts and pictures are compressed already and only get a quick pass.
    const int quality = already_compressed(in.path) ? 5 : BROTLI_MAX_QUALITY;
    // The mode is a hint to the encoder; the unpacked bytes are the same whichever is chosen.
    const auto mode = in.path.ends_with(".woff2") || in.path.ends_with(".woff") ? BROTLI_MODE_FONT : BROTLI_MODE_TEXT;
    std::size_t size = BrotliEncoderMaxCompressedSize(in.bytes.size());
    if (size == 0) size = 16;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, in.bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(in.bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return {};
    // The encoder received size as the buffer's capacity and overwrote it with the stream's real
    // length.
    out.resize(size);
    return out;
}

// A string literal: printable characters as they are, the rest as three-digit octal escapes.
void write_literal(std::ostream& out, std::string_view bytes) {
    out << '"';
    std::size_t column = 0;
    for (unsigned char c : bytes) {
        // The compiler joins adjacent literals, so the break adds nothing to the data. It falls
        // between whole bytes, and a source line can reach 163 characters when an escape starts at
        // column 159.
        if (column >= 160) {
            out << "\"\n\"";
            column = 0;
        }
        // The question mark is escaped too, so that no trigraph can form in the literal.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out << static_cast<char>(c);
            ++column;
        } else {
            // Three digits are needed because an octal escape ends after at most three: byte 1
            // followed by the character 2 becomes \0012 and still reads as two bytes. Byte 206
            // gives 3, 1 and 6, so \316.
            const char esc[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                 static_cast<char>('0' + (c & 7)), 0};
            out << esc;
            column += 4;
        }
    }
    out << '"';
}

std::string cxx_comment_safe(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    // Each pass breaks one terminator with a space and cannot create another, so the loop ends.
    for (std::size_t at; (at = s.find("*/")) != std::string::npos;) s.replace(at, 2, "* /");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: embed_files <page folder> <output .cpp>\n", stderr);
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path output = argv[2];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "embed_files: %s is not a folder\n", root.c_str());
        return 1;
    }
    std::vector<Input> inputs;
    // An error in increment() sets ec and moves the iterator to the end, so the check after the
    // loop tells an aborted walk from a finished one.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The generic form uses forward slashes, so with the added slash the result is the page
        // address that lookups use.
        const auto relative = fs::relative(it->path(), root, ec).generic_string();
        inputs.push_back({"/" + relative, read_all(it->path())});
    }
    if (ec) {
        std::fprintf(stderr, "embed_files: cannot read %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    // Lookup in read_embedded_file() is a binary search and needs this order. Directory order is
    // unspecified, so sorting also keeps the fingerprint stable between runs.
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.path < b.path; });

    std::uint64_t fingerprint = 14695981039346656037ull;
    for (const auto& in : inputs) {
        fingerprint = fnv1a(fingerprint, in.path);
        // Ends the path with a byte no path contains. Otherwise "/a" with 12 bytes and "/a1" with
        // 2 bytes would both begin as "/a12".
        fingerprint = fnv1a(fingerprint, std::string_view("\0", 1));
        fingerprint = fnv1a(fingerprint, std::to_string(in.bytes.size()));
        fingerprint = fnv1a(fingerprint, in.bytes);
    }
    const std::string first_line = "// embed_files " + std::to_string(fingerprint) + " " + std::to_string(inputs.size());
    {
        std::ifstream existing(output);
        std::string line;
        // getline drops the line break, so the comparison is with the bare key. Returning here
        // leaves the output's modification time alone.
        if (existing && std::getline(existing, line) && line == first_line) return 0;
    }

    std::ostringstream out;
    out << first_line << "\n// Made by the build from " << cxx_comment_safe(root.string()) << "; not to be edited.\n"
        << "#include \"shell/embedded_files.hpp\"\n\nnamespace tamberline::shell {\nnamespace {\n\n";
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto packed = compress(inputs[i]);
        // Even an empty file packs to a non-empty stream, so an empty result for a file with
        // content means the encoder failed.
        if (packed.empty() && !inputs[i].bytes.empty()) {
            std::fprintf(stderr, "embed_files: cannot compress %s\n", inputs[i].path.c_str());
            return 1;
        }
        out << "/* " << cxx_comment_safe(inputs[i].path) << " */\nconstexpr char file_" << i << "[] = ";
        write_literal(out, packed);
        out << ";\n\n";
        sizes.push_back(packed.size());
    }
    out << "constexpr EmbeddedFile table[] = {\n";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        out << "    {";
        write_literal(out, inputs[i].path);
        // The packed length is written out because the stream may contain zero bytes and the array
        // carries an extra terminator.
        out << ", {file_" << i << ", " << sizes[i] << "}, " << inputs[i].bytes.size() << "},\n";
    }
    // C++ has no zero-length arrays, so an empty folder gets one filler row; the span's length of
    // 0 keeps it out of view.
    if (inputs.empty()) out << "    {\"\", {}, 0},\n";
    out << "};\n\n}  // namespace\n\nstd::span<const EmbeddedFile> embedded_file_table() { return {table, "
        << inputs.size() << "}; }\n\n}  // namespace tamberline::shell\n";

    // Writing beside the output and renaming means an interrupted run cannot leave a half-written
    // file whose first line already matches the key.
    const fs::path temporary = output.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        // Flushing brings out a full disk before the rename; the block then closes the file.
        if (!file.flush()) {
            std::fprintf(stderr, "embed_files: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    fs::rename(temporary, output, ec);
    if (ec) {
        std::fprintf(stderr, "embed_files: cannot write %s: %s\n", output.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
