/*
 * Serves the two steps of a class-list import to the page. The preview command reads the chosen
 * files, matches their rows against the selected database through a read-only connection, keeps
 * the result in the application state and returns it as JSON. The apply command takes only a
 * token, checks it against the kept preview and writes that preview's rows, so the page never
 * sends student data back. The state holds one preview at a time: a new one replaces it and a
 * successful apply clears it. Both commands need an administrator session.
 */
#include "students/student_import_commands.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "app/command_db.h"
#include "common/unicode_text.h"
#include "db/connection.h"
#include "db/student_identity_schema.h"
#include "db/vault_keys.h"
#include "import/pdf_class_list.h"

namespace sorvek {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Error texts show the file name without its folders. A name that is not valid UTF-8 could not be
// written as JSON, so a fixed label replaces it.
std::string file_label(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || !is_valid_utf8(name)) return "Excel dosyası";
    return name;
}

// Rows and errors travel side by side, so one unreadable file does not hide what the others gave.
struct ReadClassLists {
    std::vector<StudentImportRow> rows;
    std::vector<std::string> errors;
};

ReadClassLists read_class_lists(const std::vector<std::string>& paths, bool pdf) {
    // PDF files go to their parser together in one call; the other kinds are parsed one by one
    // below.
    if (pdf) {
        auto read = student_import::parse_student_pdf_text(paths);
        return {std::move(read.rows), std::move(read.errors)};
    }
    ReadClassLists out;
    for (const auto& path : paths) {
        // Only the .csv extension, in any letter case, selects the CSV parser; every other name is
        // tried as a workbook.
        const bool csv = ascii_lower(std::filesystem::path(path).extension().string()) == ".csv";
        auto rows = csv ? student_import::parse_student_csv(path) : student_import::parse_student_workbook(path);
        if (!rows) {
            out.errors.push_back(file_label(path) + ": " + rows.error());
            // Going on to the next file lets a single preview report every file that failed.
            continue;
        }
        for (auto& row : *rows) out.rows.push_back(std::move(row));
    }
    return out;
}

// Row objects are the bulk of a large preview's answer: each is written straight into its
// reserved member list (the keys are distinct, so no look-up is needed).
Json row_json(const StudentImportRow& r) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(6);
    members.emplace_back("sourceFile", r.sourceFile);
    members.emplace_back("schoolNumber", r.schoolNumber);
    members.emplace_back("schoolUnit", r.schoolUnit);
    members.emplace_back("firstName", r.firstName);
    members.emplace_back("lastName", r.lastName);
    members.emplace_back("className", r.className);
    return out;
}

}  // namespace

Json to_json(const StudentImportPreview& p) {
    Json out = Json::object();
    // The member list must never grow once the rows are in it: an ordered object copies its
    // members when it grows (their keys are constant), and the rows with them.
    out.get_ref<Json::object_t&>().reserve(13);
    // Exactly thirteen keys are set on this object, matching the reserve above; a new key needs a
    // larger number there.
    out["previewToken"] = p.previewToken;
    // The key is present even without a scope, as null.
    out["scopeClass"] = p.scopeClass ? Json(*p.scopeClass) : Json(nullptr);
    out["fullRoster"] = p.fullRoster;
    out["canApply"] = p.canApply;
    Json rows = Json::array();
    rows.get_ref<Json::array_t&>().reserve(p.rows.size());
    for (const auto& r : p.rows) rows.push_back(row_json(r));
    out["rows"] = std::move(rows);
    out["createCount"] = p.createCount;
    out["updateCount"] = p.updateCount;
    out["archiveCount"] = p.archiveCount;
    out["archiveSkippedCount"] = p.archiveSkippedCount;
    out["errors"] = p.errors;
    out["warnings"] = p.warnings;
    Json units = Json::object();
    for (const auto& [unit, count] : p.unitCounts) units[unit] = count;
    out["unitCounts"] = std::move(units);
    Json files = Json::array();
    for (const auto& f : p.fileSummaries) {
        Json file = Json::object();
        file["sourceFile"] = f.sourceFile;
        file["studentCount"] = f.studentCount;
        file["units"] = f.units;
        files.push_back(std::move(file));
    }
    out["fileSummaries"] = std::move(files);
    return out;
}

