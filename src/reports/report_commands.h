// The command wrappers of the reports screen: arguments, guards, connection, body, answer.
#pragma once

#include "app/dispatcher.h"

namespace sorvek::commands {

// The administrator session only for the kind "discipline" exactly; every other kind is open to the
// duty desk (an unknown one is refused by the body).
Result<Json> get_report(CommandContext& call);

// The body's guards, in order: administrator session, selected database, read-only connection,
// Downloads folder; then the export.
Result<Json> export_report(CommandContext& call);

// Administrator session, read-only connection; the movements, then the school name and today.
Result<Json> prepare_loan_history_pdf(CommandContext& call);

// Administrator session, a selected database (not opened), Downloads folder; then the dates, the
// PDF check and the new file.
Result<Json> save_loan_history_pdf(CommandContext& call);

}  // namespace sorvek::commands
