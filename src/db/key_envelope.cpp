/*
 * Reads and writes the JSON envelope beside a database. Reading goes through UTF-8, nesting depth,
 * parsing with a watch for repeated members, the shape of each member, and last the version and
 * the presence of recipients. Writing renders the whole text first, stores it under a temporary
 * name and renames it into place. Nothing is remembered between calls, so changing an envelope
 * means reading it, editing the returned value and writing it back; members the parser does not
 * look for are lost on that trip.
 */
#include "db/key_envelope.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <system_error>

#include "common/json_depth.h"
#include "db/key_encoding.h"
#include "db/private_file.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kUnreadable = "Veritabanı güvenlik zarfı okunamadı.";
constexpr const char* kInvalid = "Veritabanı güvenlik zarfı geçersiz.";
constexpr const char* kUnsupported = "Veritabanı güvenlik zarfının sürümü desteklenmiyor.";

// Appends to the path's text, where the / operator would add a folder level: "a.db" with ".tmp"
// gives "a.db.tmp".
fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Tracks the members of the envelope and of each recipient while parsing, so that a member given
// twice makes the document invalid (the parser itself would silently keep one of them).
class DuplicateMemberCheck {
public:
    bool operator()(int, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        switch (event) {
            case Event::object_start:
                // The role is settled when a container opens, from the frame around it: the
                // outermost object is the root, an object directly inside the recipient list is a
                // recipient. In the role "other", repeated names are tolerated.
                frames_.push_back({frames_.empty()                              ? Role::root
                                   : frames_.back().role == Role::recipient_list ? Role::recipient
                                                                                 : Role::other,
                                   {},
                                   {}});
                break;
            case Event::array_start:
                // Only an array that follows the root's own "recipients" key becomes the recipient
                // list; the same name deeper in the document opens an ordinary array.
                frames_.push_back({!frames_.empty() && frames_.back().role == Role::root &&
                                           frames_.back().last_key == "recipients"
                                       ? Role::recipient_list
                                       : Role::other,
                                   {},
                                   {}});
                break;
            case Event::object_end:
            case Event::array_end:
                if (!frames_.empty()) frames_.pop_back();
                break;
            case Event::key:
                if (!frames_.empty() && parsed.is_string()) {
                    Frame& frame = frames_.back();
                    frame.last_key = parsed.get<std::string>();
                    // The insertion fails when the name was seen before in this same object, so
                    // two recipients may each have a "salt", but one recipient with two sets the
                    // flag. The flag is not reset, so each parse needs a new checker.
                    if (!frame.seen.insert(frame.last_key).second && frame.role != Role::other) duplicate = true;
                }
                break;
            case Event::value:
                break;
        }
        // Returning false would make the parser drop the value; the verdict is left in the
        // duplicate flag instead.
        return true;
    }

    bool duplicate = false;

private:
    enum class Role { root, recipient_list, recipient, other };
    struct Frame {
        Role role;
        std::set<std::string> seen;
        std::string last_key;
    };
    std::vector<Frame> frames_;
};

std::optional<std::string> string_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<WrappedDatabaseKey> parse_recipient(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto salt = string_member(value, "salt");
    auto nonce = string_member(value, "nonce");
    auto ciphertext = string_member(value, "ciphertext");
    if (!salt || !nonce || !ciphertext) return std::nullopt;
    return WrappedDatabaseKey{std::move(*salt), std::move(*nonce), std::move(*ciphertext)};
}

std::optional<RecoveryEnvelope> parse_envelope(const Json& root) {
    if (!root.is_object()) return std::nullopt;
    RecoveryEnvelope envelope;

    const auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer()) return std::nullopt;
    // The range is tested at full width before narrowing, because 257 cut to eight bits would
    // become 1 and pass as the supported version. The unsigned case is compared as unsigned, since
    // a value above the signed 64-bit range would otherwise turn negative.
    if (version->is_number_unsigned() ? version->get<std::uint64_t>() > 255
                                      : (version->get<std::int64_t>() < 0 || version->get<std::int64_t>() > 255))
        return std::nullopt;
    envelope.version = static_cast<std::uint8_t>(version->get<std::int64_t>());

    auto database_id = string_member(root, "database_id");
    if (!database_id) return std::nullopt;
    envelope.database_id = std::move(*database_id);

    const auto state = string_member(root, "state");
    // A missing or non-text state is an empty optional, which equals neither word and so ends in
    // the refusal below.
    if (state == "prepared") envelope.state = EnvelopeState::prepared;
    else if (state == "active") envelope.state = EnvelopeState::active;
    else return std::nullopt;

    const auto recipients = root.find("recipients");
    if (recipients == root.end() || !recipients->is_array()) return std::nullopt;
    // One malformed recipient refuses the whole envelope. An empty list passes here and is turned
    // away in read_key_envelope.
    for (const Json& value : *recipients) {
        auto recipient = parse_recipient(value);
        if (!recipient) return std::nullopt;
        envelope.recipients.push_back(std::move(*recipient));
    }
    return envelope;
}

}  // namespace

