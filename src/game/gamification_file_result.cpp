/*
 * Prepares the written file's details for the JSON answer; path_as_text repairs the path
 * beforehand, because serialising invalid UTF-8 would throw.
 */
#include "game/gamification_file_result.h"

#include "common/unicode_text.h"

namespace sorvek {

std::string path_as_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

Json to_json(const GamificationFileResult& result) {
    Json out = Json::object();
    out["path"] = result.path;
    out["studentCount"] = result.student_count;
    out["itemCount"] = result.item_count;
    out["message"] = result.message;
    return out;
}

}  // namespace sorvek
