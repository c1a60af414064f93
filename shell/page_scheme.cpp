/*
 * Answers the web view's requests for the page's scheme from memory. Registration hands WebKit a
 * pointer to the policy text; a request then has its host checked and its path unescaped and
 * looked up, and ends in one answer, 200 with the file or 404 with plain text. Both carry the
 * policy header.
 */
#include "shell/page_scheme.hpp"

#include "shell/embedded_files.hpp"
#include "shell/page_files.hpp"
#include "shell/shell_settings.hpp"

#include <libsoup/soup.h>

namespace tamberline::shell {
namespace {

void answer(WebKitURISchemeRequest* request, guint status, std::string body, std::string_view content_type,
            const std::string& policy) {
    // The bytes are wrapped without another copy: the GBytes owns this string and deletes it when
    // its last reference goes.
    auto* owned = new std::string(std::move(body));
    const auto length = static_cast<gint64>(owned->size());
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference, so the body outlives this function for as long as WebKit
    // reads it.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& policy = *static_cast<const std::string*>(data);
    const gchar* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    // Unescaping turns "/a%20b" into "/a b"; a malformed escape or an encoded NUL gives null,
    // which ends as 404.
    gchar* path = raw_path ? g_uri_unescape_string(raw_path, nullptr) : nullptr;
    // Only the page's own host; anything else under the scheme is not the page's.
    const bool own_host = uri.starts_with(std::string(page_origin) + "/");
    std::expected<std::string, std::string> file = std::unexpected(std::string("not found"));
    // The slash added to the origin above makes the host match whole, so a longer host that merely
    // begins with the same letters is refused.
    if (own_host && path) file = read_page_file(path);
    // A file was found only if path is not null, so the content type can be taken from it; path is
    // freed after the answer.
    if (file) answer(request, 200, std::move(*file), content_type_for(path), policy);
    else answer(request, 404, file.error(), "text/plain; charset=utf-8", policy);
    g_free(path);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const std::string& content_security_policy) {
    const std::string scheme(page_scheme);
    // The cast only fits GLib's untyped data pointer; on_page_request reads the text as const. No
    // destroy notifier is given, so the string stays the caller's.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request,
                                           const_cast<std::string*>(&content_security_policy), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure makes WebKit treat the scheme like https; CORS-enabled lets it take part in
    // cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tamberline::shell
