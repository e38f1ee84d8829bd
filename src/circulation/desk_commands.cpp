/*
 * Connects the page's commands to the desk operations: each handler takes its arguments from the
 * call, opens the selected database, runs one operation and returns its result as JSON. The first
 * failing step ends the command with that step's error, so bad arguments are reported before a
 * database is opened. Commands that only show data open it read-only, the others read-write. The
 * rules of lending itself are left to the operations called here.
 */
#include "circulation/desk_commands.h"

#include "app/command_answer.h"
#include "app/command_db.h"
#include "circulation/active_loans.h"
#include "circulation/checkout.h"
#include "circulation/dashboard.h"
#include "circulation/identify_barcode.h"
#include "circulation/lost_book.h"
#include "circulation/renewal.h"
#include "circulation/reservation.h"
#include "circulation/return_book.h"

namespace sorvek {

// Passes the day as text because the queries compare stored days as text; the commands that record
// a loan, a reservation or a return pass a calendar date instead.
Result<Json> dashboard_state_command(CommandContext& call) {
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    return answer(dashboard_state(*db, command_today_text(call)));
}

Result<Json> identify_barcode_command(CommandContext& call) {
    auto code = call.args.text("code");
    if (!code) return fail(code.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    return answer(identify_barcode(*db, *code));
}

Result<Json> active_student_loans_command(CommandContext& call) {
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto loans = active_student_loans(*db, *student);
    if (!loans) return fail(loans.error());
    // Builds the array itself, since the operation gives a list of records. A student without open
    // loans gets [] and not an error.
    Json list = Json::array();
    for (const auto& loan : *loans) list.push_back(to_json(loan));
    return list;
}

// The student id is checked before the book id, so when both are wrong the page hears about the
// student.
Result<Json> checkout_book_command(CommandContext& call) {
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto book = call.args.text("bookId");
    if (!book) return fail(book.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(checkout_book(*db, *student, *book, command_today(call)));
}

Result<Json> reserve_book_command(CommandContext& call) {
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto isbn = call.args.text("isbn");
    if (!isbn) return fail(isbn.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(reserve_book(*db, *student, *isbn, command_today(call)));
}

Result<Json> return_book_command(CommandContext& call) {
    auto book = call.args.text("bookId");
    if (!book) return fail(book.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(return_book(*db, *book, command_today(call)));
}

Result<Json> renew_book_command(CommandContext& call) {
    auto loan = call.args.integer("loanId");
    if (!loan) return fail(loan.error());
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // Takes no date from the call, unlike the other commands that open the database for writing,
    // apart from marking a book lost.
    return answer(renew_book(*db, *loan, *student));
}

Result<Json> mark_book_lost_command(CommandContext& call) {
    auto book = call.args.text("bookId");
    if (!book) return fail(book.error());
    // The session is checked before the database is opened for writing, so a refused caller never
    // gets that far.
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(mark_book_lost(*db, *book));
}

}  // namespace sorvek
