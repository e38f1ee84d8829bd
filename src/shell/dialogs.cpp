/*
 * Each dialog is built from the page's JSON options, shown without waiting, and answered from its
 * "response" signal. The reply function travels in a heap-allocated Pending that belongs to the
 * signal connection, so it lives exactly as long as the dialog can still respond. The response
 * handler turns the outcome into JSON, replies, and then destroys the dialog, which also ends the
 * connection. Missing or wrongly typed options fall back to defaults instead of failing the call.
 */
#include "shell/dialogs.h"

#include <string>

namespace sorvek {

namespace {
std::string text_option(const Json& options, const char* key, const char* fallback = "") {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Only a JSON true counts; a missing key, the text "true" or the number 1 all give false.
bool flag_option(const Json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Extensions come without a dot: "xlsx" becomes the pattern "*.xlsx". Entries that are not objects
// and extensions that are not strings are skipped. The chooser takes ownership of each filter.
void add_filters(GtkFileChooser* chooser, const Json& options) {
    auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) return;
    for (const auto& entry : *filters) {
        if (!entry.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_option(entry, "name").c_str());
        if (auto exts = entry.find("extensions"); exts != entry.end() && exts->is_array())
            for (const auto& ext : *exts)
                if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// The shape follows the option, not the number chosen: with multiple set, one file still gives an
// array of one path. A single choice without a local file name gives null.
Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        char* name = gtk_file_chooser_get_filename(chooser);
        Json out = name ? Json(std::string(name)) : Json(nullptr);
        g_free(name);
        return out;
    }
    Json out = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = names; it; it = it->next) out.push_back(std::string(static_cast<char*>(it->data)));
    // Both the list and the strings in it belong to the caller, so both are freed.
    g_slist_free_full(names, g_free);
    return out;
}

// Keeps the page's reply alive until the dialog answers, then hands it the response.
struct Pending {
    EnvelopeFn reply;
    bool multiple = false;
};

// Linux file names may hold bytes that are not valid UTF-8. A strict dump would throw on them;
// here they are replaced, so the path sent to the page can differ from the real one.
std::string encode(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    // Cancelling and closing the dialog's window both arrive as other response codes and give
    // null. The paths must be read before the dialog is destroyed.
    Json answer = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple) : Json(nullptr);
    pending->reply(ok_envelope(encode(answer)));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_box_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    // Message and confirmation boxes share this handler; the mark set in message_dialog tells them
    // apart. For a question, Yes gives true, while No or closing the box gives false.
    const bool question = g_object_get_data(G_OBJECT(dialog), "sorvek-question") != nullptr;
    Json answer = question ? Json(response == GTK_RESPONSE_YES) : Json(nullptr);
    pending->reply(ok_envelope(encode(answer)));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void run_async(GtkWidget* dialog, GCallback on_response, Pending* pending) {
    // The closure's notifier deletes pending when the connection goes away, so the response
    // handlers must not delete it themselves.
    g_signal_connect_data(dialog, "response", on_response, pending,
                          [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
}

GtkWidget* file_chooser(GtkWindow* parent, const Json& options, GtkFileChooserAction action, const char* accept) {
    const std::string title = text_option(options, "title");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Vazgeç", GTK_RESPONSE_CANCEL,
                                                    accept, GTK_RESPONSE_ACCEPT, nullptr);
    add_filters(GTK_FILE_CHOOSER(dialog), options);
    return dialog;
}

void message_dialog(GtkWindow* parent, const Json& options, EnvelopeFn reply, bool question) {
    const std::string message = text_option(options, "message");
    // The page's text is passed as an argument to "%s", so a percent sign in it is shown as it is
    // and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                               question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_option(options, "title", "Sorvek Zozeduduv").c_str());
    if (question) g_object_set_data(G_OBJECT(dialog), "sorvek-question", GINT_TO_POINTER(1));
    run_async(dialog, G_CALLBACK(on_box_response), new Pending{std::move(reply)});
}
}  // namespace

void open_file_dialog(GtkWindow* parent, const Json& options, EnvelopeFn reply) {
    const bool directory = flag_option(options, "directory");
    GtkWidget* dialog = file_chooser(parent, options,
                                     directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Aç");
    const bool multiple = flag_option(options, "multiple");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
    run_async(dialog, G_CALLBACK(on_file_response), new Pending{std::move(reply), multiple});
}

void save_file_dialog(GtkWindow* parent, const Json& options, EnvelopeFn reply) {
    GtkWidget* dialog = file_chooser(parent, options, GTK_FILE_CHOOSER_ACTION_SAVE, "_Kaydet");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const std::string suggested = text_option(options, "defaultPath");
    // "/home/a/liste.xlsx" opens the folder "/home/a" with "liste.xlsx" as the name. A bare
    // "liste.xlsx" sets only the name and leaves the folder to GTK.
    if (!suggested.empty()) {
        gchar* base = g_path_get_basename(suggested.c_str());
        if (g_path_is_absolute(suggested.c_str())) {
            gchar* folder = g_path_get_dirname(suggested.c_str());
            gtk_file_chooser_set_current_folder(chooser, folder);
            g_free(folder);
        }
        gtk_file_chooser_set_current_name(chooser, base);
        g_free(base);
    }
    run_async(dialog, G_CALLBACK(on_file_response), new Pending{std::move(reply), false});
}

void show_message_box(GtkWindow* parent, const Json& options, EnvelopeFn reply) {
    message_dialog(parent, options, std::move(reply), false);
}

void show_confirmation_box(GtkWindow* parent, const Json& options, EnvelopeFn reply) {
    message_dialog(parent, options, std::move(reply), true);
}

}  // namespace sorvek
