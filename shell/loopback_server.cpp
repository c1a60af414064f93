#include "shell/loopback_server.hpp"

#include "shell/embedded_files.hpp"
#include "shell/page_files.hpp"
#include "shell/event_hub.hpp"
#include "shell/open_url.hpp"
#include "shell/recorded_window.hpp"
#include "shell/shell_context.hpp"
#include "shell/shell_operations.hpp"

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <random>
#include <set>

namespace tamberline::shell {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// A browser's request head is a kilobyte or two.
constexpr std::size_t header_limit = 16 * 1024;
// A request's head must be whole this long after the server starts waiting for it (an idle
// kept-alive connection included), its body this long after the head; an answer must be taken
// by the client this long after it is sent.
constexpr auto head_time_limit = 10s;
constexpr auto body_time_limit = 10s;
constexpr auto write_time_limit = 10s;
// Connections open at once that have shown the token; a browser opens six to a host, and every
// test its own few.
constexpr std::size_t most_connections = 32;
// Connections that have not shown the token yet (page files need none) are kept apart, so they
// can never crowd out the token's holders, and each must send a whole request head within a
// second of waiting for it: silent connections cannot hold their places.
constexpr std::size_t most_strangers = 64;
constexpr auto stranger_head_time_limit = 1s;

std::string random_token() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        token += part;
    }
    return token;
}

bool same_text(std::string_view a, std::string_view b) {
    // Constant time in the length of the expected token.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < b.size(); ++i) difference |= static_cast<unsigned char>(i < a.size() ? a[i] : 0) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? "" : percent_decoded(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    bool keep_alive = true;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool header_is(std::string_view line, std::string_view name, std::string_view& value) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower(line[i]) != name[i]) return false;
    value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return true;
}

// Reads the head of a request; the body length is left in content_length, counted no further
// than one byte past the limit.
std::optional<HttpRequest> parse_head(std::string_view head, std::size_t& content_length) {
    const auto line_end = head.find("\r\n");
    const auto request_line = head.substr(0, line_end);
    const auto first = request_line.find(' ');
    const auto second = request_line.rfind(' ');
    if (first == std::string_view::npos || second == first) return std::nullopt;
    HttpRequest request;
    request.method = request_line.substr(0, first);
    const auto target = request_line.substr(first + 1, second - first - 1);
    const auto question = target.find('?');
    request.path = percent_decoded(target.substr(0, question));
    if (question != std::string_view::npos) request.query = target.substr(question + 1);
    request.keep_alive = request_line.substr(second + 1) == "HTTP/1.1";
    content_length = 0;
    std::string_view rest = head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const auto line = rest.substr(0, end);
        std::string_view value;
        if (header_is(line, "content-length", value)) {
            content_length = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return std::nullopt;
                content_length = std::min(content_length * 10 + static_cast<std::size_t>(c - '0'), command_body_limit + 1);
            }
        } else if (header_is(line, "connection", value)) {
            std::string v(value);
            for (auto& c : v) c = lower(c);
            if (v == "close") request.keep_alive = false;
            if (v == "keep-alive") request.keep_alive = true;
        } else if (header_is(line, "transfer-encoding", value)) {
            return std::nullopt;  // chunked bodies are not spoken here
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return request;
}

std::string http_response(int status, std::string_view reason, std::string_view content_type, std::string_view body,
                          const std::string& policy, bool keep_alive, bool head_only = false) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    out += "Content-Type: " + std::string(content_type) + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Content-Security-Policy: " + policy + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!head_only) out += body;
    return out;
}

// One client's connection and the time limit that closes it when the client stalls.
struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)), deadline(socket.get_executor()) {}
    tcp::socket socket;
    asio::steady_timer deadline;
    bool holds_token = false;  // some request on it carried the token
};

// Closes the connection when the limit passes before the next arm or disarm: whatever the
// session awaits on the socket then ends with an error.
void arm(const std::shared_ptr<Connection>& connection, std::chrono::steady_clock::duration limit) {
    connection->deadline.expires_after(limit);
    connection->deadline.async_wait([weak = std::weak_ptr<Connection>(connection)](std::error_code ec) {
        if (ec) return;
        if (auto live = weak.lock()) live->socket.close(ec);
    });
}

void disarm(const std::shared_ptr<Connection>& connection) { connection->deadline.cancel(); }

