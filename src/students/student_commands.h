// The student commands of the page: reading, saving and searching students, graduation and
// anonymisation. Each reads its arguments, passes its guards, opens its own connection and hands
// the work to the students module.
#pragma once

#include "app/dispatcher.h"
#include "students/graduation.h"
#include "students/student_record.h"

namespace sorvek {

Result<Json> get_student(CommandContext& call);
Result<Json> save_student(CommandContext& call);
Result<Json> search_students(CommandContext& call);
Result<Json> anonymize_student(CommandContext& call);
Result<Json> graduate_students(CommandContext& call);

// The phrase a graduation must be confirmed with: "TÜM OKULU MEZUN ET" for the whole school,
// otherwise the trimmed class exactly as typed and " SINIFINI MEZUN ET".
std::string graduation_confirmation_phrase(const std::optional<std::string>& trimmed_target);

Json to_json(const StudentRecord& record);
Json to_json(const GraduationResult& result);

}  // namespace sorvek
