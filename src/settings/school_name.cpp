/*
 * Chooses the school name for printed documents by reading the local and the cloud setting and
 * taking the first with visible text.
 */
#include "settings/school_name.h"

#include <optional>

#include "common/unicode_text.h"
#include "db/database_info.h"

namespace sorvek {

namespace {

// A setting without a value and one of white space alone are treated alike.
bool has_text(const std::optional<std::string>& value) {
    return value && !trim_unicode_whitespace(*value).empty();
}

}  // namespace

Result<std::string> document_school_name(sql::Database& db) {
    auto local = read_system_setting(db, "okul_adi");
    if (!local) return fail(local.error());
    auto cloud = read_system_setting(db, "cloud_okul_adi");
    if (!cloud) return fail(cloud.error());
    // The outer star opens the result, the inner one the optional, which has_text has just found
    // filled.
    if (has_text(*local)) return **local;
    if (has_text(*cloud)) return **cloud;
    return std::string(kNoSchoolName);
}

}  // namespace sorvek
