// The two class-list import commands: a preview kept in the application state, and its apply.
#pragma once

#include "app/dispatcher.h"
#include "students/student_import_apply.h"
#include "students/student_import_preview.h"

namespace sorvek {

Result<Json> preview_student_import(CommandContext& call);
Result<Json> apply_student_import(CommandContext& call);

Json to_json(const StudentImportPreview& preview);
Json to_json(const StudentImportResult& result);

}  // namespace sorvek
