/*
 * Installs bank entries into a temporary data folder and checks what is on disk afterwards. The
 * helpers write and read files, list a folder in a stable order and record progress calls, so each
 * test can compare complete results. Together the tests fix the contract of the installer: patches
 * are written and stale ones pruned, the version stamp appears only if the patches could be
 * written, and ensure_factory_bank() does nothing when the stamp is current and patches exist.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "banks/factory/generator.hpp"
#include "banks/factory/install.hpp"
#include "host/wavetable_catalog.hpp"
#include "library/data_dir.hpp"
#include "library/factory_bank.hpp"
#include "library/patch_document.hpp"
#include "testsupport/temporary_data_folder.hpp"

namespace tamberline::banks {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The lambda captures nothing, so that it converts to a plain function pointer; the list travels
// through the context pointer instead. The list must therefore outlive the callback.
library::ProgressCallback recorder(Calls& calls) {
    return {&calls, [](void* context, std::uint64_t done, std::uint64_t total) {
                static_cast<Calls*>(context)->emplace_back(done, total);
            }};
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller goes on. Binary mode keeps line ends as given, which the stamp cases need.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened yields an empty string, the same as an empty file, so callers
// compare with text that is not empty.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> files_below(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), folder));
    // Directory iteration has no fixed order; sorting makes the lists comparable and the content
    // hash below repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

const std::vector<BankEntry>& some_entries() {
    static const std::vector<BankEntry> entries = [] {
        std::vector<BankEntry> all = build_factory_bank();
        // 25 entries keep the tests quick and still cover several progress steps plus a last entry
        // that is not a multiple of ten.
        all.resize(25);
        return all;
    }();
    return entries;
}

// Progress is reported before every tenth entry and before the last, then once at the end. For 25
// entries that gives 0, 10, 20, 24 and 25. If the last index is itself a multiple of ten, it is
// reported once, not twice.
Calls expected_install_calls(std::uint64_t n) {
    Calls calls;
    for (std::uint64_t i = 0; i < n; ++i)
        if (i % 10 == 0 || i + 1 == n) calls.emplace_back(i, n);
    calls.emplace_back(n, n);
    return calls;
}

TEST(FactoryBankInstall, StampAndPatchFileChecks) {
    // Set up before the factory folder is asked for, since the first check expects that folder to
    // hold no stamp.
    testing::TemporaryDataFolder data;
    const fs::path folder = library::factory_dir();
    EXPECT_FALSE(factory_stamp_is_current(folder));
    // The stamp is read as a decimal integer with optional blanks around it and an optional plus
    // sign. So 014 means 14, not octal 12, while 14.0 and 14 x fail on what follows the digits.
    // 4294967310 is 2^32 + 14 and would pass if it were cut to 32 bits.
    const std::vector<std::pair<std::string, bool>> stamps = {
        {"14\n", true},  {"14", true},    {" 14\n", true}, {"+14", true},  {"014", true},  {"\t+014 \r\n", true},
        {"13", false},   {"15", false},   {"14.0", false}, {"-14", false}, {"", false},    {"not a number", false},
        {"14 x", false}, {"+", false},    {"4294967310", false}, {"\xff\x31\x34", false},
    };
    for (const auto& [stamp, current] : stamps) {
        write_text(folder / "bank-version.txt", stamp);
        EXPECT_EQ(factory_stamp_is_current(folder), current) << "stamp: " << stamp;
    }

    EXPECT_FALSE(has_patch_files(folder));
    fs::create_directories(folder / "Pads" / "Folder.tamberline");
    EXPECT_FALSE(has_patch_files(folder));  // a folder named like a patch is no patch
    // Neither counts: the extension is compared with case, and a name that is nothing but
    // .tamberline has no extension. The file four levels down does count, although it is empty, so
    // the search is recursive and looks at names, not content.
    write_text(folder / "Pads" / "x.TAMBERLINE", "");
    write_text(folder / "Pads" / ".tamberline", "");
    EXPECT_FALSE(has_patch_files(folder));
    write_text(folder / "a" / "b" / "c" / "deep.tamberline", "");
    EXPECT_TRUE(has_patch_files(folder));

    // The number is padded to four digits but not cut at five. Each replaced character gives one
    // underscore, so two blanks stay two, and the slashes and dots of a/../b become four, which
    // keeps a preset name from changing the folder.
    EXPECT_EQ(factory_patch_file_name(42, "Two  Blanks"), "0042_Two__Blanks.tamberline");
    EXPECT_EQ(factory_patch_file_name(7, "Slow + Basement"), "0007_Slow___Basement.tamberline");
    EXPECT_EQ(factory_patch_file_name(12345, "a/../b"), "12345_a____b.tamberline");
}

// The folder starts with a mix of stale patches, empty folders, foreign files and links. Pruning
// must remove old patches and the folders left empty, yet keep files without the exact extension
// and stay out of the linked folder, whose target lies outside the bank.
TEST(FactoryBankInstall, WritesEntriesPrunesStaleFilesAndStampsLast) {
    testing::TemporaryDataFolder data;
    const fs::path folder = library::factory_dir();
    const fs::path outside = data.path() / "outside";
    write_text(outside / "keep.tamberline", "outside");
    write_text(folder / "stray.tamberline", "old");
    write_text(folder / "Gone" / "Deeper" / "old.tamberline", "old");
    fs::create_directories(folder / "Empty" / "Nested");
    write_text(folder / "notes.txt", "mine");
    write_text(folder / "Shout.TAMBERLINE", "mine");
    fs::create_directory_symlink(outside, folder / "linked");
    fs::create_symlink(outside / "keep.tamberline", folder / "alias.tamberline");

    Calls calls;
    const InstallOutcome outcome = install_bank_entries(some_entries(), folder, synth_params_text, recorder(calls));
    EXPECT_EQ(outcome.written, 25u);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{});
    EXPECT_EQ(calls, (Calls{{0, 25}, {10, 25}, {20, 25}, {24, 25}, {25, 25}}));
    EXPECT_EQ(read_text(folder / "bank-version.txt"), "14\n");

    EXPECT_FALSE(fs::exists(folder / "stray.tamberline"));
    EXPECT_FALSE(fs::exists(folder / "Gone"));
    EXPECT_FALSE(fs::exists(folder / "Empty"));
    // symlink_status looks at the link itself; a plain exists() follows it and would also report
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "alias.tamberline")));  // the link went, not its target
    EXPECT_EQ(read_text(outside / "keep.tamberline"), "outside");
    EXPECT_TRUE(fs::is_symlink(folder / "linked"));
    EXPECT_EQ(read_text(folder / "notes.txt"), "mine");
    EXPECT_EQ(read_text(folder / "Shout.TAMBERLINE"), "mine");

    const BankEntry& first = some_entries()[0];
    // The category serves as the folder path and the entry's index as the number in the file name,
    // matching the slot read back below.
    const fs::path path = folder / first.category / factory_patch_file_name(0, first.name);
    const auto document = library::parse_patch_file(path);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->name, "Drawbar Solo");
    EXPECT_EQ(document->category, first.category);
    EXPECT_EQ(document->mood, first.mood);
    EXPECT_EQ(document->author, "Tamberline");
    EXPECT_EQ(document->origin, "tamberline");
    EXPECT_EQ(document->bank, "Tamberline " + first.category);
    EXPECT_EQ(document->slot, 0u);
    EXPECT_FALSE(document->designer.empty());
    EXPECT_FALSE(document->categoryCode);
}

TEST(FactoryBankInstall, BlockedFolderIsReportedAndLeftUnstamped) {
    testing::TemporaryDataFolder data;
    write_text(library::factory_dir(), "a file where the folder goes");
    Calls calls;
    const InstallOutcome outcome = install_bank_entries(some_entries(), library::factory_dir(), synth_params_text, recorder(calls));
    EXPECT_EQ(outcome.written, 0u);
    // One error for each of the 25 patches, plus the closing message that the stamp was withheld.
    // Progress still runs to the end, so a caller waiting for the final call gets it even when
    // nothing could be written.
    ASSERT_EQ(outcome.errors.size(), 26u);
    EXPECT_TRUE(outcome.errors[0].starts_with(library::factory_dir().string())) << outcome.errors[0];
    EXPECT_EQ(outcome.errors.back(), "the bank was not stamped: 25 of 25 patches could not be written");
    EXPECT_EQ(calls, expected_install_calls(25));
}

// A failed write must leave the previous patch intact and no partial file behind, and the old
// stamp must go, so that the next call does not take the bank for complete.
TEST(FactoryBankInstall, FailedRewriteKeepsTheOldFileAndTheNextCallRetries) {
    testing::TemporaryDataFolder data;
    const fs::path folder = library::factory_dir();
    ASSERT_EQ(install_bank_entries(some_entries(), folder, synth_params_text, {}).errors, std::vector<std::string>{});
    const auto before = files_below(folder);
    const BankEntry& first = some_entries()[0];
    const fs::path path = folder / first.category / factory_patch_file_name(0, first.name);
    const std::string good = read_text(path);

    // Writes stop being possible half way: every file larger than a few bytes fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers just the soft limit, so the process may raise it again afterwards. With SIGXFSZ
    // ignored, a write past 16 bytes returns an error instead of ending the process.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const InstallOutcome failed = install_bank_entries(some_entries(), folder, synth_params_text, {});
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(failed.written, 0u);
    EXPECT_EQ(failed.errors.size(), 26u);
    EXPECT_EQ(read_text(path), good);
    // The three-byte stamp would fit under the limit, so its absence comes from the installer
    // withholding it, not from a failed write.
    EXPECT_FALSE(fs::exists(folder / "bank-version.txt"));
    auto after = files_below(folder);
    auto expected = before;
    // Apart from the stamp the file list must be unchanged, which also shows that no temporary
    // files remain.
    std::erase(expected, fs::path("bank-version.txt"));
    EXPECT_EQ(after, expected);

    const InstallOutcome retried = install_bank_entries(some_entries(), folder, synth_params_text, {});
    EXPECT_EQ(retried.written, 25u);
    EXPECT_EQ(read_text(folder / "bank-version.txt"), "14\n");
}

// The whole bank through ensure: the built-in catalog alone, as a data folder without wavetables gives.
TEST(FactoryBankInstall, EnsureInstallsTheWholeBankOnceWithItsProgress) {
    testing::TemporaryDataFolder data;
    const auto& catalog = host::wavetable_catalog(library::data_dir());
    // The hash below covers patches built from the built-in tables, so extra tables in the process
    // catalog would change it; the assertion names that cause up front.
    ASSERT_EQ(catalog.size(), host::BUILT_IN_WAVETABLE_COUNT) << "the process catalog holds user wavetables";
    const fs::path folder = library::factory_dir();
    write_text(folder / "bank-version.txt", "14\n");  // a stamp without patches is not a bank

    Calls calls;
    ensure_factory_bank(recorder(calls));
    // ensure_factory_bank() reports a start of its own before the installer's calls. With 200
    // tens, the last entry and the end, that makes 1 + 202 = 203.
    Calls expected{{0, 2000}};
    for (const auto& call : expected_install_calls(2000)) expected.push_back(call);
    EXPECT_EQ(calls.size(), 203u);
    EXPECT_EQ(calls, expected);

    const auto files = files_below(folder);
    // 2000 patches and the stamp.
    ASSERT_EQ(files.size(), 2001u);
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const fs::path& file : files) {
        // Path and content both enter the hash, so a renamed patch is noticed as well as a changed
        // one. The generic form uses forward slashes whatever the platform.
        for (const char c : file.generic_string() + "\n" + read_text(folder / file)) {
            h ^= static_cast<std::uint8_t>(c);
            h *= 0x100000001B3ull;
        }
    }
    EXPECT_EQ(h, 0x1278aeb3d5edac2full) << std::hex << h;

    const auto entries = build_factory_bank();
    const fs::path forty_two = folder / entries[42].category / factory_patch_file_name(42, entries[42].name);
    EXPECT_TRUE(forty_two.filename().string().starts_with("0042_"));
    EXPECT_EQ(library::parse_patch_file(forty_two)->name, entries[42].name);

    calls.clear();
    // The list is not cleared between rounds, so a single progress call for any of the three
    // spellings would fail the check after the loop.
    for (const std::string stamp : {"14", "+14", " 14\n"}) {
        write_text(folder / "bank-version.txt", stamp);
        ensure_factory_bank(recorder(calls));
    }
    EXPECT_EQ(calls, Calls{});  // current: nothing written, nothing reported
}

}  // namespace
}  // namespace tamberline::banks
