/*
 * Shows the page in a WebKitGTK view inside one GTK window and carries traffic both ways. open()
 * builds the window and view; page messages then pass from on_script_message through parsing to
 * route_command, and the answer returns through a once-only responder. Events go through events_
 * to deliver_event, which runs a script in the page. GTK and WebKit objects are used on the main
 * loop, so answers from other threads are posted there. Window queries need open() to have created
 * window_ and report device pixels, while the setters take logical ones.
 */
#include "shell/desktop_window.hpp"

#include "shell/bridge_script.hpp"
#include "shell/graphics_driver.hpp"
#include "shell/main_loop.hpp"
#include "shell/native_dialogs.hpp"
#include "shell/open_url.hpp"
#include "shell/page_scheme.hpp"
#include "shell/window_icon.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace tamberline::shell {

using nlohmann::json;

namespace {

// The slash right after the origin is required, so a longer host name that merely begins with the
// origin's text does not match. The substr cannot throw because the prefix test runs first.
bool is_page_uri(std::string_view uri) {
    return uri.starts_with(page_origin) && uri.substr(page_origin.size()).starts_with("/");
}

std::string page_start_uri() { return std::string(page_origin) + "/index.html"; }

// Gives the back end's set-up step its access to events, dialogs and links. It only refers to the
// window's event hub, so the window must outlive every holder of the handle.
class DesktopHandle final : public ShellHandle {
public:
    explicit DesktopHandle(EventHub& events) : events_(events) {}
    void emit(std::string event, std::string json_payload) override { events_.emit(std::move(event), std::move(json_payload)); }
    std::optional<std::string> pick_file(const FileFilter& filter) override { return run_file_dialog(filter); }
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override {
        return run_folder_dialog(start);
    }
    std::expected<void, std::string> open_url(std::string_view url) override { return shell::open_url(url); }

private:
    EventHub& events_;
};

#ifdef TAMBERLINE_TEST_HOOKS
// Test builds only: a script named by TAMBERLINE_TEST_SCRIPT runs in the page and writes lines to
// the file named by TAMBERLINE_TEST_REPORT.
void append_test_report(const std::string& line) {
    if (const char* report = std::getenv("TAMBERLINE_TEST_REPORT")) {
        std::ofstream out(report, std::ios::app);
        out << line << '\n';
    }
}

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void add_test_script(WebKitUserContentManager* content) {
    const char* path = std::getenv("TAMBERLINE_TEST_SCRIPT");
    if (!path) return;
    std::ifstream in(path);
    // A path that cannot be opened yields an empty script, not an error.
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "tamberline_test", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::tamberline_test",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                         gchar* text = jsc_value_to_string(value);
                         append_test_report(text ? text : "");
                         g_free(text);
                         JSCValue* done = jsc_value_new_null(jsc_value_get_context(value));
                         // The script's call waits for a reply, so each message is answered with
                         // null once its line is written.
                         webkit_script_message_reply_return_value(reply, done);
                         g_object_unref(done);
                         return TRUE;
                     }),
                     nullptr);
}
#endif

bool offers_files(GdkDragContext* context) {
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    // Atoms are interned, so comparing pointers is enough. The list belongs to the drag context
    // and is not freed here.
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    return false;
}

// Turns the dropped URI list into a JSON array of local paths. Entries that are not file URIs are
// skipped, and a selection without URIs gives an empty array, since GTK then returns null and both
// the loop and g_strfreev accept that.
json dropped_paths(GtkSelectionData* data) {
    json paths = json::array();
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
        if (!file) continue;
        // File names on Linux may be any bytes, but the payload is later dumped with strict UTF-8
        // checking, which would throw on an invalid one.
        gchar* text = g_utf8_make_valid(file, -1);
        paths.push_back(text);
        g_free(text);
        g_free(file);
    }
    g_strfreev(uris);
    return paths;
}

}  // namespace

namespace {

// The window itself wears the page's background, so nothing light shows before the page paints.
void paint_background(GtkWidget* window, unsigned rgb) {
    // The mask keeps the value to six hex digits, so the rule fits the buffer: 0x1A2B3C becomes
    // "#1A2B3C".
    char css[64];
    std::snprintf(css, sizeof css, "window { background-color: #%06X; }", rgb & 0xFFFFFFu);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the provider.
    g_object_unref(provider);
}

}  // namespace

