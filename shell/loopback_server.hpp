#pragma once
// The page and the back end over HTTP on 127.0.0.1, for tests in a real browser.
//   first line of standard output:  listening on http://127.0.0.1:PORT/?token=TOKEN
//   GET  /<path>                    the embedded page files ("/" is the start page), or 404 "not found"
//   POST /__cmd?token=TOKEN         body {"name": text, "args": object} -> {"ok":true,"value":...}
//                                   or {"ok":false,"error":"..."}; a wrong token gets 403
//   GET  /__events?token=TOKEN      Server-Sent Events, one message per event:
//                                   data: {"event": name, "payload": value}
// The shell's own operations answer as the window would, from a recorded window of 1200 x 1000.
#include "shell/shell_handle.hpp"

namespace tamberline::shell {

// Serves until the process gets SIGINT or SIGTERM; returns the exit code.
int run_loopback_server(ShellConfig config);

}  // namespace tamberline::shell
