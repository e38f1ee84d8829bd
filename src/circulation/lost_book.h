// Reporting a shelved copy lost: it keeps its record but leaves circulation until it turns up.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The barcode is trimmed. Answers the confirmation sentence for the page.
Result<std::string> mark_book_lost(sql::Database& db, std::string_view book_id);

}  // namespace sorvek
