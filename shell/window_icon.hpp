#pragma once
// The program's own icon for the window and the task bar, drawn at start rather than shipped.
#include <gtk/gtk.h>

namespace tamberline::shell {

// A new pixbuf of size x size pixels; the caller unrefs it.
GdkPixbuf* draw_window_icon(int size);

}  // namespace tamberline::shell
