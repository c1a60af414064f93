/*
 * Checks the user sequence file in both directions: write_user_sequence cleans the name and genre,
 * chooses folder and file and writes fixed JSON text, and read_user_sequence or
 * user_sequence_from_text turns such text back into a SeqDto. The writer is held to exact bytes,
 * while the reader is also given hand-edited input with missing members, unknown keys and arrays
 * in place of objects. Failures are compared by message and, where there is one, by line and
 * column. Each test that uses the disk works in its own TemporaryFolder.
 */
#include "library/user_sequence_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "testsupport/temporary_folder.hpp"

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;
using params::SeqDto;
using params::SeqStepDto;
using params::SeqTrackDto;

// Binary mode keeps line endings untouched, which the byte-for-byte comparisons need.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Fixes member order, two-space indents and number style: float members keep ".0" while length,
// division and version have none. The name appears twice, for the file and inside the sequence.
// There is no line break after the last brace, so 33 lines hold 32 line feeds.
constexpr std::string_view acid_line_file = R"({
  "format": "tamberline-seq",
  "version": 1,
  "name": "Acid Line",
  "genre": "Acid",
  "seq": {
    "enabled": true,
    "tracks": [
      {
        "on": true,
        "length": 16,
        "steps": [
          {
            "on": true,
            "note": 0.0,
            "velocity": 0.8,
            "gate": 60.0,
            "chance": 100.0,
            "ratchet": 1.0,
            "nudge": 0.0,
            "modValue": 0.0
          }
        ]
      }
    ],
    "division": 10,
    "swing": 50.0,
    "direction": "forward",
    "name": "Acid Line",
    "origin": "user",
    "latch": false
  }
})";

// Sets just the members that differ from their defaults; the velocity 0.8, gate 60 and so on in
// the expected text come from SeqStepDto itself. The name and origin are left alone, since the
// writer supplies them.
SeqDto one_track_one_step() {
    SeqDto seq;
    seq.enabled = true;
    seq.tracks = {SeqTrackDto{true, 16, {SeqStepDto{.on = true}}}};
    return seq;
}

// The default pattern's file, built line by line from the layout rules.
std::string default_file_text(std::string_view name, std::string_view genre) {
    // The name and genre are inserted without JSON escaping, so callers must pass text without
    // quotes, backslashes or control characters.
    std::string t = "{\n  \"format\": \"tamberline-seq\",\n  \"version\": 1,\n";
    t += "  \"name\": \"" + std::string(name) + "\",\n  \"genre\": \"" + std::string(genre) + "\",\n";
    t += "  \"seq\": {\n    \"enabled\": false,\n    \"tracks\": [\n";
    for (int track = 0; track < 8; ++track) {
        t += "      {\n        \"on\": false,\n        \"length\": 16,\n        \"steps\": [\n";
        // All 64 steps are written although the track length is 16: length is a value of its own
        // and does not cut the stored steps.
        for (int step = 0; step < 64; ++step) {
            t += "          {\n            \"on\": false,\n            \"note\": 0.0,\n            \"velocity\": 0.8,\n"
                 "            \"gate\": 60.0,\n            \"chance\": 100.0,\n            \"ratchet\": 1.0,\n"
                 "            \"nudge\": 0.0,\n            \"modValue\": 0.0\n          }";
            // JSON allows no comma after the last element, hence the separate ending for step 63
            // and, below, for track 7.
            t += step < 63 ? ",\n" : "\n";
        }
        t += "        ]\n      }";
        t += track < 7 ? ",\n" : "\n";
    }
    t += "    ],\n    \"division\": 10,\n    \"swing\": 50.0,\n    \"direction\": \"forward\",\n";
    t += "    \"name\": \"" + std::string(name) + "\",\n    \"origin\": \"user\",\n    \"latch\": false\n  }\n}";
    return t;
}