// The event callback captures this and operations_ receives a reference to the window, so the
// object must stay at one address for as long as they are used. No widget exists until open() is
// called.
DesktopWindow::DesktopWindow(ShellContext context, ShellConfig config)
    : context_(std::move(context)),
      config_(std::move(config)),
      events_(post_to_main_loop, [this](const std::string& event, const std::string& payload) { deliver_event(event, payload); }),
      operations_(*this, events_) {}

// Builds the view with everything it needs in place before a page is loaded: storage folders, the
// page's own URI scheme, the message channel and the bridge script. The returned view still
// carries GTK's floating reference, which the container it is added to takes over.
WebKitWebView* DesktopWindow::make_web_view() {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), app_identifier.data(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), app_identifier.data(), nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(data);
    g_free(data_dir);
    g_free(cache_dir);
    register_page_scheme(web_context, context_.content_security_policy);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, command_channel_name.data(), nullptr);
    // The part after "::" must equal command_channel_name, under which the handler was registered;
    // with any other text the signal would never reach on_script_message.
    g_signal_connect(content, "script-message-with-reply-received::tamberline", G_CALLBACK(on_script_message), this);
    // Injection at document start puts the bridge in place before the page's own scripts run, and
    // only in the top frame, so embedded frames do not get it.
    WebKitUserScript* bridge = webkit_user_script_new(bridge_script().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
#ifdef TAMBERLINE_TEST_HOOKS
    add_test_script(content);
#endif

    WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Without a graphics driver Mesa's software renderer would composite the page, and it crashes the web
    // process there; the page is then drawn without compositing. A GPU keeps WebKit's own choice.
    bool composite = probe_hardware_rendering();
#ifdef TAMBERLINE_TEST_HOOKS
    // Test builds can composite in software anyway, to show what that does to the web process.
    if (const char* forced = std::getenv("TAMBERLINE_TEST_COMPOSITING")) composite = std::string_view(forced) == "on";
#endif
    if (!composite) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The web context and the content manager can be given to a view only at construction, hence
    // g_object_new with properties. The view takes its own references, so the local ones are
    // dropped afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                              content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(web_context);

    const unsigned rgb = context_.window.background_rgb;
    // Splits 0xRRGGBB into fractions: in 0x1A2B3C red is 0x1A, that is 26 / 255 or about 0.10.
    // Alpha is fixed at opaque.
    const GdkRGBA background{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), this);
    // Connected handlers run before the web view's own drag handling, so one that returns TRUE
    // keeps WebKit from seeing the motion or drop.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
    return view;
}

// Creates the window and view, runs the back end's set-up, then loads the page and shows the
// window. It is meant to run once, on the main loop. The view must exist before set-up, because
// events emitted there are delivered through view_.
void DesktopWindow::open() {
    const auto& settings = context_.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string title(settings.title);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    gtk_window_set_role(GTK_WINDOW(window_), settings.label.data());
    gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // This asks the window manager to hold user resizing to the minimum; set_size applies the same
    // minimum to requests from the page.
    GdkGeometry limits{};
    limits.min_width = settings.min_width;
    limits.min_height = settings.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
    GList* icons = nullptr;
    // The list owns the drawn icons and the window takes its own references, so the list is freed
    // together with its elements.
    for (int size : {16, 32, 48, 64, 128}) icons = g_list_append(icons, draw_window_icon(size));
    gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    g_list_free_full(icons, g_object_unref);
    paint_background(window_, settings.background_rgb);
    // Closing the window destroys it, which ends gtk_main and so lets run_desktop return.
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);

    view_ = make_web_view();
    // From here the window owns the view; view_ is only a borrowed pointer.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // The web process starts and fetches the page while the window is being mapped. Nothing the page
    // asks is answered before this returns to the main loop, so the set-up still comes first.
    config_.setup(std::make_shared<DesktopHandle>(events_));
    webkit_web_view_load_uri(view_, page_start_uri().c_str());
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    // Gives on_configure its starting values, so a first configure event that changes nothing is
    // not reported as a resize or a move.
    last_size_ = inner_size();
    last_position_ = outer_position();
}

