/*
 * The commands work on the sequences folder through the library, asking for its path on each call,
 * and hold no state of their own. A sequence is addressed by its id when it is opened, renamed or
 * deleted. Saving and renaming answer with the sequence's info, while only opening answers with
 * the pattern itself.
 */
#include "app/sequence_commands.hpp"

#include "app/command_args.hpp"
#include "host/lossy_utf8.hpp"
#include "library/data_dir.hpp"
#include "library/genre_styles.hpp"
#include "library/sequence_library.hpp"
#include "params/json_writer.hpp"
#include "params/sequencer.hpp"

namespace tamberline::app {

namespace {

// Genres, names and paths come from files and folders the user may have named in any bytes:
// what is no UTF-8 is shown with U+FFFD, so a strict client can read the whole answer.
std::string shown_info_json(const library::SequenceInfo& info) {
    // The origin is passed on as it is; only the three texts that may hold foreign bytes are
    // repaired.
    return library::sequence_info_json({host::lossy_utf8(info.id), host::lossy_utf8(info.name),
                                        host::lossy_utf8(info.genre), info.origin});
}

// Shared by saving and renaming, so both give the same answer shape as one entry of the list.
void answer_info(CommandRequest& request, std::expected<library::SequenceInfo, std::string> info) {
    if (!info) return request.answer_error(host::lossy_utf8(info.error()));
    request.answer_json(shown_info_json(*info));
}

}  // namespace

void sequence_genres(AppState&, CommandRequest& request) {
    params::JsonWriter w;
    w.begin_array();
    // The genres keep the order of the style table, and only their names are sent.
    for (const auto& style : library::genre_styles()) w.string(style.name);
    w.end_array();
    request.answer_json(w.take());
}

void list_sequences(AppState&, CommandRequest& request) {
    std::string json = "[";
    for (const auto& info : library::list_sequences(library::sequences_dir())) {
        // A length above 1 means an entry already follows the bracket. Two entries give [a,b] with
        // one comma, and none gives [].
        if (json.size() > 1) json += ',';
        json += shown_info_json(info);
    }
    json += ']';
    request.answer_json(std::move(json));
}

void get_sequence(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto id = args.text("id");
    if (!id) return request.answer_error(id.error());
    const auto seq = library::get_sequence(library::sequences_dir(), *id);
    // The message may name an id or a path in any bytes, so it is repaired like the shown info.
    if (!seq) return request.answer_error(host::lossy_utf8(seq.error()));
    params::JsonWriter w;
    params::write_seq_json(w, *seq);
    request.answer_json(w.take());
}

void save_sequence(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    const auto genre = args.text("genre");
    if (!genre) return request.answer_error(genre.error());
    const auto value = args.json_value("seq");
    if (!value) return request.answer_error(value.error());
    // The argument is checked in two steps: it must first be readable as JSON and then have the
    // form of a sequence. Nothing is written until both have passed.
    auto seq = params::seq_from_json(*value);
    if (!seq) return request.answer_error(args.rejected_with("seq", seq.error()));
    // The pattern is moved into the library call, so seq must not be used after this line.
    answer_info(request, library::write_user_sequence(library::sequences_dir(), *name, *genre, std::move(*seq)));
}

void rename_sequence(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto id = args.text("id");
    if (!id) return request.answer_error(id.error());
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    // Name and genre are both required, so a change of only one still has to send the other.
    const auto genre = args.text("genre");
    if (!genre) return request.answer_error(genre.error());
    answer_info(request, library::rename_sequence(library::sequences_dir(), *id, *name, *genre));
}

void delete_sequence(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto id = args.text("id");
    if (!id) return request.answer_error(id.error());
    const auto removed = library::delete_sequence(library::sequences_dir(), *id);
    if (!removed) return request.answer_error(host::lossy_utf8(removed.error()));
    // There is no info left to show for a removed sequence, so success answers null.
    request.answer_null();
}

}  // namespace tamberline::app
