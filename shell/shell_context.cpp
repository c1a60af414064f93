/*
 * Gathers what the shell is built from: the main window's settings, the page's
 * Content-Security-Policy and the table of embedded page files. The policy carries a SHA-256
 * digest computed from the bridge script itself at each call, so a changed script brings a
 * matching digest with it. A file table without a start page gives an error text instead of a
 * context.
 */
#include "shell/shell_context.hpp"

#include "shell/bridge_script.hpp"

#include <glib.h>

#include <algorithm>

namespace tamberline::shell {
namespace {

std::string sha256_base64(std::string_view text) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    // GLib allocates this text, so it is copied into a std::string and then released with g_free.
    gchar* encoded = g_base64_encode(digest, length);
    std::string result(encoded);
    g_free(encoded);
    return result;
}

}  // namespace

std::string content_security_policy(std::string_view channel_origin) {
    std::string connect = "'self'";
    // An empty origin adds nothing, which leaves connect-src at 'self' alone.
    if (!channel_origin.empty()) connect.append(" ").append(channel_origin);
    return "base-uri 'self'; connect-src " + connect +
           "; default-src 'self'; font-src 'self' data:; img-src 'self' data: blob:; object-src 'none'; "
           "script-src 'self' 'sha256-" +
           sha256_base64(bridge_script()) + "'; style-src 'self' 'unsafe-inline'";
}

std::expected<ShellContext, std::string> build_shell_context(std::string_view channel_origin) {
    ShellContext context{main_window, content_security_policy(channel_origin), embedded_file_table()};
    const bool has_start_page = std::any_of(context.files.begin(), context.files.end(),
                                            [](const EmbeddedFile& f) { return f.path == "/index.html"; });
    if (!has_start_page) return std::unexpected(std::string("the embedded page files hold no /index.html"));
    return context;
}

}  // namespace tamberline::shell
