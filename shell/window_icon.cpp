/*
 * Draws the program's icon with cairo at whatever size is asked and wraps a 32-pixel copy as an
 * ICO file. The shapes are fractions of the side length, so one routine serves every size.
 * `window_icon_ico` encodes on its first call and keeps the bytes for the rest of the run.
 */
#include "shell/window_icon.hpp"

#include <cmath>

namespace tamberline::shell {

GdkPixbuf* draw_window_icon(int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const double s = size, r = s * 0.2;
    // A rounded tile in the default theme's blues with one wave across it.
    cairo_new_sub_path(cr);
    // Angles grow clockwise because y points down. Cairo joins each arc to the one before with a
    // straight line, so the four corners alone make the outline.
    cairo_arc(cr, s - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, s - r, s - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, s - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0x10 / 255.0, 0x26 / 255.0, 0x58 / 255.0);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0x04 / 255.0, 0x09 / 255.0, 0x1C / 255.0);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgb(cr, 0x5F / 255.0, 0xC4 / 255.0, 1.0);
    cairo_set_line_width(cr, s * 0.08);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // 49 points joined by short lines form one sine period whose height shrinks to half by the
    // right end. At size 32 the crest (t = 0.25) lies at y = 9.84 and the trough (t = 0.75) at
    // 20.4.
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0;
        const double x = s * (0.18 + 0.64 * t);
        const double y = s * (0.5 - 0.22 * std::sin(2 * M_PI * t) * (1 - 0.5 * t));
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    // The pixbuf gets its own copy of the pixels, so the surface can go right after.
    GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    cairo_surface_destroy(surface);
    return icon;
}

namespace {

// Lowest byte first: 22 in 4 bytes becomes 16 00 00 00 in hex.
void append_le(std::string& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string encode_ico(int size) {
    GdkPixbuf* icon = draw_window_icon(size);
    gchar* png = nullptr;
    gsize png_size = 0;
    const bool saved = gdk_pixbuf_save_to_buffer(icon, &png, &png_size, "png", nullptr, nullptr);
    g_object_unref(icon);
    if (!saved) return {};
    std::string ico;
    append_le(ico, 0, 2);  // reserved
    append_le(ico, 1, 2);  // an icon
    append_le(ico, 1, 2);  // one image
    // One byte cannot hold 256, and the format writes that size as 0; 32 stays 32.
    append_le(ico, static_cast<unsigned>(size % 256), 1);
    append_le(ico, static_cast<unsigned>(size % 256), 1);
    append_le(ico, 0, 1);  // no palette
    append_le(ico, 0, 1);
    append_le(ico, 1, 2);   // planes
    append_le(ico, 32, 2);  // bits per pixel
    append_le(ico, static_cast<unsigned>(png_size), 4);
    append_le(ico, 6 + 16, 4);  // the image follows the one directory entry
    // PNG data contains zero bytes, so the length has to be passed along.
    ico.append(png, png_size);
    g_free(png);
    return ico;
}

}  // namespace

// If encoding fails, the empty string is kept and not tried again.
const std::string& window_icon_ico() {
    static const std::string ico = encode_ico(32);
    return ico;
}

}  // namespace tamberline::shell