TEST(UserSequenceFile, AcidLineIsWrittenByteForByte) {
    testing::TemporaryFolder dir;
    const auto info = write_user_sequence(dir.path(), "Acid Line", "Acid", one_track_one_step());
    ASSERT_TRUE(info) << info.error();
    const fs::path file = dir.path() / "Acid" / "Acid Line.tamseq";
    EXPECT_EQ(*info, (SequenceInfo{file.string(), "Acid Line", "Acid", "user"}));
    const std::string text = read_file(file);
    EXPECT_EQ(text, acid_line_file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
    EXPECT_EQ(sequence_info_json(*info),
              R"({"id":")" + file.string() + R"(","name":"Acid Line","genre":"Acid","origin":"user"})");
}

TEST(UserSequenceFile, DefaultPatternIsWrittenByteForByteAndReadsBack) {
    testing::TemporaryFolder dir;
    SeqDto seq = params::default_seq();
    // Both values must be overwritten by the writer, which puts in the given name and the origin
    // "user". They are set to those results further down so that the whole struct can be compared.
    seq.name = "ignored";
    seq.origin = "factory";
    const auto info = write_user_sequence(dir.path(), "Init", "Techno", seq);
    ASSERT_TRUE(info) << info.error();
    const std::string text = read_file(info->id);
    EXPECT_EQ(text, default_file_text("Init", "Techno"));
    // Eight opening lines, eight tracks of 646 lines (4 + 64 * 10 + 2) and nine closing lines make
    // 5185. One is added because the last line has no line feed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, 5185);
    const auto back = read_user_sequence(info->id);
    ASSERT_TRUE(back) << back.error();
    seq.name = "Init";
    seq.origin = "user";
    EXPECT_EQ(back->seq, seq);
    EXPECT_EQ(back->name, "Init");
    EXPECT_EQ(back->genre, "Techno");
}

TEST(UserSequenceFile, NamesAreCleanedAndPlaced) {
    testing::TemporaryFolder dir;
    struct Case {
        std::string_view name, genre;
        std::string_view stored_name, stored_genre, folder, file;
    };
    // The stored text is trimmed first and then made a single line: "Lead\x01" ends in a control
    // character that trimming keeps, and its replacement leaves "Lead " with a space. File and
    // folder names are cleaned further, so the space goes there, "&" becomes an underscore and
    // ".." turns into "Untitled" instead of leading out of the root. The stored name and genre
    // keep their characters.
    const Case cases[] = {
        {"  Acid Line \n", "Acid", "Acid Line", "Acid", "Acid", "Acid Line.tamseq"},
        {"Lead\x01", "Drum & Bass", "Lead ", "Drum & Bass", "Drum _ Bass", "Lead.tamseq"},
        {"a/b\\c", " My Own ", "a/b\\c", "My Own", "My Own", "a_b_c.tamseq"},
        {"..", "..", "..", "..", "Untitled", "Untitled.tamseq"},
        {"con", "Ü ж²", "con", "Ü ж²", "Ü ж²", "con_.tamseq"},
    };
    for (const Case& c : cases) {
        const auto info = write_user_sequence(dir.path(), c.name, c.genre, SeqDto{});
        ASSERT_TRUE(info) << info.error();
        const fs::path file = dir.path() / c.folder / c.file;
        EXPECT_EQ(info->id, file.string());
        EXPECT_EQ(info->name, c.stored_name);
        EXPECT_EQ(info->genre, c.stored_genre);
        const auto back = read_user_sequence(file);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->name, c.stored_name);
        EXPECT_EQ(back->seq.name, c.stored_name);
        EXPECT_EQ(back->seq.origin, "user");
        EXPECT_EQ(back->genre, c.stored_genre);
    }
}

TEST(UserSequenceFile, BlankNameOrGenreWritesNothing) {
    testing::TemporaryFolder dir;
    const fs::path root = dir.path() / "sequences";
    // Both texts are blank here and the name is reported, so it is checked before the genre.
    EXPECT_EQ(write_user_sequence(root, " \t", "", SeqDto{}).error(), "a sequence needs a name");
    EXPECT_EQ(write_user_sequence(root, "Name", " \u3000", SeqDto{}).error(), "a sequence needs a genre");
    // The checks come before any folder is created; not even the root appears.
    EXPECT_FALSE(fs::exists(root));
}

