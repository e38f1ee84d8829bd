/*
 * Turns calls for the sensitive exports into calls on the export code and their results into JSON.
 * The two commands that write a file read all their arguments first, then pass the password and
 * the confirmation to authorize_sensitive_export, whose result is the database path they work on;
 * a refused call therefore never reaches the export. The summary command writes no file and asks
 * only for an administrator's session. A failure at any step is returned with its own text and
 * ends the command.
 */
#include "db/sensitive_export_commands.h"

#include "app/bootstrap_state.h"
#include "app/command_db.h"
#include "settings/cloud_migration_input.h"
#include "app/sensitive_export_guard.h"
#include "db/migration_package.h"
#include "db/plaintext_export.h"
#include "db/vault_keys.h"

namespace sorvek::commands {

namespace {

// The keys are what the caller of the command reads, so renaming a field of the result must not
// change them.
Json to_json(const ExportedFileResult& result) {
    Json out = Json::object();
    out["path"] = result.path.string();
    out["sizeBytes"] = result.size_bytes;
    out["message"] = result.message;
    return out;
}

// Flattens the nested totals into the same level as the institution's details; the caller sees one
// object without a "totals" key.
Json to_json(const CloudMigrationSummary& summary) {
    Json out = Json::object();
    out["schoolName"] = summary.school_name;
    out["institutionCode"] = summary.institution_code;
    out["authorizedPerson"] = summary.authorized_person;
    out["authorizedEmail"] = summary.authorized_email;
    out["totalBooks"] = summary.totals.books;
    out["totalStudents"] = summary.totals.students;
    out["activeLoans"] = summary.totals.active_loans;
    out["overdueLoans"] = summary.totals.overdue_loans;
    out["pendingReservations"] = summary.totals.pending_reservations;
    out["disciplineRecords"] = summary.totals.discipline_records;
    out["cashRecords"] = summary.totals.cash_records;
    out["description"] = summary.description;
    return out;
}

// Every refusal of `input`, an absent key included, is the invalid-argument text of that key.
Result<CloudMigrationInput> parse_cloud_migration_input_argument(ArgReader& args) {
    auto value = args.json_value("input");
    if (!value) return fail(args.invalid("input", value.error()));
    auto input = deserialize_cloud_migration_input(*value);
    if (!input) return fail(args.invalid("input", input.error()));
    return std::move(*input);
}

}  // namespace

// No safety backup: the database is only read.
Result<Json> export_plaintext_database(CommandContext& call) {
    // Arguments are checked one at a time, so with several bad ones the first in this order
    // decides the error: destination, password, confirmed.
    auto destination = call.args.text("destination");
    if (!destination) return fail(destination.error());
    auto password = call.args.text("password");
    if (!password) return fail(password.error());
    auto confirmed = call.args.flag("confirmed");
    if (!confirmed) return fail(confirmed.error());
    // The path comes out of the authorization itself, so the export below cannot be reached with a
    // database that was not cleared for it.
    auto path = authorize_sensitive_export(call.state, call.platform, *password, *confirmed);
    if (!path) return fail(path.error());
    auto exported = export_plaintext_copy(*path, *destination, vault_database_keys(call.platform));
    if (!exported) return fail(exported.error());
    return to_json(*exported);
}

Result<Json> get_cloud_migration_summary(CommandContext& call) {
    if (auto admin = require_admin_session(call.state); !admin) return fail(admin.error());
    auto db = open_selected_read_only(call);
    if (!db) return fail(db.error());
    // The qualification is needed: inside this namespace the bare name finds the command itself,
    // which takes a CommandContext.
    auto summary = sorvek::get_cloud_migration_summary(*db, command_today_text(call));
    if (!summary) return fail(summary.error());
    return to_json(*summary);
}

Result<Json> create_cloud_migration_package(CommandContext& call) {
    auto destination = call.args.text("destination");
    if (!destination) return fail(destination.error());
    auto input = parse_cloud_migration_input_argument(call.args);
    if (!input) return fail(input.error());
    auto password = call.args.text("password");
    if (!password) return fail(password.error());
    auto approval = call.args.flag("institutionalApproval");
    if (!approval) return fail(approval.error());
    auto delivery = call.args.flag("deliveryAcknowledgement");
    if (!delivery) return fail(delivery.error());

    // Both declarations are folded into the single confirmation the guard takes: approval true
    // with delivery false is passed on as false, the same as no confirmation at all.
    auto path = authorize_sensitive_export(call.state, call.platform, *password, *approval && *delivery);
    if (!path) return fail(path.error());
    // Placed after the authorization, so a refused request causes no backup, and before the
    // package, so no package is made when the backup fails.
    if (auto backup = ensure_session_safety_backup(call.state, call.platform, *path); !backup) return fail(backup.error());
    // The values are matched by position, so their order must follow the fields of
    // MigrationInstitution. The strings are moved out, and input must not be read after this.
    MigrationInstitution institution{std::move(input->school_name), std::move(input->institution_code),
                                     std::move(input->authorized_person), std::move(input->authorized_email),
                                     std::move(input->note)};
    auto package = create_migration_package(call.platform, *path, *destination, std::move(institution),
                                            vault_database_keys(call.platform), kAppVersion);
    if (!package) return fail(package.error());
    return to_json(*package);
}

}  // namespace sorvek::commands
