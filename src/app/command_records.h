// The records of the command interface: inputs the page sends and results the back end writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/record_reader.h"

namespace sorvek {

// Filled by position in deserialize_book_input, so the member order must follow kBookFields. Year
// and page count stay text here.
struct BookInput {
    std::string book_id, isbn, title, author, publisher, publication_year, category, translator,
        page_count, language, shelf, cover_url;
};

// Tied to kStudentFields in the same way.
struct StudentInput {
    std::string school_number, school_unit, first_name, last_name, class_name, guardian_phone;
};

// Tied to kCloudFields in the same way.
struct CloudMigrationInput {
    std::string school_name, institution_code, authorized_person, authorized_email, note;
};

Result<BookInput> deserialize_book_input(const Json& value);
Result<std::vector<BookInput>> deserialize_book_inputs(const Json& value);
Result<StudentInput> deserialize_student_input(const Json& value);
Result<CloudMigrationInput> deserialize_cloud_migration_input(const Json& value);

// The numbers start at 0 because they would otherwise be indeterminate in a default-initialized
// item.
struct AnalyticsItem {
    std::string label, detail;
    std::int64_t value = 0;
    double percentage = 0;
};

// The four lists are independent, and each becomes its own JSON array.
struct GraphicalAnalysis {
    std::vector<AnalyticsItem> classes, monthly_trend, categories, popular_books;
    std::string summary;
};

Json to_json(const AnalyticsItem& record);
Json to_json(const GraphicalAnalysis& record);

}  // namespace sorvek
