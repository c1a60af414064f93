/*
 * Reads a whole bank file into memory, opens it as a zip and returns the entries the caller's
 * predicate picks, in archive order. Sorting by name is a separate step for the caller. Sizes are
 * limited three times: for the file, for each entry read and for the sum of the kept entries. The
 * first failure ends the read with an error, and no partial list is returned.
 */
#include "banks/hydra/archive.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <zip.h>

#include "host/bounded_file_read.hpp"

namespace tamberline::banks::hydra {

namespace {

// Discarding frees the archive without trying to write anything back, which suits one opened
// read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string count_text(std::uint64_t n) { return std::to_string(n); }

HydraReadError file_error(const host::FileReadError& error) {
    switch (error.failure) {
    case host::FileReadFailure::NotRegularFile: return HydraReadError::io("not a regular file");
    case host::FileReadFailure::TooLarge:
        return HydraReadError::io("file larger than " + count_text(max_bank_file_bytes) + " bytes");
    case host::FileReadFailure::SystemError: break;
    }
    return HydraReadError::io(error.system_text);
}

// The message belongs to the error object, so it is copied before the object is released. The
// caller must not release the error again.
std::string zip_error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Reads the entry to its end. The stated size was checked against the ceiling before this; an
// entry that yields more than it stated is damaged (and would otherwise grow past the ceiling).
std::expected<std::string, HydraReadError> read_entry(zip_file_t* entry, std::uint64_t stated, bool keep) {
    std::string content;
    if (keep) content.reserve(static_cast<std::size_t>(stated));
    std::array<char, 65536> chunk{};
    std::uint64_t total = 0;
    while (true) {
        const zip_int64_t count = zip_fread(entry, chunk.data(), chunk.size());
        if (count < 0) return std::unexpected(HydraReadError::io(zip_file_strerror(entry)));
        if (count == 0) break;
        total += static_cast<std::uint64_t>(count);
        // Checked before appending, so the kept content never grows past the stated size. Entries
        // that are not kept go through the same loop, so damage in them is still found.
        if (total > stated) return std::unexpected(HydraReadError::io("entry longer than its stated size"));
        if (keep) content.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return content;
}

}  // namespace

// The match is case-sensitive and looks only at the end, so a name with folders in front of it
// also counts.
bool is_patch_entry(std::string_view stored_name) { return stored_name.ends_with(".patch"); }

void sort_by_stored_name(std::vector<HydraArchiveEntry>& entries) {
    // A stable sort keeps entries with equal names in their archive order.
    std::stable_sort(entries.begin(), entries.end(), [](const HydraArchiveEntry& a, const HydraArchiveEntry& b) {
        return std::string_view(a.stored_name) < std::string_view(b.stored_name);  // char_traits compare as unsigned
    });
}

std::expected<std::vector<HydraArchiveEntry>, HydraReadError> read_hydra_archive(
    const std::filesystem::path& bank, bool (*keep)(std::string_view stored_name), OtherEntries others) {
    // The zip source below reads from this buffer without owning it, so it must outlive the
    // archive; being declared first, it is destroyed last.
    const auto bytes = host::read_regular_file(bank, max_bank_file_bytes);
    if (!bytes) return std::unexpected(file_error(bytes.error()));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
    if (!source) return std::unexpected(HydraReadError::zip(zip_error_text(&error)));
    const Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A failed open leaves the source with the caller. After a successful one the archive owns
        // it, and freeing it here would be a double free.
        zip_source_free(source);
        return std::unexpected(HydraReadError::zip(zip_error_text(&error)));
    }
    zip_error_fini(&error);

    std::vector<HydraArchiveEntry> kept;
    std::uint64_t kept_bytes = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Each entry is opened before the predicate is asked, so one that cannot be opened fails
        // the whole bank even if nobody wants it.
        const Entry entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) return std::unexpected(HydraReadError::zip(zip_strerror(archive.get())));
        // The raw flag returns the name's bytes as stored, without converting their encoding.
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (!name || zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return std::unexpected(HydraReadError::zip(zip_strerror(archive.get())));
        const bool keeps = keep(name);
        if (!keeps && others == OtherEntries::open_only) continue;
        // The entry limit comes first, so the sum is only formed with a size that is already
        // bounded. Entries that are not kept do not count towards the total.
        if (stat.size > max_entry_bytes || (keeps && kept_bytes + stat.size > max_kept_bytes))
            return std::unexpected(HydraReadError::io("entry " + count_text(index) + " of " + count_text(stat.size) +
                                                      " bytes is larger than a bank entry may be"));
        auto content = read_entry(entry.get(), stat.size, keeps);
        if (!content) return std::unexpected(std::move(content.error()));
        if (!keeps) continue;
        kept_bytes += stat.size;
        kept.push_back({name, std::move(*content)});
    }
    return kept;
}

}  // namespace tamberline::banks::hydra
