// The school's request to move to the cloud service as the page sends it, and its reader.
#pragma once

#include <string>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

struct CloudMigrationInput {
    std::string school_name, institution_code, authorized_person, authorized_email, note;
};

Result<CloudMigrationInput> deserialize_cloud_migration_input(const Json& value);

}  // namespace sorvek
