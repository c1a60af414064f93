/*
 * Fetches a small JSON manifest and turns it into an answer that says whether a newer version is
 * published. check_for_update passes the body from fetch to update_info_from_manifest, which reads
 * the fields, compares the versions and joins the notes. A failed transfer, a status outside 200
 * to 299 or an invalid manifest leads to failed_update_info, so these cases reach the caller as an
 * ordinary answer. The body limit is checked at several points of the transfer, because a size may
 * be unannounced or grow on decompression.
 */
#include "app/update_check.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "params/json_text.hpp"

#include <cstdlib>
#include <optional>

namespace tamberline::app {
namespace {

constexpr std::size_t kBodyLimit = 65536;
constexpr std::size_t kMostNotes = 12;
constexpr long kMostRedirects = 10;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

struct Manifest {
    std::string version;
    std::string latest;
    std::string url;
    // At most one of the two is set; both stay unset when the notes are absent or null.
    std::optional<std::vector<std::string>> note_list;  // a list of texts
    std::optional<std::string> note_text;               // one text
};

// The manifest object: every key optional, unknown keys ignored, a key twice or a wrong type is invalid.
std::optional<Manifest> read_manifest(std::string_view body) {
    auto parsed = params::parse_json_text(body);
    if (!parsed) return std::nullopt;
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return std::nullopt;
    Manifest m;
    // The three fields share one rule: an absent key leaves the text empty, and a value that is
    // not text, null included, refuses the whole manifest.
    for (auto [key, field] : {std::pair{"version", &m.version}, {"latest", &m.latest}, {"url", &m.url}}) {
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (!it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    if (auto it = doc.find("notes"); it != doc.end() && !it->is_null()) {
        if (it->is_string()) {
            m.note_text = it->get<std::string>();
        } else if (it->is_array()) {
            std::vector<std::string> list;
            for (const auto& entry : *it) {
                if (!entry.is_string()) return std::nullopt;
                list.push_back(entry.get<std::string>());
            }
            m.note_list = std::move(list);
        } else {
            return std::nullopt;
        }
    }
    return m;
}

std::string join_notes(const Manifest& m) {
    if (m.note_text) return std::string(trim(*m.note_text));
    std::string joined;
    if (!m.note_list) return joined;
    std::size_t kept = 0;
    for (const auto& entry : *m.note_list) {
        auto text = trim(entry);
        if (text.empty()) continue;
        // Tested after blank entries are skipped, so they do not use up any of the twelve places.
        if (kept == kMostNotes) break;
        // The separator goes before every kept note but the first: " a ", "" and "b" give a, a
        // line break, b.
        if (kept++) joined += '\n';
        joined += text;
    }
    return joined;
}

// A variable that is set but empty still ends the search, because only a null from getenv moves on
// to the next name.
const char* first_set(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = std::getenv(name)) return value;
    return nullptr;
}

struct Download {
    std::string body;
    bool too_long = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& d = *static_cast<Download*>(user);
    const std::size_t n = size * count;
    // Counted after decompression too: a small gzip body can expand a thousandfold.
    if (d.body.size() + n > kBodyLimit) {
        d.too_long = true;
        // Taking fewer bytes than curl offered makes it abort the transfer with a write error.
        return 0;
    }
    d.body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& d = *static_cast<Download*>(user);
    if (received > static_cast<curl_off_t>(kBodyLimit)) {
        d.too_long = true;
        return 1;
    }
    return 0;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

std::optional<std::string> fetch(const UpdateSettings& s) {
    // Runs curl's global set-up once, on the first fetch and before curl_easy_init; concurrent
    // first calls wait for it.
    static CurlGlobal global;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    CURL* c = curl.get();
    Download d;
    const bool secure = s.manifest_url.starts_with("https:");
    curl_easy_setopt(c, CURLOPT_URL, s.manifest_url.c_str());
    // Keeps curl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    // A redirect never leaves TLS once the manifest was asked for over it.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMostRedirects);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, s.connect_timeout_ms);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, s.total_timeout_ms);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Refuses an announced size above the limit at once; a body of unannounced length is left to
    // the two callbacks.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kBodyLimit));
    if (!s.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.ca_file.c_str());
    // The proxy variables in a fixed order, so the upper-case forms count as much as curl's own.
    const char* proxy = first_set({"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"});
    curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy : "");
    const char* no_proxy = std::getenv("NO_PROXY") ? std::getenv("NO_PROXY") : std::getenv("no_proxy");
    if (no_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d);
    // curl calls the progress function only while NOPROGRESS is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &d);
    if (curl_easy_perform(c) != CURLE_OK || d.too_long) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // curl reports success for a 404 too, so the status needs its own check; after redirects it is
    // that of the last response.
    if (status < 200 || status > 299) return std::nullopt;
    return std::move(d.body);
}

}  // namespace

UpdateSettings default_update_settings() {
    UpdateSettings s;
    s.manifest_url = std::string(TAMBERLINE_UPDATE_SITE) + "/version.json";
    s.download_url = std::string(TAMBERLINE_UPDATE_SITE) + "/#download";
    s.current_version = TAMBERLINE_VERSION;
    return s;
}

// At least one number comes back, since an empty text gives a single 0. Each part is read up to
// its first non-digit, so "2rc1" gives 2.
std::vector<std::uint64_t> parse_version(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::uint64_t> numbers;
    while (true) {
        const auto dot = text.find('.');
        const auto part = text.substr(0, dot);
        std::uint64_t value = 0;
        bool overflow = false;
        for (char ch : part) {
            if (ch < '0' || ch > '9') break;
            const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
            // Tested before multiplying, since the product itself could wrap. After
            // 1844674407370955161 a digit 5 still fits and gives exactly UINT64_MAX, while a 6
            // does not.
            if (value > (UINT64_MAX - digit) / 10) {
                overflow = true;
                break;
            }
            value = value * 10 + digit;
        }
        numbers.push_back(overflow ? 0 : value);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

bool is_newer_version(std::string_view published, std::string_view current) {
    const auto theirs = parse_version(published);
    bool any = false;
    for (auto n : theirs) any = any || n != 0;
    // A text without any non-zero number, such as an empty or unreadable one, is not an offer to
    // update, however many parts it has.
    if (!any) return false;
    const auto ours = parse_version(current);
    for (std::size_t i = 0; i < theirs.size() && i < ours.size(); ++i)
        if (theirs[i] != ours[i]) return theirs[i] > ours[i];
    return theirs.size() > ours.size();
}

UpdateInfo failed_update_info(const UpdateSettings& settings) {
    UpdateInfo info;
    info.current = settings.current_version;
    return info;
}

UpdateInfo update_info_from_manifest(std::string_view body, const UpdateSettings& settings) {
    const auto manifest = read_manifest(body);
    if (!manifest) return failed_update_info(settings);
    UpdateInfo info;
    info.current = settings.current_version;
    // Only a truly empty `latest` falls back to `version`; one made of spaces is kept.
    info.latest = manifest->latest.empty() ? manifest->version : manifest->latest;
    info.newer = is_newer_version(info.latest, settings.current_version);
    info.url = manifest->url.empty() ? settings.download_url : manifest->url;
    info.notes = join_notes(*manifest);
    return info;
}

UpdateInfo check_for_update(const UpdateSettings& settings) {
    const auto body = fetch(settings);
    if (!body) return failed_update_info(settings);
    return update_info_from_manifest(*body, settings);
}

}  // namespace tamberline::app