TEST(UserSequenceFile, ShapesSurviveTheRoundTrip) {
    testing::TemporaryFolder dir;
    SeqDto seq;
    // Three tracks, one of them with ten steps, must come back as they are and not be filled up to
    // the default eight and sixty-four.
    seq.tracks.resize(3);
    seq.tracks[1].steps.resize(10);
    seq.tracks[1].steps[9].note = -7.5f;
    // JSON has no NaN. Writing still succeeds and puts null in the file, and the fault shows on
    // reading.
    seq.tracks[2].steps[0].velocity = std::numeric_limits<float>::quiet_NaN();
    // The direction is carried as plain text; an unknown word is neither refused nor replaced.
    seq.direction = "sideways";
    auto info = write_user_sequence(dir.path(), "Odd", "Shapes", seq);
    ASSERT_TRUE(info);
    auto back = read_user_sequence(info->id);
    ASSERT_FALSE(back) << "a NaN is written as null, which no float member takes";
    EXPECT_NE(read_file(info->id).find("\"velocity\": null"), std::string::npos);

    // Values such as 0.25 and -7.5 are exact in binary, so they can be compared for equality after
    // the trip through text.
    seq.tracks[2].steps[0].velocity = 0.25f;
    // The same name and genre lead to the same path, so this save replaces the unreadable file.
    info = write_user_sequence(dir.path(), "Odd", "Shapes", seq);
    back = read_user_sequence(info->id);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->seq.tracks.size(), 3u);
    EXPECT_EQ(back->seq.tracks[1].steps.size(), 10u);
    EXPECT_EQ(back->seq.tracks[1].steps[9].note, -7.5f);
    EXPECT_EQ(back->seq.direction, "sideways");

    // An empty list is written as "[]" on one line and reads back empty. That differs from a
    // missing "tracks" member, for which the reader fills in the default tracks.
    seq.tracks.clear();
    info = write_user_sequence(dir.path(), "Empty", "Shapes", seq);
    EXPECT_NE(read_file(info->id).find("\n    \"tracks\": [],\n"), std::string::npos);
    back = read_user_sequence(info->id);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->seq.tracks.empty());
}

TEST(UserSequenceFile, SavingAgainReplacesTheFile) {
    testing::TemporaryFolder dir;
    SeqDto first, second;
    second.swing = 61.0f;
    const auto a = write_user_sequence(dir.path(), "Same", "Acid", first);
    const auto b = write_user_sequence(dir.path(), "Same", "Acid", second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(read_user_sequence(b->id)->seq.swing, 61.0f);
    // Counts the folder's entries, so a helper file left over from replacing would show up as well
    // as a second sequence.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "Acid")) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(UserSequenceFile, HandEditedFilesRead) {
    // Puts the extra members before "seq", so a reader that stumbles over an unknown key never
    // reaches the sequence. Version 7 is deliberate: the number is kept, not checked against 1.
    const auto doc = [](std::string_view seq, std::string_view extra = "") {
        return std::string(R"({"format":"tamberline-seq","version":7,"name":"N","genre":"G",)") + std::string(extra) +
               R"("seq":)" + std::string(seq) + "}";
    };
    auto file = user_sequence_from_text(doc("{}"));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->seq, params::default_seq());
    EXPECT_EQ(file->version, 7u);

    // Unknown keys are skipped whole, including the nested value of "comment" and the null of "x".
    // Two empty step objects give two default steps.
    file = user_sequence_from_text(doc(R"({"tracks":[{"steps":[{}, {"comment":[1,{}]}]}],"x":null})", R"("note":1,)"));
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(file->seq.tracks.size(), 1u);
    EXPECT_EQ(file->seq.tracks[0].steps, (std::vector<SeqStepDto>(2)));

    // Arrays stand for structs with their members in declared order. Here [true,5] is a step with
    // on and note, and the members after them take defaults, so velocity is 0.8.
    file = user_sequence_from_text(R"(["tamberline-seq",1,"N","G",[true,[[true,3,[[true,5]]]]]])");
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->seq.enabled);
    EXPECT_EQ(file->seq.tracks[0].length, 3u);
    EXPECT_EQ(file->seq.tracks[0].steps[0].note, 5.0f);
    EXPECT_EQ(file->seq.tracks[0].steps[0].velocity, 0.8f);

    // White space may stand on both sides of the document; other trailing text is an error.
    file = user_sequence_from_text(" \t\r\n" + doc("{}") + "\n\n");
    EXPECT_TRUE(file);
}