// Writes within the write time limit; false when the client did not take it.
asio::awaitable<bool> write_all(const std::shared_ptr<Connection>& connection, std::string_view bytes) {
    std::error_code ec;
    arm(connection, write_time_limit);
    co_await asio::async_write(connection->socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    disarm(connection);
    co_return !ec;
}

// Answers and closes: for requests that break the rules, whose body is never read.
asio::awaitable<void> refuse(const std::shared_ptr<Connection>& connection, std::string response) {
    co_await write_all(connection, response);
    std::error_code ec;
    connection->socket.shutdown(tcp::socket::shutdown_both, ec);
    connection->socket.close(ec);
}

struct EventStream {
    explicit EventStream(asio::any_io_executor executor) : wake(executor) {}
    std::deque<std::string> queue;
    asio::steady_timer wake;
};

class LoopbackServer;

class ServeHandle final : public ShellHandle {
public:
    explicit ServeHandle(EventHub& events) : events_(events) {}
    void emit(std::string event, std::string json_payload) override { events_.emit(std::move(event), std::move(json_payload)); }
    // No dialog can be shown here: every picker answers as if the user cancelled.
    std::optional<std::string> pick_file(const FileFilter&) override { return std::nullopt; }
    std::optional<std::string> pick_folder(const std::optional<std::string>&) override { return std::nullopt; }
    // Checked as the window checks it, and never handed to a browser.
    std::expected<void, std::string> open_url(std::string_view url) override {
        if (!is_web_link(url)) return std::unexpected(std::string(not_a_web_link_text));
        return {};
    }

private:
    EventHub& events_;
};

class LoopbackServer {
public:
    LoopbackServer(asio::io_context& io, ShellConfig config)
        : io_(io),
          config_(std::move(config)),
          events_([this](std::function<void()> job) { asio::post(io_, std::move(job)); },
                  [this](const std::string& event, const std::string& payload) { broadcast(event, payload); }),
          operations_(window_, events_),
          token_(random_token()),
          acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

    LoopbackAddress start() {
        const auto port = acceptor_.local_endpoint().port();
        policy_ = content_security_policy("http://127.0.0.1:" + std::to_string(port));
        config_.setup(std::make_shared<ServeHandle>(events_));
        asio::co_spawn(io_, accept_loop(), asio::detached);
        return {port, token_};
    }

private:
    asio::awaitable<void> accept_loop() {
        for (;;) {
            std::error_code ec;
            tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) continue;
            if (strangers_ >= most_strangers) {
                socket.close(ec);
                continue;
            }
            ++strangers_;
            // An answer is written whole: its last piece must not wait for the client's acknowledgement.
            socket.set_option(tcp::no_delay(true), ec);
            auto connection = std::make_shared<Connection>(std::move(socket));
            asio::co_spawn(io_, session(connection), [this, connection](std::exception_ptr) {
                --(connection->holds_token ? token_holders_ : strangers_);
            });
        }
    }

    // The token, where a request needs one, is checked from the request line, and every rule on
    // the head, before a byte of the body is read.
    std::optional<std::string> refusal(const HttpRequest& request, std::size_t content_length) const {
        const bool channel = request.path == "/__cmd" || request.path == "/__events";
        if (channel && !same_text(query_value(request.query, "token"), token_))
            return http_response(403, "Forbidden", "application/json", answer_envelope(false, "wrong token"), policy_, false);
        const bool command = request.path == "/__cmd" && request.method == "POST";
        if (content_length > 0 && !command)
            return http_response(400, "Bad Request", "text/plain", "only a command carries a body", policy_, false);
        if (content_length > command_body_limit)
            return http_response(413, "Content Too Large", "text/plain", "a command is at most " +
                                 std::to_string(command_body_limit) + " bytes", policy_, false);
        return std::nullopt;
    }

    // A connection whose request shows the token counts among the token's holders from then on;
    // false when their places are all taken.
    bool admit(Connection& connection, const HttpRequest& request) {
        if (connection.holds_token || !same_text(query_value(request.query, "token"), token_)) return true;
        if (token_holders_ >= most_connections) return false;
        connection.holds_token = true;
        --strangers_;
        ++token_holders_;
        return true;
    }

    asio::awaitable<void> session(std::shared_ptr<Connection> connection) {
        auto& socket = connection->socket;
        std::string buffer;
        std::error_code ec;
        for (;;) {
            arm(connection, connection->holds_token ? head_time_limit : stranger_head_time_limit);
            const std::size_t head_end =
                co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, header_limit), "\r\n\r\n",
                                                asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
            std::size_t content_length = 0;
            auto request = parse_head(std::string_view(buffer).substr(0, head_end), content_length);
            if (!request) {
                co_await refuse(connection, http_response(400, "Bad Request", "text/plain", "bad request", policy_, false));
                co_return;
            }
            if (auto refused = refusal(*request, content_length)) {
                co_await refuse(connection, std::move(*refused));
                co_return;
            }
            if (!admit(*connection, *request)) {
                co_await refuse(connection, http_response(503, "Service Unavailable", "text/plain",
                                                          "too many connections", policy_, false));
                co_return;
            }
            buffer.erase(0, head_end);
            if (buffer.size() < content_length) {
                arm(connection, body_time_limit);
                const std::size_t missing = content_length - buffer.size();
                co_await asio::async_read(socket, asio::dynamic_buffer(buffer), asio::transfer_exactly(missing),
                                          asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;
            }
            disarm(connection);
            request->body = buffer.substr(0, content_length);
            buffer.erase(0, content_length);
            // A long body is not kept for the rest of the connection.
            if (buffer.capacity() > header_limit) buffer.shrink_to_fit();

            if (request->path == "/__events" && request->method == "GET") {
                co_await stream_events(connection);
                co_return;
            }
            const bool keep_alive = request->keep_alive;
            std::string response = co_await answer(*request);
            request.reset();
            if (!co_await write_all(connection, response) || !keep_alive) co_return;
        }
    }

    asio::awaitable<std::string> answer(const HttpRequest& request) {
        const bool keep = request.keep_alive;
        if (request.path == "/__cmd") {
            if (request.method != "POST")
                co_return http_response(405, "Method Not Allowed", "text/plain", "POST only", policy_, keep);
            auto command = parse_command_request(request.body);
            if (!command)
                co_return http_response(400, "Bad Request", "application/json", answer_envelope(false, command.error()),
                                        policy_, keep);
            std::string envelope = co_await run_command(std::move(*command));
            co_return http_response(200, "OK", "application/json", envelope, policy_, keep);
        }
        if (request.path == "/__events")
            co_return http_response(405, "Method Not Allowed", "text/plain", "GET only", policy_, keep);
        if (request.method != "GET" && request.method != "HEAD")
            co_return http_response(405, "Method Not Allowed", "text/plain", "GET only", policy_, keep);
        auto file = read_page_file(request.path);
        const bool head = request.method == "HEAD";
        if (!file) co_return http_response(404, "Not Found", "text/plain; charset=utf-8", file.error(), policy_, keep, head);
        co_return http_response(200, "OK", content_type_for(request.path == "/" ? "/index.html" : request.path), *file,
                                policy_, keep, head);
    }

    // Runs a command on this loop and waits, without blocking the loop, for its answer from any thread.
    asio::awaitable<std::string> run_command(CommandRequest command) {
        struct Pending {
            explicit Pending(asio::io_context& io) : done_timer(io, asio::steady_timer::time_point::max()) {}
            asio::steady_timer done_timer;
            std::string envelope;
            bool done = false;
        };
        auto pending = std::make_shared<Pending>(io_);
        auto send = [pending, &io = io_](std::string envelope) {
            asio::post(io, [pending, envelope = std::move(envelope)]() mutable {
                pending->envelope = std::move(envelope);
                pending->done = true;
                pending->done_timer.cancel();
            });
        };
        route_command(operations_, config_.handle_command, command.name, std::move(command.args),
                      once_responder(command.name, std::move(send)));
        while (!pending->done) {
            std::error_code ec;
            co_await pending->done_timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        co_return pending->envelope;
    }

    asio::awaitable<void> stream_events(std::shared_ptr<Connection> connection) {
        auto stream = std::make_shared<EventStream>(connection->socket.get_executor());
        streams_.insert(stream);
        events_.set_listening_to_all(true);
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n"
            ": connected\n\n";
        // A client that stops reading is closed after the write time limit, so its queue stays short.
        bool open = co_await write_all(connection, head);
        while (open) {
            if (stream->queue.empty()) {
                stream->wake.expires_after(15s);
                std::error_code wait_error;
                co_await stream->wake.async_wait(asio::redirect_error(asio::use_awaitable, wait_error));
                if (stream->queue.empty()) stream->queue.push_back(": keep-alive\n\n");
            }
            std::string message = std::move(stream->queue.front());
            stream->queue.pop_front();
            open = co_await write_all(connection, message);
        }
        streams_.erase(stream);
        events_.set_listening_to_all(!streams_.empty());
    }

    void broadcast(const std::string& event, const std::string& payload) {
        std::string line = "{\"event\":" + nlohmann::json(event).dump() + ",\"payload\":" + payload + "}";
        // Valid JSON holds a raw line break only as white space, so a line break can go.
        for (auto& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        for (const auto& stream : streams_) {
            stream->queue.push_back("data: " + line + "\n\n");
            stream->wake.cancel();
        }
    }

    asio::io_context& io_;
    ShellConfig config_;
    RecordedWindow window_;
    EventHub events_;
    ShellOperations operations_;
    std::string token_;
    std::string policy_;
    tcp::acceptor acceptor_;
    std::size_t token_holders_ = 0;
    std::size_t strangers_ = 0;
    std::set<std::shared_ptr<EventStream>> streams_;
};

}  // namespace

std::expected<LoopbackAddress, std::string> start_loopback_server(asio::io_context& io, ShellConfig config) {
    // Like the window, the server lives as long as the process: the back end's threads may still
    // emit through it while the process ends.
    try {
        return (new LoopbackServer(io, std::move(config)))->start();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
}

int run_loopback_server(ShellConfig config) {
    auto* io = new asio::io_context;
    auto address = start_loopback_server(*io, std::move(config));
    if (!address) {
        std::fprintf(stderr, "tamberline: cannot listen on 127.0.0.1: %s\n", address.error().c_str());
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%u/?token=%s\n", static_cast<unsigned>(address->port), address->token.c_str());
    std::fflush(stdout);
    asio::signal_set stop(*io, SIGINT, SIGTERM);
    stop.async_wait([io](const std::error_code&, int) { io->stop(); });
    io->run();
    return 0;
}

}  // namespace tamberline::shell
