#pragma once
// The program's own icon for the window and the task bar, drawn at start rather than shipped.
#include <gtk/gtk.h>

#include <string>

namespace tamberline::shell {

// A new pixbuf of size x size pixels; the caller unrefs it.
GdkPixbuf* draw_window_icon(int size);

// The same icon as an ICO file (one 32 × 32 PNG image), drawn once; browsers ask for it as
// /favicon.ico.
const std::string& window_icon_ico();

}  // namespace tamberline::shell
