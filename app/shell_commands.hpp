#pragma once
// The commands that need the desktop: file and folder dialogs, web links, the export folder.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

inline constexpr std::string_view not_a_web_link_text = "only http(s) links can be opened";

void pick_folder(AppState& state, CommandRequest& request);
void pick_tam_file(AppState& state, CommandRequest& request);
void pick_image_file(AppState& state, CommandRequest& request);
void open_url(AppState& state, CommandRequest& request);
void default_export_dir(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
