// Native GTK dialogs for the page: file open and save, message box and yes/no confirmation.
// Each runs without blocking the loop and answers the page's call once, with JSON:
//   open    {title, multiple, directory, filters: [{name, extensions}]} -> null | path | [paths]
//   save    {title, defaultPath, filters}                                -> null | path
//   message {message, title}                                             -> null
//   confirm {message, title}                                             -> true | false
#pragma once

#include <gtk/gtk.h>

#include "common/json.h"
#include "common/result.h"
#include "bridge/bridge.h"

namespace sorvek {

void open_file_dialog(GtkWindow* parent, const Json& options, EnvelopeFn reply);
void save_file_dialog(GtkWindow* parent, const Json& options, EnvelopeFn reply);
void show_message_box(GtkWindow* parent, const Json& options, EnvelopeFn reply);
void show_confirmation_box(GtkWindow* parent, const Json& options, EnvelopeFn reply);

}  // namespace sorvek
