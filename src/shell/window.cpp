/*
 * Builds the main window and keeps its web view on the program's own page. create_main_window
 * makes the GTK window, has create_view set up the page scheme, the bridge and the signal
 * handlers, and only then loads the page, so the handlers are in place for the first navigation
 * too. Navigation and permission requests are judged by the same test, is_page_address.
 * setup_main_window can later find the window again by its role.
 */
#include "shell/window.h"

#include <cstring>

#include "app/bootstrap_state.h"
#include "shell/bridge_handler.h"
#include "shell/closing.h"
#include "shell/page_scheme.h"
#include "shell/smoke_probe.h"

namespace sorvek {

namespace {
constexpr int kWidth = 1180, kHeight = 780, kMinWidth = 680, kMinHeight = 620;

// Only our own page is ever shown: other addresses and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    const bool trace = static_cast<ShellContext*>(data)->options.trace;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        if (trace) trace_line("new window refused");
        return TRUE;
    }
    // Other decisions, such as what to do with a response, stay with WebKit's default. TRUE tells
    // WebKit that the decision has been made here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_page_address(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (trace) trace_line(std::string("navigation refused ") + (uri ? uri : ""));
    return TRUE;
}

// Returning null tells WebKit that there is no view for a new window, so window.open gives the
// page null.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The camera (for barcode scanning) is granted to our own page only; everything else is denied.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    const bool ours = is_page_address(webkit_web_view_get_uri(view));
    bool allow = false;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // A request for camera and microphone together is denied as a whole: video must be asked
        // for and audio must not.
        allow = ours && webkit_user_media_permission_is_for_video_device(media) &&
                !webkit_user_media_permission_is_for_audio_device(media);
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        allow = ours;  // lists the cameras to choose from
    }
    if (allow) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

namespace {

WebKitWebView* create_view(ShellContext& shell) {
    WebKitWebContext* context = webkit_web_context_get_default();
    register_page_scheme(context);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // The bridge is installed on the manager before the view is built from it, so it is in place
    // when the page's script first runs.
    if (!install_bridge(shell, manager)) return nullptr;
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
    // The view holds its own reference to the manager.
    g_object_unref(manager);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // The page's camera access needs media streams; without this setting no camera request would
    // reach on_permission_request.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, shell.options.trace);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    if (shell.options.trace) trace_page_loads(view);
    return view;
}
}  // namespace

Status create_main_window(ShellContext& shell) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, kMainWindowLabel);
    gtk_window_set_role(GTK_WINDOW(window), kMainWindowLabel);
    gtk_window_set_title(GTK_WINDOW(window), (std::string("Sorvek Zozeduduv ") + kAppVersion).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    GdkGeometry limits{};
    limits.min_width = kMinWidth;
    limits.min_height = kMinHeight;
    // Only the fields named by the hint mask are read, so the zeroes in `limits` set no other
    // constraint.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);

    WebKitWebView* view = create_view(shell);
    if (!view) {
        // Destroying the window here does not call gtk_main_quit, because the destroy handler is
        // connected further down. shell.window and shell.view have not been set at this point.
        gtk_widget_destroy(window);
        return fail("Ana pencere oluşturulamadı.");
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    shell.window = GTK_WINDOW(window);
    shell.view = view;
    install_close_guard(shell);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, kPageUrl);
    gtk_widget_show_all(window);
    return {};
}

Status setup_main_window() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* main = nullptr;
    for (GList* it = windows; it; it = it->next) {
        // Other toplevels may have no role, hence the null check. The title would be a poor key,
        // since it carries the version.
        const char* role = gtk_window_get_role(GTK_WINDOW(it->data));
        if (role && std::strcmp(role, kMainWindowLabel) == 0) main = GTK_WINDOW(it->data);
    }
    // Only the list is freed; the windows in it still belong to GTK.
    g_list_free(windows);
    if (!main) return fail("Ana pencere oluşturulamadı.");
    gtk_window_present(main);
    return {};
}

}  // namespace sorvek
