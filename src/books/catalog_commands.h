// The commands of the online catalogue: ISBN look-up, the Google Books connection test and the
// cover image for the page.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

Result<Json> lookup_book_metadata(CommandContext& call);
Result<Json> test_google_books_api(CommandContext& call);
Result<Json> fetch_cover_image(CommandContext& call);

}  // namespace sorvek::commands