TEST(UserSequenceFile, ReaderErrors) {
    testing::TemporaryFolder dir;
    const fs::path path = dir.path() / "G" / "x.tamseq";
    const std::string p = path.string();
    const std::string head = R"({"format":"tamberline-seq","version":1,"name":"N","genre":"G",)";
    // Reading stops right after `read`: the position a reader of the text reaches, first
    // failure in the text's order (not in key order).
    struct Case {
        // An empty message means that the text must read. With a message, an empty read means that
        // the error carries no position.
        std::string text;
        std::string message;
        std::string read;
    };
    // The format is judged after the whole document has been read: a wrong format has no position,
    // and "other" without "seq" is reported as the missing field. A missing field is placed at the
    // closing brace, a duplicate at its second key before that key's value. 4294967295 is the
    // largest u32 and reads, one more is an invalid value, and 1.0 is an invalid type. The outer
    // array needs all five elements, whereas an empty array for "seq" reads.
    const Case cases[] = {
        {head + R"("seq":{}})", "", ""},
        {R"({"format":"Tamberline-seq","version":1,"name":"N","genre":"G","seq":{}})", p + ": not a Tamberline sequence", ""},
        {R"({"format":"other","version":1,"name":"N","genre":"G"})", p + ": missing field `seq`", R"("G"})"},
        {R"({"format":"tamberline-seq","version":1,"seq":{}})", p + ": missing field `name`", "{}}"},
        {head + R"("seq":{},"name":"M"})", p + ": duplicate field `name`", R"({},"name")"},
        {head + R"("seq":{"tracks":[{"steps":[{"on":true,"on":false}]}]}})", p + ": duplicate field `on`", R"(true,"on")"},
        {R"({"format":"tamberline-seq","version":-1,"name":"N","genre":"G","seq":{}})",
         p + ": invalid value: integer `-1`, expected u32", "-1"},
        {R"({"format":"tamberline-seq","version":1.0,"name":"N","genre":"G","seq":{}})",
         p + ": invalid type: floating point `1.0`, expected u32", "1.0"},
        {R"({"format":"tamberline-seq","version":4294967296,"name":"N","genre":"G","seq":{}})",
         p + ": invalid value: integer `4294967296`, expected u32", "4294967296"},
        {R"({"format":"tamberline-seq","version":4294967295,"name":"N","genre":"G","seq":{}})", "", ""},
        {"[1]", p + ": invalid type: integer `1`, expected a string", "[1"},
        {R"(["tamberline-seq",1,"N","G"])", p + ": invalid length 4, expected struct UserSeqFile with 5 elements", R"("G"])"},
        {"null", p + ": invalid type: null, expected struct UserSeqFile", "null"},
        {head + R"("seq":[]})", "", ""},
        {head + R"("seq":"x"})", p + ": invalid type: string \"x\", expected struct SeqDto", R"("seq":"x")"},
        {head + R"("seq":{"tracks":[5]}})", p + ": invalid type: integer `5`, expected struct SeqTrackDto", "[5"},
        {head + R"("seq":{"tracks":[{"steps":[null]}]}})", p + ": invalid type: null, expected struct SeqStepDto", "[null"},
        {head + R"("seq":{"enabled":1}})", p + ": invalid type: integer `1`, expected a boolean", R"("enabled":1)"},
        {head + R"("seq":{"division":10.5}})", p + ": invalid type: floating point `10.5`, expected usize", "10.5"},
        {head + R"("seq":{"tracks":[{"length":-1}]}})", p + ": invalid value: integer `-1`, expected usize", "-1"},
        {head + R"("seq":{"swing":"50"}})", p + ": invalid type: string \"50\", expected f32", R"("50")"},
        {head + R"("seq":{"direction":true}})", p + ": invalid type: boolean `true`, expected a string", "true"},
        {head + R"("seq":{"tracks":[[true,16,[],1]]}})", p + ": invalid length 4, expected fewer elements in array", "1]"},
        // An array or object where a plain value belongs is refused before it is read.
        {head + R"("seq":{"swing":[1]}})", p + ": invalid type: sequence, expected f32", R"("swing":)"},
        {head + R"("seq":{"tracks":{}}})", p + ": invalid type: map, expected a sequence", R"("tracks":)"},
        // In the text's order: "swing" comes before "division" here, though not in key order.
        {head + R"("seq":{"swing":"x","division":"y"}})", p + ": invalid type: string \"x\", expected f32", R"("x")"},
        {head + R"("seq":{}} x)", p + ": trailing characters", "} x"},
    };
    for (const Case& c : cases) {
        write_file(path, c.text);
        const auto file = read_user_sequence(path);
        if (c.message.empty()) {
            EXPECT_TRUE(file) << c.text << " -> " << file.error();
        } else {
            ASSERT_FALSE(file) << c.text;
            // find returns the first match, so a row's read text must not occur earlier in the
            // document than the fault.
            const std::size_t found = c.read.empty() ? std::string::npos : c.text.find(c.read);
            // Stops on a table row whose read text is not in its document, before npos gets into
            // the sum below.
            ASSERT_TRUE(c.read.empty() || found != std::string::npos) << c.read;
            // Columns count from 1 and name the last character read, which equals the zero-based
            // start plus the length: for "[1]" with "[1" read, 0 + 2 gives column 2. The texts
            // hold no line feed, so the line is 1 throughout.
            const std::string at = c.read.empty() ? "" : " at line 1 column " + std::to_string(found + c.read.size());
            EXPECT_EQ(file.error(), c.message + at) << c.text;
        }
    }
}