Json to_json(const StudentImportResult& r) {
    Json out = Json::object();
    out["created"] = r.created;
    out["updated"] = r.updated;
    out["archived"] = r.archived;
    out["archiveSkipped"] = r.archiveSkipped;
    out["message"] = r.message;
    return out;
}

// Arguments are checked first, then the session, and only then are files or the database touched.
Result<Json> preview_student_import(CommandContext& call) {
    auto paths = call.args.texts("paths");
    if (!paths) return fail(paths.error());
    auto file_type = call.args.text("fileType");
    if (!file_type) return fail(file_type.error());
    auto scope = call.args.optional_text("scopeClass");
    if (!scope) return fail(scope.error());
    auto full_roster = call.args.optional_flag("fullRoster");
    if (!full_roster) return fail(full_roster.error());

    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    if (paths->empty()) return fail("Önizleme için en az bir dosya seçin.");
    auto database = selected_database_path(call.state);
    if (!database) return fail(database.error());
    const std::string kind = ascii_lower(trim_unicode_whitespace(*file_type));
    if (kind != "excel" && kind != "pdf") return fail("Dosya türü PDF veya Excel olmalıdır.");

    // The files are read before the database is opened: no connection waits on slow parsing.
    auto read = read_class_lists(*paths, kind == "pdf");
    auto db = open_database_read_only(*database, vault_database_keys(call.platform));
    if (!db) return fail(db.error());
    // The read rows go once the preview holds its own copies, before the answer is built.
    auto preview = build_student_import_preview(*db, std::exchange(read.rows, {}), *scope, full_roster->value_or(false));
    if (!preview) return fail(preview.error());
    // The preview owns all it needs by now, so the connection is not held while the answer is
    // built.
    db->close();
    // Added after the build, which knew nothing of the failed files. Their students would look as
    // if they had left the school, so the archive count is zeroed and applying is blocked; the
    // create and update counts still describe the rows that were read.
    if (!read.errors.empty()) {
        for (auto& error : read.errors) preview->errors.push_back(std::move(error));
        preview->archiveCount = 0;
        preview->canApply = false;
    }

    // Built before the preview is moved into the state, because the move leaves nothing to
    // serialise.
    Json answer = to_json(*preview);
    auto slot = call.state.student_import_preview.lock();
    if (!slot) return fail("Öğrenci önizlemesi saklanamadı.");
    **slot = std::make_shared<StudentImportPreview>(std::move(*preview));
    return answer;
}

Result<Json> apply_student_import(CommandContext& call) {
    auto token = call.args.text("previewToken");
    if (!token) return fail(token.error());
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());

    // Works on its own copy, so the lock is released before the slow database work and a new
    // preview can replace the slot meanwhile.
    std::shared_ptr<StudentImportPreview> stored;
    {
        auto slot = call.state.student_import_preview.lock();
        if (!slot) return fail("Öğrenci önizlemesi okunamadı.");
        if (!**slot) return fail("Uygulanacak öğrenci önizlemesi bulunamadı.");
        stored = std::make_shared<StudentImportPreview>(***slot);
    }
    // Only the latest preview can be applied; the token of one that was replaced by different data
    // fails here.
    if (*token != stored->previewToken) return fail("Önizleme kimliği geçersiz. Lütfen yeniden önizleyin.");

    auto db = open_selected_read_write(call);
    if (!db) return fail(db.error());
    // Three arguments select the database overload, not this command. It calls the lambda before
    // it returns, so capturing the call by reference is sound.
    auto result = apply_student_import(*db, *stored, [&call](sql::Database& connection) {
        return upgrade_student_identity_schema(connection, call.platform);
    });
    if (!result) return fail(result.error());

    // Reached only after a successful apply. A failed one returns above and leaves the preview in
    // place for another try.
    auto slot = call.state.student_import_preview.lock();
    if (!slot) return fail("Öğrenci önizlemesi temizlenemedi.");
    (**slot).reset();
    return to_json(*result);
}

}  // namespace sorvek