// Hands one event to the bridge object in the page. The payload is already JSON text and is quoted
// once more, so {"x":1} arrives as a string holding that text. In a document without the bridge
// the && guard makes the script do nothing. No completion callback is given, so a failed script
// goes unreported.
void DesktopWindow::deliver_event(const std::string& event, const std::string& payload) {
    // Both go in as JSON string literals: a payload cannot become script however it is made.
    const auto as_literal = [](const std::string& text) {
        // Bytes that are not valid UTF-8 are replaced; a strict dump would throw in the middle of
        // delivery.
        return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    const std::string script = "window.__TAMBERLINE_SHELL__ && window.__TAMBERLINE_SHELL__.__deliver(" +
                               as_literal(event) + ", " + as_literal(payload) + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean DesktopWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                          gpointer self) {
    static_cast<DesktopWindow*>(self)->on_command(message, reply);
    // TRUE tells WebKit that the reply is taken care of, even when it is given only after this
    // handler has returned.
    return TRUE;
}

// Answers one page message. Refusals and real commands leave through the same responder, so the
// page always receives an envelope and the references taken here are always released. A refusal is
// therefore a normal return value with "ok":false, not a script exception.
void DesktopWindow::on_command(JSCValue* message, WebKitScriptMessageReply* reply) {
    // The answer may come long after this handler returns, so the script context and the reply are
    // kept alive by extra references, which finish releases. That balance relies on send being
    // called exactly once, as once_responder ensures.
    JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    std::optional<CommandRequest> request;
    std::string refusal;
    // Checks the address the view shows now, before the message is read, so a document from
    // elsewhere cannot run commands.
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (!uri || !is_page_uri(uri)) {
        refusal = "commands are taken only from the program's own page";
    } else if (!jsc_value_is_string(message)) {
        refusal = "a command must be sent as JSON text";
    } else {
        gchar* text = jsc_value_to_string(message);
        auto parsed = parse_command_request(text);
        g_free(text);
        if (parsed) request = std::move(*parsed);
        else refusal = parsed.error();
    }
    // Copied because the request is local to this call while the answer may come later. It stays
    // empty when the message was refused before a name was read.
    const std::string name = request ? request->name : std::string();
    auto send = [this, js, reply, name](std::string envelope) {
        auto finish = [this, js, reply, name, envelope = std::move(envelope)] {
            JSCValue* value = jsc_value_new_string(js, envelope.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
            note_answer(name);
        };
        // A command answered at once on the main loop replies directly; an answer from a worker
        // thread is queued, because the script and reply objects must be used on the loop's
        // thread.
        if (on_main_loop()) finish();
        else post_to_main_loop(std::move(finish));
    };
    Responder respond = once_responder(name, std::move(send));
    if (!request) return respond(false, refusal);
    route_command(operations_, config_.handle_command, request->name, std::move(request->args), std::move(respond));
}

// Acts on the first answer only. It is called from finish, which runs on the main loop, so the
// flag needs no lock.
void DesktopWindow::note_answer([[maybe_unused]] const std::string& name) {
    if (answered_any_) return;
    answered_any_ = true;
#ifdef TAMBERLINE_TEST_HOOKS
    append_test_report("first-answer " + name + " " + std::to_string(monotonic_ns()));
#endif
}

// Keeps the view on the program's own page: requests for new windows are dropped, and a navigation
// goes ahead only when its address passes is_page_uri. FALSE leaves the remaining kinds, such as
// response decisions, to WebKit's default.
gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && is_page_uri(uri)) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void DesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document has none of the old one's listeners.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<DesktopWindow*>(self)->events_.forget_listeners();
}

// Loads the start page afresh, so whatever state the page held in memory is gone. The commit of
// that load also clears the old listeners through on_load_changed.
void DesktopWindow::on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    std::fprintf(stderr, "tamberline: the page's web process ended (%s); loading the page again\n",
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or stopped");
    webkit_web_view_load_uri(view, page_start_uri().c_str());
}

gboolean DesktopWindow::on_configure_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<DesktopWindow*>(self)->on_configure();
    // FALSE lets GTK's own configure handling run, which the window needs to take on its new size.
    return FALSE;
}