// A hand-edited file's faults are answered at their own lines, as a user repairing it needs.
TEST(UserSequenceFile, FaultsAreAnsweredAtTheirLines) {
    testing::TemporaryFolder dir;
    const fs::path path = dir.path() / "x.tamseq";
    const std::string p = path.string() + ": ";
    const std::string lines = "{\n  \"format\": \"tamberline-seq\",\n  \"version\": 1,\n  \"name\": \"N\",\n"
                              "  \"genre\": \"G\",\n  \"seq\": {\n    \"swing\": \"wide\",\n    \"latch\": false\n  }\n}";
    write_file(path, lines);
    // Four spaces, the quoted key, a colon and a space fill 13 columns; the quoted "wide" takes 14
    // to 19, and the error points at its closing quote.
    EXPECT_EQ(read_user_sequence(path).error(), p + "invalid type: string \"wide\", expected f32 at line 7 column 19");
    std::string fixed = lines;
    // Six characters cover the word and its quotes. The integer 55 is accepted for a float member,
    // so the next error is about the trailing text alone.
    fixed.replace(fixed.find("\"wide\""), 6, "55");
    write_file(path, fixed + "\n\n  }");
    EXPECT_EQ(read_user_sequence(path).error(), p + "trailing characters at line 12 column 3");
    const std::string missing = "{\n  \"format\": \"tamberline-seq\",\n  \"version\": 1\n}\n";
    write_file(path, missing);
    // The position is the closing brace, not the line feed after it. Of the missing members,
    // "name" is reported.
    EXPECT_EQ(read_user_sequence(path).error(), p + "missing field `name` at line 4 column 1");
}

TEST(UserSequenceFile, TextThatIsNoDocument) {
    testing::TemporaryFolder dir;
    const fs::path path = dir.path() / "x.tamseq";
    const std::string p = path.string() + ": ";
    const std::string good = R"({"format":"tamberline-seq","version":1,"name":"N","genre":"G","seq":{}})";
    // For these texts the loop checks just that the error starts with the path and gives a
    // position; exact places follow below for the byte-order mark and the unfinished object.
    const std::string texts[] = {"", "\xEF\xBB\xBF" + good, good + " x", "{\n  \"format\": \"tamberline-seq\",\n  oops"};
    for (const auto& text : texts) {
        write_file(path, text);
        const auto file = read_user_sequence(path);
        ASSERT_FALSE(file) << text;
        EXPECT_TRUE(file.error().starts_with(p)) << file.error();
        EXPECT_NE(file.error().find(" at line "), std::string::npos) << file.error();
    }
    write_file(path, "\xEF\xBB\xBF" + good);
    EXPECT_EQ(read_user_sequence(path).error(), p + "expected value at line 1 column 1");
    write_file(path, "{\n  \"format\": \"tamberline-seq\",\n  oops");
    EXPECT_TRUE(read_user_sequence(path).error().ends_with(" at line 3 column 3")) << read_user_sequence(path).error();

    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. The encoding is answered
    // first: the message has no position and does not mention the members that are absent.
    write_file(path, "{\"format\":\"tamberline-seq\",\"name\":\"\xC3\x28\"}");
    EXPECT_EQ(read_user_sequence(path).error(), p + "stream did not contain valid UTF-8");
    EXPECT_EQ(read_user_sequence(dir.path() / "none.tamseq").error(),
              (dir.path() / "none.tamseq").string() + ": No such file or directory");
    // A folder is reported by the system's message and not as an empty document, whose error would
    // carry a position.
    EXPECT_EQ(read_user_sequence(dir.path()).error(), dir.path().string() + ": Is a directory");
}

}  // namespace
}  // namespace tamberline::library
