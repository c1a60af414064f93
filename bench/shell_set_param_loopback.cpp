// The set_param round trip through the loopback server, as a browser page makes it: an HTTP
// request on a kept-alive connection to 127.0.0.1, the command channel, the back end with 16
// voices sounding, and the answer back. Percentiles over 1,000 calls, from one client and from
// eight clients at once (125 calls each).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/shell_wiring.hpp"
#include "bench/playing_app.hpp"
#include "shell/loopback_server.hpp"

namespace tamberline::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One kept-alive HTTP/1.1 connection; each call waits for its whole answer.
class HttpClient {
public:
    explicit HttpClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Nagle's algorithm could hold a small write back until earlier data is acknowledged, and
        // that wait would count in the measured round trip.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A failed connect is only remembered here; post then gives nothing, which the benchmark
        // counts as a refusal.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The object owns its descriptor, so a copy would close it twice.
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() { ::close(fd_); }

    // The answer's body, or nothing when the connection failed.
    std::optional<std::string> post(const std::string& target, const std::string& body) {
        if (!connected_) return std::nullopt;
        const std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // send may take only part of the request, so the loop goes on from the first unsent byte.
        // MSG_NOSIGNAL makes a closed peer an error result instead of a signal that ends the
        // process.
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        std::size_t head_end;
        while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!receive()) return std::nullopt;
        const auto length_at = pending_.find("Content-Length: ");
        // The length must stand in the head; a match past the blank line would be body text.
        if (length_at == std::string::npos || length_at > head_end) return std::nullopt;
        // The header name, colon and space are 16 characters, and stoul stops at the carriage
        // return after the digits.
        const std::size_t length = std::stoul(pending_.substr(length_at + 16));
        while (pending_.size() < head_end + 4 + length)
            if (!receive()) return std::nullopt;
        std::string answer = pending_.substr(head_end + 4, length);
        // Only this answer is removed; bytes received beyond it stay for the next call, which must
        // find its head at the start.
        pending_.erase(0, head_end + 4 + length);
        return answer;
    }

private:
    bool receive() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection and a negative count an error; both end the
        // call.
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    bool connected_ = false;
    std::string pending_;
};

// Sorts the caller's vector in place and takes the nearest rank: for 1,000 times and a share of
// 0.95, 0.95 × 999 + 0.5 = 949.55 gives index 949. The vector must not be empty, or size() - 1
// wraps round.
double percentile_us(std::vector<Clock::duration>& times, double share) {
    std::sort(times.begin(), times.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1) + 0.5);
    return std::chrono::duration<double, std::micro>(times[at]).count();
}

void BM_SetParamThroughLoopbackServer16Voices(benchmark::State& bench) {
    const int clients = static_cast<int>(bench.range(0));
    constexpr int calls = 1000;
    PlayingApp playing;
    if (playing.error) {
        bench.SkipWithError(playing.error->c_str());
        return;
    }
    asio::io_context io;
    auto address = shell::start_loopback_server(io, app::shell_config(app::StartedApp{playing.state, std::nullopt}));
    if (!address) {
        bench.SkipWithError(address.error().c_str());
        return;
    }
    std::thread server([&io] { io.run(); });
    const std::string target = "/__cmd?token=" + address->token;

    std::vector<Clock::duration> times;
    std::mutex times_mutex;
    bool refused = false;
    for (auto _ : bench) {
        std::barrier start(clients);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                HttpClient client(address->port);
                std::vector<Clock::duration> own;
                // Each client has connected by now, so connecting stays out of the times and all
                // clients begin together. No thread returns before this point, which would leave
                // the others waiting.
                start.arrive_and_wait();
                for (int i = 0; i < calls / clients; ++i) {
                    // The value alternates between 40 and 100, so each call of a client differs
                    // from its last; odd-numbered clients start at 100.
                    const std::string body = R"({"name":"set_param","args":{"name":"dFilterCutoff","value":)" +
                                             std::to_string(40 + (i + c) % 2 * 60) + "}}";
                    const auto began = Clock::now();
                    const auto answer = client.post(target, body);
                    own.push_back(Clock::now() - began);
                    if (!answer || !answer->starts_with(R"({"ok":true)")) {
                        std::lock_guard<std::mutex> lock(times_mutex);
                        refused = true;
                        return;
                    }
                }
                // Times are merged once a client is done, so waiting for the mutex never falls
                // inside a measured call.
                std::lock_guard<std::mutex> lock(times_mutex);
                times.insert(times.end(), own.begin(), own.end());
            });
        for (auto& t : threads) t.join();
    }
    // run() returns once stopped, which lets the join finish; the thread must be joined before it
    // and io are destroyed.
    io.stop();
    server.join();
    if (refused || times.empty()) {
        bench.SkipWithError("set_param through the loopback server failed");
        return;
    }
    bench.counters["calls"] = static_cast<double>(times.size());
    bench.counters["p50_us"] = percentile_us(times, 0.50);
    bench.counters["p95_us"] = percentile_us(times, 0.95);
    bench.counters["p99_us"] = percentile_us(times, 0.99);
}
// One iteration already makes all the calls, and real time is used because the work happens on
// other threads.
BENCHMARK(BM_SetParamThroughLoopbackServer16Voices)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tamberline::bench
