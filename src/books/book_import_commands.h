// The two commands of the book import: the preview kept in the application state, and its apply
// by token.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

Result<Json> preview_book_import(CommandContext& call);
Result<Json> apply_book_import(CommandContext& call);

}  // namespace sorvek::commands
