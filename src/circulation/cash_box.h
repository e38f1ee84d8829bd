// The library's cash box: the balance kept as decimal text in the setting kasa_bakiye, which
// manual payments raise and a closing turns into a book purchase.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The stored balance text, "0" when the row is missing, NULL or cannot be read.
std::string read_cash_balance(sql::Database& db);

// The balance read as a decimal with a point; anything that does not read so counts as 0.
double cash_balance_value(std::string_view text);

// The shortest decimal text with a point that reads back as `amount`, without exponent and
// without a fraction for whole amounts (37.5 → "37.5", 40 → "40").
std::string cash_balance_text(double amount);

Status write_cash_balance(sql::Database& db, std::string_view text);

// Books out the whole positive balance as a purchase with the trimmed note: the balance becomes
// "0", the note and `today` ("%Y-%m-%d") are kept as the last closing. Answers the sentence.
Result<std::string> convert_cash_to_books(sql::Database& db, std::string_view note, std::string_view today);

}  // namespace sorvek
