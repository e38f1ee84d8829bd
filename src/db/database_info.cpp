#include "db/database_info.h"

namespace sorvek {

// Placeholder until the database layer lands.
Result<DatabaseInfo> read_database_info(const Platform&, const std::filesystem::path&) {
    return fail("Veritabanı bilgisi okunamadı.");
}

}  // namespace sorvek
