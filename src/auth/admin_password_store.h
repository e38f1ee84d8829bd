// Replacing the stored administrator password after checking the current one.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// Checks the current password against admin_sifre (an absent row matches nothing), checks the new
// one and its confirmation, and stores the new Argon2id hash. Answers "Yönetici parolası
// değiştirildi." on a read-write handle.
Result<std::string> store_admin_password(sql::Database& db, std::string_view current_password,
                                         std::string_view new_password, std::string_view confirmation);

}  // namespace sorvek
