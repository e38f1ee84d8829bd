// The input records the page sends (books, students, discipline, settings, the cloud move), each
// read from an argument object as its command reads it.
#include "app/command_args.h"
#include "books/book_input.h"
#include "settings/cloud_migration_input.h"
#include "settings/program_settings.h"
#include "students/discipline_input.h"
#include "students/student_input.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = sorvek::parse_command_args(sorvek::fuzz::as_text(data, size));
    if (!args) return 0;
    sorvek::ArgReader reader("fuzz", *args);
    if (auto book = reader.record("input", sorvek::deserialize_book_input)) (void)sorvek::validate_book_input(*book);
    if (auto books = reader.record("inputs", sorvek::deserialize_book_inputs)) {
        for (auto& book : *books) (void)sorvek::validate_book_input(std::move(book));
    }
    (void)reader.record("student", sorvek::deserialize_student_input);
    (void)reader.record("discipline", sorvek::deserialize_discipline_input);
    (void)reader.record("settings", sorvek::deserialize_program_settings);
    (void)reader.record("migration", sorvek::deserialize_cloud_migration_input);
    return 0;
}
