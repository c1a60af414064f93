/*
 * Finds the handler for a command name and decides where it runs. handle_invoke passes the request
 * to dispatch_command, which looks it up in the table and either calls the handler on the spot or
 * moves the request into a task. After a successful dispatch the caller must leave the request
 * alone, since it may have been moved away; an unknown name leaves it whole, so that it can still
 * be answered. Tasks hold the state by reference, so it must outlive them.
 */
#include "app/dispatcher.hpp"

#include <array>
#include <string_view>

#include "app/allocator_pools.hpp"
#include "app/command_args.hpp"
#include "app/demo_render.hpp"
#include "app/device_commands.hpp"
#include "app/factory_bank_commands.hpp"
#include "app/hydra_commands.hpp"
#include "app/live_play_commands.hpp"
#include "app/parameter_commands.hpp"
#include "app/patch_commands.hpp"
#include "app/sequence_commands.hpp"
#include "app/shell_commands.hpp"
#include "app/soundbank_commands.hpp"
#include "app/status_commands.hpp"
#include "app/task_runtime.hpp"
#include "app/update_check.hpp"
#include "app/update_info_json.hpp"
#include "app/wavetable_commands.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

// An exception from the check does not become an error answer: the page gets the JSON record
// either way.
void app_check_update(AppState&, CommandRequest& request) {
    UpdateInfo info;
    try {
        info = check_for_update(default_update_settings());
    } catch (...) {
        info = UpdateInfo{};  // every text empty, as a failed check that could not even say its version
    }
    request.answer_json(write_update_info_json(info));
}

// What reads or changes the record runs in the order it arrived: of two changes the later stays,
// and a read sees every change sent before it.
enum class Runs { inline_on_caller, as_task, in_order };

// A row of the table. `run` is a plain function pointer, so a handler keeps no captured state and
// works from its two arguments. It also has to see to the answer, because the inline path below
// adds none. An inline handler holds up the calling thread for as long as it runs, so slow work
// belongs in a task.
struct Command {
    std::string_view name;
    Runs runs;
    void (*run)(AppState&, CommandRequest&);
};

// The whole interface between page and back end; a command joins when its work exists.
constexpr Command commands[] = {
    {"note_on", Runs::inline_on_caller, note_on},
    {"note_off", Runs::inline_on_caller, note_off},
    {"note_aftertouch", Runs::inline_on_caller, note_aftertouch},
    {"set_pitch_bend", Runs::inline_on_caller, set_pitch_bend},
    {"set_mod_wheel", Runs::inline_on_caller, set_mod_wheel},
    {"all_notes_off", Runs::inline_on_caller, all_notes_off},
    {"seq_transport", Runs::inline_on_caller, seq_transport},
    {"set_final_gain", Runs::inline_on_caller, set_final_gain},
    {"audio_status", Runs::inline_on_caller, audio_status},
    {"meters", Runs::inline_on_caller, meters},
    {"osc_levels", Runs::inline_on_caller, osc_levels},
    {"voice_levels", Runs::inline_on_caller, voice_levels},
    {"master_vu", Runs::inline_on_caller, master_vu},
    {"audio_scope", Runs::inline_on_caller, audio_scope},
    {"list_audio_devices", Runs::inline_on_caller, list_audio_devices},
    {"set_audio_device", Runs::as_task, set_audio_device},
    {"list_midi_inputs", Runs::inline_on_caller, list_midi_inputs},
    {"set_midi_input", Runs::inline_on_caller, set_midi_input},
    {"pick_folder", Runs::as_task, pick_folder},
    {"pick_tam_file", Runs::as_task, pick_tam_file},
    {"pick_image_file", Runs::as_task, pick_image_file},
    {"open_url", Runs::inline_on_caller, open_url},
    {"default_export_dir", Runs::inline_on_caller, default_export_dir},
    {"get_params", Runs::in_order, get_params},
    {"set_param", Runs::in_order, set_param},
    {"set_text_param", Runs::in_order, set_text_param},
    {"set_all", Runs::in_order, set_all},
    {"set_mods", Runs::in_order, set_mods},
    {"render", Runs::as_task, render},
    {"list_wavetables", Runs::as_task, list_wavetables},
    {"load_wavetable", Runs::in_order, load_wavetable},
    {"random_wavetable", Runs::as_task, random_wavetable},
    {"catalog_count", Runs::as_task, catalog_count},
    {"list_tampatches", Runs::as_task, list_tampatches},
    {"generate_factory_bank", Runs::as_task, generate_factory_bank},
    {"load_tampatch", Runs::as_task, load_tampatch},
    {"save_patch", Runs::as_task, save_patch},
    {"move_patch", Runs::as_task, move_patch},
    {"copy_patch", Runs::as_task, copy_patch},
    {"delete_patch", Runs::as_task, delete_patch},
    {"create_user_folder", Runs::as_task, create_user_folder},
    {"list_user_folders", Runs::as_task, list_user_folders},
    {"inspect_tam", Runs::as_task, inspect_tam},
    {"export_tam", Runs::as_task, export_tam},
    {"import_tam", Runs::as_task, import_tam},
    {"bank_info", Runs::as_task, bank_info},
    {"read_image", Runs::as_task, read_image},
    {"list_patches", Runs::as_task, list_patches},
    {"list_patch_banks", Runs::as_task, list_patch_banks},
    {"import_hydra", Runs::as_task, import_hydra},
    {"sequence_genres", Runs::inline_on_caller, sequence_genres},
    {"list_sequences", Runs::as_task, list_sequences},
    {"get_sequence", Runs::as_task, get_sequence},
    {"save_sequence", Runs::as_task, save_sequence},
    {"rename_sequence", Runs::as_task, rename_sequence},
    {"delete_sequence", Runs::as_task, delete_sequence},
    {"app_check_update", Runs::as_task, app_check_update},
};

// Compares names exactly, case included, row by row; null means no such command. The pointer leads
// into a constant table that lives as long as the program, so it does not expire.
const Command* find_command(std::string_view name) {
    for (const Command& c : commands)
        if (c.name.size() == name.size() && c.name == name) return &c;
    return nullptr;
}

}  // namespace

bool dispatch_command(AppState& state, CommandRequest& request) {
    const Command* command = find_command(request.name);
    if (!command) return false;
    if (command->runs == Runs::inline_on_caller) {
        command->run(state, request);
        // Checked after the handler has run, because the handler still needs the arguments.
        // Containers count as values too: an argument object holding one list of 49,998 numbers
        // makes 50,000 values and is not large, while one more number makes it so.
        if (holds_more_values_than(request.args, large_command_values)) {
            // The tree has to be destroyed before the trim, which can return only memory that is
            // already free.
            request.args = nullptr;
            give_back_free_memory();
        }
        return true;
    }
    // The body receives the request as a parameter instead of capturing it, because the request is
    // moved into the task alongside the body. The function pointer is copied, while the state is
    // captured by reference.
    auto body = [&state, run = command->run](CommandRequest& r) { run(state, r); };
    if (command->runs == Runs::in_order)
        spawn_ordered_command_task(std::move(request), std::move(body));
    else
        spawn_command_task(std::move(request), std::move(body));
    return true;
}

void handle_invoke(AppState& state, CommandRequest request) {
    // The request is touched again only when dispatch returns false. After true it may be an
    // emptied object whose responder went with the task, and answering it here would call an empty
    // function or answer twice.
    if (!dispatch_command(state, request)) request.answer_error("Command " + request.name + " not found");
}

}  // namespace tamberline::app
