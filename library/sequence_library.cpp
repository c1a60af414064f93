/*
 * Lists, reads, renames and deletes sequences, which come from the built-in bank or from files
 * below a root folder. An id starting with factory: leads to the bank by index; other ids go
 * through the path guard before a file is touched. Rename and delete hold the user sequences lock
 * from the guard to the last file operation, while listing and reading take no lock. Failures come
 * back as text, except in the listing, which skips what it cannot read.
 */
#include "library/sequence_library.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "library/factory_sequences.hpp"
#include "library/file_extension.hpp"
#include "library/library_locks.hpp"
#include "library/path_guards.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

// The user's files: <root>/<genre folder>/<name>.tamseq, nothing shallower or deeper.
std::vector<fs::path> user_sequence_files(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator genres(root, ec);
    if (ec) return files;
    for (; genres != fs::directory_iterator(); genres.increment(ec)) {
        if (ec) break;
        fs::directory_iterator entries(genres->path(), ec);
        if (ec) {
            // A plain file beside the genre folders, or a folder that cannot be opened, is passed
            // over; its error is cleared so that it does not count against the outer walk.
            ec.clear();
            continue;
        }
        for (; entries != fs::directory_iterator(); entries.increment(ec)) {
            if (ec) break;
            if (has_extension(entries->path(), "tamseq")) files.push_back(entries->path());
        }
        ec.clear();
    }
    // Byte order of the genre folder's name, then of the file name.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        // Folder names are compared on their own because a space ranks below the slash: as whole
        // strings, Bass 2/a would come before Bass/a. Directory iteration has no fixed order, so
        // the listing gets its order here.
        const std::string ga = a.parent_path().filename().string(), gb = b.parent_path().filename().string();
        if (ga != gb) return ga < gb;
        return a.filename().string() < b.filename().string();
    });
    return files;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

std::vector<SequenceInfo> list_sequences(const fs::path& root) {
    const auto& bank = factory_sequence_bank();
    std::vector<SequenceInfo> list;
    list.reserve(bank.size());
    // The id is built from the position in the bank, the same index get_sequence uses to look the
    // pattern up.
    for (std::size_t n = 0; n < bank.size(); ++n)
        list.push_back({factory_sequence_id(n), bank[n].name, bank[n].genre, "factory"});
    for (const fs::path& path : user_sequence_files(root)) {
        auto file = read_user_sequence(path);
        if (file) list.push_back({path.string(), std::move(file->name), std::move(file->genre), "user"});
    }
    return list;
}

std::expected<params::SeqDto, std::string> get_sequence(const fs::path& root, std::string_view id) {
    if (id.starts_with("factory:")) {
        const auto index = factory_sequence_index(id);
        if (!index) return std::unexpected("unknown sequence: " + std::string(id));
        const auto& bank = factory_sequence_bank();
        if (*index >= bank.size()) return std::unexpected("unknown sequence: " + std::string(id));
        // The bank is held by reference, so the caller gets a clone it can change without altering
        // the bank.
        return params::clone_seq_dto(bank[*index].seq);
    }
    auto path = resolve_sequence_path(std::string(id), root);
    if (!path) return std::unexpected(std::move(path.error()));
    auto file = read_user_sequence(*path);
    if (!file) return std::unexpected(std::move(file.error()));
    file->seq.name = std::move(file->name);
    file->seq.origin = "user";
    return std::move(file->seq);
}

std::expected<SequenceInfo, std::string> rename_sequence(const fs::path& root, std::string_view id,
                                                         std::string_view name, std::string_view genre) {
    // Held to the end of the function: between the test for a free place and the write, another
    // holder of this lock could otherwise take that place.
    const std::lock_guard held(user_sequences_lock());
    auto old_path = resolve_sequence_path(std::string(id), root);
    if (!old_path) return std::unexpected(std::move(old_path.error()));
    auto old_file = read_user_sequence(*old_path);
    if (!old_file) return std::unexpected(std::move(old_file.error()));
    auto place = user_sequence_place(root, name, genre);
    if (!place) return std::unexpected(std::move(place.error()));

    // Settled before the write. When the new name and genre lead to the file already there, the
    // occupied test must not refuse it, and the removal below must not delete what was just
    // written.
    const bool in_place = same_file(place->file, *old_path);
    std::error_code ec;
    // symlink_status does not follow links, so even a link with a missing target counts as an
    // occupied place.
    if (!in_place && fs::exists(fs::symlink_status(place->file, ec)))
        return std::unexpected("another sequence already uses " + place->file.string());

    auto info = write_user_sequence(*place, std::move(old_file->seq));
    // A failed write returns before the removal, so the old file is still there.
    if (!info || in_place) return info;
    // As a patch move: unless this rename removed the old file, the new one goes again, so an
    // error answer means nothing changed.
    if (!fs::remove(*old_path, ec) || ec) {
        // remove answers false without an error when the file was already gone; the code is filled
        // in so that the message names a reason.
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        std::error_code ignored;
        fs::remove(place->file, ignored);
        return std::unexpected(old_path->string() + ": " + ec.message());
    }
    return info;
}

std::expected<void, std::string> delete_sequence(const fs::path& root, std::string_view id) {
    const std::lock_guard held(user_sequences_lock());
    auto path = resolve_sequence_path(std::string(id), root);
    if (!path) return std::unexpected(std::move(path.error()));
    std::error_code ec;
    // Only a removal done by this call counts as success, so deleting a file that has already gone
    // is an error.
    if (!fs::remove(*path, ec) || ec) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::unexpected(path->string() + ": " + ec.message());
    }
    return {};
}

}  // namespace tamberline::library
