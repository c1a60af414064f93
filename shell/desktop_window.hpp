/*
 * Joins GTK and WebKit callbacks to the shell's window calls, page commands and events. Window
 * queries and changes come in through the WindowControl overrides, and toolkit signals come in
 * through the static handlers. Events take a path of their own: a caller emits on events(), the
 * hub queues the event, and a function shaped like deliver_event() hands it to the page.
 * Construction and open() are separate steps, so the object exists before the set-up step runs.
 */
#pragma once
// The one window with its web view: page files, command channel, events, navigation rules and
// file drops. Lives on the GTK main loop for the rest of the process.
#include "shell/event_hub.hpp"
#include "shell/shell_context.hpp"
#include "shell/shell_handle.hpp"
#include "shell/shell_operations.hpp"
#include "shell/window_control.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

namespace tamberline::shell {

class DesktopWindow final : public WindowControl {
public:
    DesktopWindow(ShellContext context, ShellConfig config);
    // A copy is impossible in any case, because the EventHub member cannot be copied.
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Creates the window, runs the set-up step, then loads the start page.
    void open();

    PixelSize inner_size() override;
    PixelSize outer_size() override;
    PixelPosition inner_position() override;
    PixelPosition outer_position() override;
    double scale_factor() override;
    bool is_maximized() override;
    bool is_minimized() override;
    bool is_fullscreen() override;
    bool is_focused() override;
    bool is_decorated() override;
    bool is_resizable() override;
    bool is_visible() override;
    std::string title() override;
    bool is_maximizable() override;
    bool is_minimizable() override;
    bool is_closable() override;
    bool is_enabled() override;
    std::string theme() override;
    std::vector<MonitorInfo> monitors() override;
    std::optional<MonitorInfo> current_monitor() override;
    std::optional<MonitorInfo> primary_monitor() override;
    PixelPosition cursor_position() override;
    void set_size(PixelSize logical) override;
    void set_position(PixelPosition logical) override;
    void maximize() override;
    void unmaximize() override;
    void toggle_maximize() override;

    // Through this reference emit() may be called from any thread, but the listener calls belong
    // to the page's loop.
    EventHub& events() { return events_; }

private:
    struct Drag {
        bool entered = false;
        bool dropping = false;
        PixelPosition position;
    };

    WebKitWebView* make_web_view();
    // The payload is already JSON text, so quoting it again would turn an object into a string.
    void deliver_event(const std::string& event, const std::string& payload);
    void on_command(JSCValue* message, WebKitScriptMessageReply* reply);
    void on_configure();
    void note_answer(const std::string& name);
    // GTK scale factors are whole numbers, hence int here although scale_factor() answers a
    // double.
    int scale() const;

    // GTK and WebKit call plain C functions, so these handlers are static and the object can only
    // arrive through the last gpointer.
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
    // GTK sends drag-leave before drag-drop as well, so a leave alone does not mean that the drag
    // was given up.
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
    static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);
    static void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);

    ShellContext context_;
    ShellConfig config_;
    // Declared before operations_ because members are built in this order and destroyed in
    // reverse.
    EventHub events_;
    ShellOperations operations_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // GTK reports moves and resizes through the same configure event; only a comparison with the
    // previous size and position tells them apart.
    PixelSize last_size_;
    PixelPosition last_position_;
    Drag drag_;
    bool answered_any_ = false;
};

}  // namespace tamberline::shell