// GTK sends the same signal for moves and resizes, so the new geometry is compared with the last
// one seen. Going from (100, 50) to (120, 50) at an unchanged size emits only the move event.
void DesktopWindow::on_configure() {
    const auto size = inner_size();
    const auto position = outer_position();
    if (size.width != last_size_.width || size.height != last_size_.height)
        events_.emit(std::string(window_resized_event), json{{"width", size.width}, {"height", size.height}}.dump());
    if (position.x != last_position_.x || position.y != last_position_.y)
        events_.emit(std::string(window_moved_event), json{{"x", position.x}, {"y", position.y}}.dump());
    last_size_ = size;
    last_position_ = position;
}

// Files dragged from outside are the page's events, never a navigation of the web view.
gboolean DesktopWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                       gpointer data) {
    auto& self = *static_cast<DesktopWindow*>(data);
    // Drags without a file list, such as text dragged within the page, are left to WebKit.
    if (!offers_files(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    const int scale = gtk_widget_get_scale_factor(widget);
    // GTK gives view coordinates in logical pixels; at scale 2 the point (100, 40) is stored as
    // (200, 80).
    self.drag_.position = {x * scale, y * scale};
    // Motion fires repeatedly, but the paths are requested only on the first one. The enter event
    // is not sent here: it goes out from on_drag_data once the paths have arrived.
    if (!self.drag_.entered) {
        self.drag_.entered = true;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    }
    return TRUE;
}

void DesktopWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto& self = *static_cast<DesktopWindow*>(data);
    if (!self.drag_.entered) return;
    // GTK sends a leave just before a drop too; only a leave without a drop is the page's.
    post_to_main_loop([&self] {
        // By the time this runs, a drop in progress shows as dropping, and one already finished
        // has reset drag_, so entered is false. In both cases the leave belonged to the drop and
        // is not reported.
        if (self.drag_.dropping || !self.drag_.entered) return;
        self.drag_ = {};
        self.events_.emit(std::string(drag_leave_event), "null");
    });
}

gboolean DesktopWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                     gpointer data) {
    auto& self = *static_cast<DesktopWindow*>(data);
    if (!offers_files(context)) return FALSE;
    const int scale = gtk_widget_get_scale_factor(widget);
    self.drag_.position = {x * scale, y * scale};
    // Must be set before the data is requested, since on_drag_data uses it to tell a drop from an
    // enter.
    self.drag_.dropping = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

// Receives the file list for both requests: the one from the first motion becomes the enter event,
// the one from the drop becomes the drop event. Each payload carries the paths and the last known
// pointer position.
void DesktopWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                 guint, guint time, gpointer data) {
    auto& self = *static_cast<DesktopWindow*>(data);
    // Data that neither drag handler here asked for belongs to WebKit's own drag handling and is
    // let through.
    if (!self.drag_.entered && !self.drag_.dropping) return;
    // This signal has no return value that could mark it as handled, so its emission is stopped;
    // otherwise the web view's default handler would process the files too.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const json payload{{"paths", dropped_paths(selection)},
                       {"position", {{"x", self.drag_.position.x}, {"y", self.drag_.position.y}}}};
    if (self.drag_.dropping) {
        // The payload was built above because this reset also clears the position it reads.
        self.drag_ = {};
        // TRUE reports success to the drag source, and FALSE tells it not to delete the original
        // files.
        gtk_drag_finish(context, TRUE, FALSE, time);
        self.events_.emit(std::string(drag_drop_event), payload.dump());
    } else {
        self.events_.emit(std::string(drag_enter_event), payload.dump());
    }
}

// GTK's widget scale is a whole number; before the window exists 1 is used.
int DesktopWindow::scale() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1; }

// GTK reports logical pixels, and the page is given device pixels: an 800 by 600 window at scale 2
// is reported as 1600 by 1200.
PixelSize DesktopWindow::inner_size() {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {width * scale(), height * scale()};
}

// Includes the window manager's frame. The GdkWindow exists only once the widget is realized;
// until then the inner size stands in for it.
PixelSize DesktopWindow::outer_size() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.width * scale(), frame.height * scale()};
}

