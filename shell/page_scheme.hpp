#pragma once
// Serves the embedded page files to the web view under the page's own scheme, with the page's
// content-security policy on every answer.
#include <webkit2/webkit2.h>

#include <string>

namespace tamberline::shell {

// The policy text must outlive the web context.
void register_page_scheme(WebKitWebContext* context, const std::string& content_security_policy);

}  // namespace tamberline::shell