// These words must stay the ones parse_envelope accepts, or a written envelope could not be read
// back.
std::string_view envelope_state_text(EnvelopeState state) {
    return state == EnvelopeState::active ? "active" : "prepared";
}

fs::path key_envelope_path(const fs::path& database) { return with_suffix(database, ".sorvek-key.json"); }

Result<RecoveryEnvelope> read_key_envelope(const fs::path& database) {
    const auto text = read_whole_file(key_envelope_path(database));
    if (!text || !is_valid_utf8(*text)) return fail(kUnreadable);

    // Depth is checked on the raw text, before the parser builds nested values from it.
    if (find_excess_nesting(*text)) return fail(kInvalid);
    DuplicateMemberCheck duplicates;
    // The checker goes in by reference because the parser takes its callback by value; a copy
    // would collect the flag and leave this object's at false. With exceptions off, a syntax error
    // yields a discarded value.
    const Json root = Json::parse(*text, std::ref(duplicates), /*allow_exceptions=*/false);
    if (root.is_discarded() || duplicates.duplicate) return fail(kInvalid);
    auto envelope = parse_envelope(root);
    if (!envelope) return fail(kInvalid);
    // A well-formed envelope of version 2 is reported as unsupported, while version 300 has
    // already failed as invalid. Callers may rely on at least one recipient in a successful
    // result.
    if (envelope->version != 1 || envelope->recipients.empty()) return fail(kUnsupported);
    return *envelope;
}

Result<std::string> render_key_envelope(const RecoveryEnvelope& envelope) {
    // The ordered JSON type keeps insertion order, so the order of these assignments is the order
    // of members in the file.
    Json document = Json::object();
    document["version"] = envelope.version;
    document["database_id"] = envelope.database_id;
    document["state"] = envelope_state_text(envelope.state);
    Json recipients = Json::array();
    for (const WrappedDatabaseKey& recipient : envelope.recipients)
        recipients.push_back(Json{{"salt", recipient.salt}, {"nonce", recipient.nonce}, {"ciphertext", recipient.ciphertext}});
    document["recipients"] = std::move(recipients);
    try {
        return document.dump(2);  // strict: text that is not UTF-8 cannot be rendered
    } catch (const Json::exception&) {
        return fail("Veritabanı güvenlik zarfı oluşturulamadı.");
    }
}

Status write_key_envelope(const fs::path& database, const RecoveryEnvelope& envelope) {
    const fs::path target = key_envelope_path(database);
    const fs::path temporary = with_suffix(target, ".tmp");
    const fs::path previous = with_suffix(target, ".bak");

    // Rendering comes before the first change on disk, so text that cannot be rendered leaves the
    // existing files as they were.
    const auto text = render_key_envelope(envelope);
    if (!text) return fail(text.error());

    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (!write_private_file(temporary, *text)) return fail("Veritabanı güvenlik zarfı diske yazılamadı.");

    // The previous envelope is kept as ".bak" by a second link, not moved away: the name of the
    // envelope never goes missing, and the final rename replaces it in one step.
    if (fs::exists(fs::symlink_status(target, ignored))) {
        // A hard link cannot be made over an existing name, so a ".bak" left by an interrupted
        // write has to go first.
        fs::remove(previous, ignored);
        if (::link(target.c_str(), previous.c_str()) != 0)
            return fail("Eski veritabanı güvenlik zarfı değiştirilemedi.");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // The rename changed nothing: the old envelope is still in place, its extra link goes.
        fs::remove(previous, ignored);
        return fail("Veritabanı güvenlik zarfı etkinleştirilemedi.");
    }
    // The backup link has served its purpose once the new envelope holds the name. The folder
    // comes last, because links and renames change its entries and not the contents of a file.
    fs::remove(previous, ignored);
    sync_folder(target.parent_path());
    return {};
}

}  // namespace sorvek
