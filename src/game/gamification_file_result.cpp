#include "game/gamification_file_result.h"

#include "common/unicode_text.h"

namespace sorvek {

std::string path_as_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = code_point_at(bytes, at);
        if (c.c < 0) {
            append_code_point(out, 0xFFFD);
        } else {
            out.append(bytes, at, c.bytes);
        }
        at += c.bytes;
    }
    return out;
}

Json to_json(const GamificationFileResult& result) {
    Json out = Json::object();
    out["path"] = result.path;
    out["studentCount"] = result.student_count;
    out["itemCount"] = result.item_count;
    out["message"] = result.message;
    return out;
}

}  // namespace sorvek
