// The process's locale, set once at start by the window and the test harness alike.
#pragma once

namespace sorvek {

// Takes the desktop's locale (LANG and the LC_ variables) for messages, character classes, dates
// and collation, but keeps numbers in "C": the spreadsheet library writes its numbers and sizes
// with the C library's formatting, and a Turkish desktop's decimal comma there damages the file.
// setlocale is process-wide and not thread-safe: call this first, before any thread or toolkit.
void take_user_locale();

}  // namespace sorvek
