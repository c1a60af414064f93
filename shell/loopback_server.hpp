#pragma once
// The page and the back end over HTTP on 127.0.0.1, for tests in a real browser.
//   first line of standard output:  listening on http://127.0.0.1:PORT/?token=TOKEN
//   GET  /<path>                    the embedded page files ("/" is the start page), or 404 "not found"
//   POST /__cmd?token=TOKEN         body {"name": text, "args": object} -> {"ok":true,"value":...}
//                                   or {"ok":false,"error":"..."}; a wrong token gets 403
//   GET  /__events?token=TOKEN      Server-Sent Events, one message per event:
//                                   data: {"event": name, "payload": value}
// The shell's own operations answer as the window would, from a recorded window of 1200 x 1000.
// Whoever lacks the token is answered from the request line and never has a body read; heads,
// bodies and answers have time limits, and a connection that breaks a rule is closed.
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "shell/shell_handle.hpp"

namespace tamberline::shell {

// The largest command body taken. The largest real command is an export with a cover: a picture
// of up to 4 MiB as a base64 data URL is 5,592,431 bytes, and the export also names a few
// thousand patch files (some hundred kilobytes); a whole patch (set_all, save_patch) is some tens
// of kilobytes.
inline constexpr std::size_t command_body_limit = 8 * 1024 * 1024;

struct LoopbackAddress {
    std::uint16_t port;
    std::string token;
};

// Listens on a free port of 127.0.0.1 and runs the back end's set-up; serves while `io` runs.
std::expected<LoopbackAddress, std::string> start_loopback_server(asio::io_context& io, ShellConfig config);

// Serves until the process gets SIGINT or SIGTERM; returns the exit code.
int run_loopback_server(ShellConfig config);

}  // namespace tamberline::shell
