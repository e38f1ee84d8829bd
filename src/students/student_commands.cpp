/*
 * Handles the page's student commands. Each handler reads its arguments, opens a connection, calls
 * a function that takes the database, often one of the same name told apart by its parameters, and
 * turns the result into JSON. The handlers that write also demand an admin session, and graduation
 * and anonymisation a typed phrase, before a read-write connection is opened.
 */
#include "students/student_commands.h"

#include "app/command_db.h"
#include "students/student_input.h"
#include "common/unicode_text.h"
#include "students/anonymization.h"
#include "students/student_save.h"
#include "students/student_search.h"

namespace sorvek {

namespace {

// Sent by the page after its own confirmation dialog; compared byte for byte, never trimmed.
constexpr std::string_view kAnonymizeConfirmation = "ANONİMLEŞTİR";

// Blank text counts as no class at all, which selects the whole school. The confirmation phrase is
// built from the same result, so clearing the field also changes the phrase that is asked for.
std::optional<std::string> trimmed_target_class(const std::optional<std::string>& typed) {
    if (!typed) return std::nullopt;
    std::string trimmed(trim_unicode_whitespace(*typed));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

// The keys are what the page receives, so renaming a struct field must not change its key.
Json to_json(const StudentRecord& r) {
    Json out = Json::object();
    out["studentId"] = r.student_id;
    out["schoolNumber"] = r.school_number;
    out["schoolUnit"] = r.school_unit;
    out["firstName"] = r.first_name;
    out["lastName"] = r.last_name;
    out["className"] = r.class_name;
    out["guardianPhone"] = r.guardian_phone;
    out["debt"] = r.debt;
    out["suspensionUntil"] = r.suspension_until;
    out["status"] = r.status;
    out["xp"] = r.xp;
    out["booksRead"] = r.books_read;
    out["badges"] = r.badges;
    return out;
}

Json to_json(const GraduationResult& r) {
    Json out = Json::object();
    out["targetCount"] = r.target_count;
    out["graduatedCount"] = r.graduated_count;
    out["skippedActiveLoanCount"] = r.skipped_active_loan_count;
    out["message"] = r.message;
    return out;
}

// The class keeps its typed case: "8-a" gives "8-a SINIFINI MEZUN ET", although the selection
// later compares upper-cased classes.
std::string graduation_confirmation_phrase(const std::optional<std::string>& trimmed_target) {
    if (!trimmed_target) return "TÜM OKULU MEZUN ET";
    return *trimmed_target + " SINIFINI MEZUN ET";
}

Result<Json> get_student(CommandContext& call) {
    auto id = call.args.integer("studentId");
    if (!id) return fail(id.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    auto student = load_student(*db, *id);
    if (!student) return fail(student.error());
    // An unknown identifier is not an error: the page gets null.
    if (!*student) return Json(nullptr);
    return to_json(**student);
}

Result<Json> save_student(CommandContext& call) {
    // An absent identifier is allowed and passed on as such; the check below only catches an
    // argument that can't be read.
    auto id = call.args.optional_integer("studentId");
    if (!id) return fail(id.error());
    auto input = call.args.record("input", deserialize_student_input);
    if (!input) return fail(input.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    auto saved = save_student(*db, *id, *input, &call.platform);
    if (!saved) return fail(saved.error());
    return to_json(*saved);
}

Result<Json> search_students(CommandContext& call) {
    auto query = call.args.text("query");
    if (!query) return fail(query.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The Database argument picks the search that does the work, not this handler again.
    auto found = search_students(*db, *query);
    if (!found) return fail(found.error());
    Json list = Json::array();
    for (const auto& record : *found) list.push_back(to_json(record));
    return list;
}

Result<Json> anonymize_student(CommandContext& call) {
    auto id = call.args.integer("studentId");
    if (!id) return fail(id.error());
    auto confirmation = call.args.text("confirmation");
    if (!confirmation) return fail(confirmation.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    // Checked before the database is opened, so a wrong phrase changes nothing.
    if (*confirmation != kAnonymizeConfirmation) return fail("Anonimleştirme için açık onay alınmadı.");
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    auto record = anonymize_student(*db, *id);
    if (!record) return fail(record.error());
    return to_json(*record);
}

Result<Json> graduate_students(CommandContext& call) {
    auto typed_target = call.args.optional_text("targetClass");
    if (!typed_target) return fail(typed_target.error());
    auto confirmation = call.args.text("confirmation");
    if (!confirmation) return fail(confirmation.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    const auto target = trimmed_target_class(*typed_target);
    const std::string expected = graduation_confirmation_phrase(target);
    // Blanks around the typed phrase are forgiven, but the rest must match byte for byte, letter
    // case included.
    if (trim_unicode_whitespace(*confirmation) != expected)
        return fail("Mezuniyet onayı geçersiz. İstenen ifade: " + expected);
    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // An absent target means every active student here; a given one is upper-cased inside the
    // call.
    auto result = graduate_students(*db, target);
    if (!result) return fail(result.error());
    return to_json(*result);
}

}  // namespace sorvek
