/*
 * Connects the page's discipline, cash-box and WhatsApp requests to the functions that do the
 * work. Each command reads its arguments, requires an administrator session, opens the selected
 * database and passes the outcome back as JSON, stopping at the first failure with that step's own
 * error. The two listings open the database read-only and the rest read-write. The command that
 * opens a WhatsApp link goes one step further and hands the link to the desktop once the database
 * work is over.
 */
#include "circulation/discipline_commands.h"

#include "app/command_db.h"
#include "circulation/cash_box.h"
#include "circulation/discipline.h"
#include "circulation/discipline_history.h"
#include "circulation/whatsapp.h"
#include "platform/launcher.h"
#include "students/discipline_input.h"

namespace sorvek {

namespace {

// Gives the commands one way to finish: a failure keeps its sentence, a plain text becomes a JSON
// string, and another type goes through its own to_json overload. The branch is chosen at compile
// time, so a result type without such an overload does not compile.
template <class T>
Result<Json> answer(Result<T> outcome) {
    if (!outcome) return fail(std::move(outcome.error()));
    if constexpr (std::is_same_v<T, std::string>) {
        return Json(std::move(*outcome));
    } else {
        return to_json(*outcome);
    }
}

}  // namespace

// Today's date is read once here and passed in, so the body uses a single day for the whole
// calculation.
Result<Json> apply_discipline_command(CommandContext& call) {
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto input = call.args.record("input", deserialize_discipline_input);
    if (!input) return fail(input.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(apply_discipline(*db, *student, *input, command_today(call)));
}

// All three arguments are read before the session check, so a missing confirmation is reported
// ahead of a missing session. The confirmation is not trimmed or case-folded: "affet" and "AFFET "
// are both refused.
Result<Json> forgive_student_command(CommandContext& call) {
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto description = call.args.text("description");
    if (!description) return fail(description.error());
    auto confirmation = call.args.text("confirmation");
    if (!confirmation) return fail(confirmation.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // The word is compared byte for byte before anything touches the database or takes a backup.
    if (*confirmation != "AFFET") return fail("Af işlemi için AFFET yazılmalıdır.");
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(forgive_student(*db, *student, *description));
}

// The student id is optional: with one, the list covers that student, and without one, the whole
// register.
Result<Json> get_discipline_history_command(CommandContext& call) {
    auto student = call.args.optional_integer("studentId");
    if (!student) return fail(student.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto entries = get_discipline_history(*db, *student);
    if (!entries) return fail(std::move(entries.error()));
    // Starting from an explicit array makes an empty register answer [] and not null.
    Json list = Json::array();
    for (const auto& entry : *entries) list.push_back(to_json(entry));
    return list;
}

// The body receives today's date as text here, unlike the commands that pass a calendar date.
Result<Json> convert_cash_to_books_command(CommandContext& call) {
    auto note = call.args.text("note");
    if (!note) return fail(note.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(convert_cash_to_books(*db, *note, command_today_text(call)));
}

// Takes no arguments, so the session check comes first.
Result<Json> get_whatsapp_notifications_command(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    return answer(get_whatsapp_notifications(*db, command_today(call)));
}

// The phone text is passed on as received; this command does not check its form.
Result<Json> update_whatsapp_phone_command(CommandContext& call) {
    auto student = call.args.integer("studentId");
    if (!student) return fail(student.error());
    auto phone = call.args.text("phone");
    if (!phone) return fail(phone.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    return answer(update_whatsapp_phone(*db, *student, *phone));
}

// Database work and desktop work are kept apart: the link is produced first, and the launcher is
// called only if that succeeded. A launcher failure therefore returns an error without undoing
// what the body stored.
Result<Json> open_whatsapp_notification_command(CommandContext& call) {
    auto loan = call.args.integer("loanId");
    if (!loan) return fail(loan.error());
    auto phone = call.args.text("phone");
    if (!phone) return fail(phone.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // Declared outside the block so that it outlives the connection; the empty failure is a
    // placeholder that is replaced before it is read. The braces end the connection's lifetime
    // before the desktop is asked to open anything.
    Result<WhatsAppLink> link = fail("");
    {
        auto db = open_selected_read_write(call);
        if (!db) return fail(db.error());
        link = open_whatsapp_notification(*db, *loan, *phone, command_today(call));
    }
    if (!link) return fail(std::move(link.error()));
    // The body has committed; only a link made of the expected characters reaches the desktop,
    // handed over as one argument of the launcher (no shell reads it).
    constexpr const char* kNotOpened = "WhatsApp bağlantısı işletim sisteminde açılamadı.";
    // The launcher may be absent, so its pointer is tested here before the next statement uses it.
    if (!is_safe_whatsapp_url(link->url) || !call.platform.launcher) return fail(kNotOpened);
    if (!call.platform.launcher->open(link->url)) return fail(kNotOpened);
    return to_json(*link);
}

}  // namespace sorvek