// The origin of the content area on the screen, without the frame; (0, 0) is returned while the
// window is not yet realized.
PixelPosition DesktopWindow::inner_position() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    int x = 0, y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return {x * scale(), y * scale()};
}

PixelPosition DesktopWindow::outer_position() {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return {x * scale(), y * scale()};
}

double DesktopWindow::scale_factor() { return scale(); }
bool DesktopWindow::is_maximized() { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

bool DesktopWindow::is_minimized() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // A window that is not realized yet counts as not minimized.
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

bool DesktopWindow::is_fullscreen() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

bool DesktopWindow::is_focused() { return gtk_window_is_active(GTK_WINDOW(window_)); }
bool DesktopWindow::is_decorated() { return gtk_window_get_decorated(GTK_WINDOW(window_)); }
bool DesktopWindow::is_resizable() { return gtk_window_get_resizable(GTK_WINDOW(window_)); }
bool DesktopWindow::is_visible() { return gtk_widget_get_visible(window_); }
// Relies on the title set in open(): GTK returns null for a window without one, and a std::string
// cannot be made from null.
std::string DesktopWindow::title() { return gtk_window_get_title(GTK_WINDOW(window_)); }

// The frame offers maximize while the window can be resized; GTK has no separate switch.
bool DesktopWindow::is_maximizable() { return is_resizable(); }
bool DesktopWindow::is_minimizable() { return true; }
bool DesktopWindow::is_closable() { return gtk_window_get_deletable(GTK_WINDOW(window_)); }
bool DesktopWindow::is_enabled() { return gtk_widget_get_sensitive(window_); }

// Dark when the user's GTK settings ask for the dark variant or the theme name itself ends in
// "-dark", as "Adwaita-dark" does. The suffix test is case-sensitive. g_object_get returns a copy
// of the name, which is freed here.
std::string DesktopWindow::theme() {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
                 nullptr);
    const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
    g_free(name);
    return dark ? "dark" : "light";
}

namespace {

// Scales by the monitor's own factor, not the window's: a monitor of 1920 by 1080 logical pixels
// at scale 2 is reported as 3840 by 2160. A monitor without a model name gets an empty one.
MonitorInfo monitor_info(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {model ? model : "", {area.x * scale, area.y * scale}, {area.width * scale, area.height * scale},
            static_cast<double>(scale)};
}

}  // namespace

std::vector<MonitorInfo> DesktopWindow::monitors() {
    std::vector<MonitorInfo> all;
    GdkDisplay* display = gtk_widget_get_display(window_);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(monitor_info(gdk_display_get_monitor(display, i)));
    return all;
}

// Empty until the window is realized, because the lookup needs its GdkWindow.
std::optional<MonitorInfo> DesktopWindow::current_monitor() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gdk);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

std::optional<MonitorInfo> DesktopWindow::primary_monitor() {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(window_));
    // A display need not have a primary monitor, so empty is a normal answer here.
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

// The pointer's place on the screen, not within the window, multiplied by the window's scale.
// Without a seat or pointer it is (0, 0).
PixelPosition DesktopWindow::cursor_position() {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x * scale(), y * scale()};
}

// Takes logical pixels, unlike the sizes that inner_size reports; at scale 2, passing a reported
// size back unchanged would ask for twice the window. Each side is raised to its minimum
// separately: with a minimum of 400 by 300, a request for 200 by 500 becomes 400 by 500.
void DesktopWindow::set_size(PixelSize logical) {
    gtk_window_resize(GTK_WINDOW(window_), std::max(logical.width, context_.window.min_width),
                      std::max(logical.height, context_.window.min_height));
}

// Logical pixels here too, so a value from outer_position must be divided by the scale first.
void DesktopWindow::set_position(PixelPosition logical) { gtk_window_move(GTK_WINDOW(window_), logical.x, logical.y); }
void DesktopWindow::maximize() { gtk_window_maximize(GTK_WINDOW(window_)); }
void DesktopWindow::unmaximize() { gtk_window_unmaximize(GTK_WINDOW(window_)); }

// Decides from the state GTK currently knows. Maximizing is a request to the window manager, so
// is_maximized may still give the old state right after this call.
void DesktopWindow::toggle_maximize() {
    if (is_maximized()) unmaximize();
    else maximize();
}

}  // namespace tamberline::shell
