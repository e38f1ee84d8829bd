#include "app/command_args.h"

#include <cstring>
#include <limits>

#include "common/json_depth.h"

namespace sorvek {

namespace {

// Reads the message's outer structure by hand so that byte lists directly under the arguments
// (PDF contents, up to 100 MB) go straight into byte vectors in one tight loop; every other value
// is cut out whole and parsed by nlohmann. The tree gets null in place of a streamed byte list.
// No value is parsed that nests deeper than kJsonNestingLimit (counted from the message's root):
// an argument that does is refused by name, anything else refuses the whole message.
class MessageParser {
public:
    MessageParser(std::string_view text, CommandArgs& args, std::size_t byte_cap)
        : text_(text), byte_lists_(args.byte_lists), refused_(args.refused), byte_cap_(byte_cap) {}

    // The whole text as a tree; `args_at_root` says whether the root object is the argument object
    // itself or a message whose "args" member is.
    Result<Json> parse(bool args_at_root) {
        skip_space();
        Result<Json> root = peek() == '{' ? object(args_at_root ? Level::Args : Level::Message, 1) : value(0);
        if (!root) return root;
        skip_space();
        if (pos_ != text_.size()) return fail(at("unexpected text after the JSON value"));
        return root;
    }

private:
    enum class Level { Message, Args };

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) ++pos_;
    }
    std::string at(std::string_view what) const { return std::string(what) + " at byte " + std::to_string(pos_); }

    // `depth`: the nesting level of this object, 1 for the root.
    Result<Json> object(Level level, std::size_t depth) {
        ++pos_;  // '{'
        Json out = Json::object();
        skip_space();
        if (peek() == '}') {
            ++pos_;
            return out;
        }
        for (;;) {
            skip_space();
            if (peek() != '"') return fail(at("expected a key"));
            auto key = value(depth);
            if (!key) return key;
            skip_space();
            if (peek() != ':') return fail(at("expected ':'"));
            ++pos_;
            skip_space();
            const std::string name = key->get<std::string>();
            Result<Json> member;
            if (level == Level::Args) refused_.erase(name);  // a repeated key: its last value counts
            if (level == Level::Message && name == "args" && peek() == '{') {
                member = object(Level::Args, depth + 1);
            } else if (level == Level::Args && is_byte_list_key(name)) {
                byte_lists_.erase(name);  // a repeated key: its last value counts, as in the tree
                if (peek() == '[') {
                    auto streamed = byte_list(byte_lists_[name], depth + 1);
                    if (!streamed) return fail(streamed.error());
                    member = Json(nullptr);
                } else {
                    member = value(depth);
                }
            } else {
                member = value(depth);
            }
            if (!member && level == Level::Args && too_deep_) {
                // The argument's reader answers with this when the command asks for it.
                too_deep_ = false;
                refused_[name] = too_deep_reason();
                member = Json(nullptr);
            }
            if (!member) return member;
            out[name] = std::move(*member);
            skip_space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return out;
            }
            return fail(at("expected ',' or '}'"));
        }
    }

    static std::string too_deep_reason() {
        return "JSON nesting deeper than " + std::to_string(kJsonNestingLimit) + " levels";
    }

    // One JSON value cut out whole and parsed by nlohmann; `depth` is the level that contains it.
    // A value that nests too deep is skipped to its end without being parsed, and too_deep_ says so.
    Result<Json> value(std::size_t depth) {
        const std::size_t start = pos_;
        too_deep_ = false;
        std::optional<std::size_t> too_deep_at;
        if (!skip_value(depth, too_deep_at)) return fail(at("invalid JSON value"));
        if (too_deep_at) {
            too_deep_ = true;
            return fail(too_deep_reason() + " at byte " + std::to_string(*too_deep_at));
        }
        try {
            return Json::parse(text_.substr(start, pos_ - start));
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }

    // Moves past one value, tracking strings and nesting; nlohmann checks the value afterwards.
    // Notes where the value first opens a level past the limit.
    bool skip_value(std::size_t outer, std::optional<std::size_t>& too_deep_at) {
        std::size_t depth = 0;
        do {
            if (pos_ >= text_.size()) return false;
            const char c = text_[pos_];
            if (c == '"') {
                for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_)
                    if (text_[pos_] == '\\') ++pos_;
                if (pos_ >= text_.size()) return false;
                ++pos_;
            } else if (c == '{' || c == '[') {
                ++depth;
                if (!too_deep_at && outer + depth > kJsonNestingLimit) too_deep_at = pos_;
                ++pos_;
            } else if (c == '}' || c == ']') {
                if (depth == 0) return false;
                --depth;
                ++pos_;
            } else if (depth > 0) {
                ++pos_;
            } else {
                while (pos_ < text_.size() && !std::strchr(",}] \n\r\t", text_[pos_])) ++pos_;
            }
        } while (depth > 0);
        return true;
    }

    // The elements of a byte list; plain digits take the fast path, anything else is parsed to
    // describe why it is no byte. Past the cap, elements are checked but no longer stored.
    Status byte_list(StreamedBytes& out, std::size_t depth) {
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        const char* p = begin + pos_ + 1;  // past '['
        auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
        auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
        while (p < end && space(*p)) ++p;
        if (p < end && *p == ']') {
            pos_ = std::size_t(p - begin) + 1;
            return {};
        }
        for (;;) {
            while (p < end && space(*p)) ++p;
            const char* start = p;
            unsigned v = 0;
            if (p < end && digit(*p)) {
                v = unsigned(*p++ - '0');
                // no leading zero; at most three digits, and the next character must end the number
                if (v != 0 && p < end && digit(*p)) {
                    v = v * 10 + unsigned(*p++ - '0');
                    if (p < end && digit(*p)) v = v * 10 + unsigned(*p++ - '0');
                }
            }
            const bool plain = p != start && v <= 255 && p < end && (*p == ',' || *p == ']' || space(*p));
            if (plain) {
                if (!out.error && out.bytes.size() < byte_cap_) out.bytes.push_back(static_cast<std::uint8_t>(v));
            } else {
                pos_ = std::size_t(start - begin);
                auto element = value(depth);
                if (!element && too_deep_) {
                    too_deep_ = false;
                    if (!out.error) out.error = too_deep_reason();
                } else if (!element) {
                    return fail(element.error());
                } else if (!out.error) {
                    out.error = byte_refusal(*element);
                }
                p = begin + pos_;
            }
            while (p < end && space(*p)) ++p;
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            pos_ = std::size_t(p - begin);
            if (p < end && *p == ']') {
                ++pos_;
                return {};
            }
            return fail(at("expected ',' or ']'"));
        }
    }

    static std::string byte_refusal(const Json& element) {
        if (element.is_number_integer()) return "invalid value: " + describe_json(element) + ", expected u8";
        return "invalid type: " + describe_json(element) + ", expected u8";
    }

    std::string_view text_;
    std::map<std::string, StreamedBytes, std::less<>>& byte_lists_;
    std::map<std::string, std::string, std::less<>>& refused_;
    std::size_t byte_cap_;
    std::size_t pos_ = 0;
    bool too_deep_ = false;  // the last value() failed only for its nesting
};

Result<Json> parse_tree(std::string_view text, CommandArgs& args, bool args_at_root, std::size_t byte_cap) {
    return MessageParser(text, args, byte_cap).parse(args_at_root);
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::size_t byte_cap) {
    BridgeMessage message;
    auto root = parse_tree(text, message.args, false, byte_cap);
    if (!root) return fail(root.error());
    if (!root->is_object()) return fail("message must be a JSON object");
    auto service = root->find("service");
    if (service == root->end() || !service->is_string()) return fail("message has no service");
    message.service = service->get<std::string>();
    auto name = root->find("name");
    if (name != root->end() && name->is_string()) message.name = name->get<std::string>();
    auto args = root->find("args");
    // A payload that is not an object behaves as an object without keys.
    if (args != root->end() && args->is_object()) message.args.object = std::move(*args);
    if (!message.args.object.is_object()) {
        message.args.byte_lists.clear();
        message.args.refused.clear();
    }
    return message;
}

Result<CommandArgs> parse_command_args(std::string_view text, std::size_t byte_cap) {
    CommandArgs args;
    auto root = parse_tree(text, args, true, byte_cap);
    if (!root) return fail(root.error());
    if (root->is_object()) {
        args.object = std::move(*root);
    } else {
        args.byte_lists.clear();
        args.refused.clear();
    }
    return args;
}

std::string ArgReader::missing(std::string_view key) const {
    return "command " + std::string(command_) + " missing required key " + std::string(key);
}

std::string ArgReader::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

Result<const Json*> ArgReader::find(std::string_view key) const {
    if (auto refused = args_.refused.find(key); refused != args_.refused.end())
        return fail(invalid(key, refused->second));
    auto it = args_.object.find(key);
    return it == args_.object.end() ? nullptr : &*it;
}

namespace {
std::string expected(const Json& value, std::string_view what) {
    return "invalid type: " + describe_json(value) + ", expected " + std::string(what);
}
}  // namespace

Result<std::string> ArgReader::text(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    if (!v->is_string()) return fail(invalid(key, expected(*v, "a string")));
    return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return fail(invalid(key, expected(*v, "a string")));
    return std::optional<std::string>(v->get<std::string>());
}

Result<std::int64_t> ArgReader::integer(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fail(invalid(key, "invalid value: " + describe_json(*v) + ", expected i64"));
    if (!v->is_number_integer()) return fail(invalid(key, expected(*v, "i64")));
    return v->get<std::int64_t>();
}

Result<std::optional<std::int64_t>> ArgReader::optional_integer(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v || v->is_null()) return std::optional<std::int64_t>();
    auto value = integer(key);
    if (!value) return fail(value.error());
    return std::optional<std::int64_t>(*value);
}

Result<std::uint64_t> ArgReader::non_negative_integer(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    if (v->is_number_integer() && !v->is_number_unsigned())
        return fail(invalid(key, "invalid value: " + describe_json(*v) + ", expected u64"));
    if (!v->is_number_unsigned()) return fail(invalid(key, expected(*v, "u64")));
    return v->get<std::uint64_t>();
}

Result<bool> ArgReader::flag(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    if (!v->is_boolean()) return fail(invalid(key, expected(*v, "a boolean")));
    return v->get<bool>();
}

Result<std::optional<bool>> ArgReader::optional_flag(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v || v->is_null()) return std::optional<bool>();
    if (!v->is_boolean()) return fail(invalid(key, expected(*v, "a boolean")));
    return std::optional<bool>(v->get<bool>());
}

Result<std::vector<std::string>> ArgReader::texts(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    if (!v->is_array()) return fail(invalid(key, expected(*v, "a sequence")));
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& element : *v) {
        if (!element.is_string()) return fail(invalid(key, expected(element, "a string")));
        out.push_back(element.get<std::string>());
    }
    return out;
}

Result<Bytes> ArgReader::bytes(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    auto streamed = args_.byte_lists.find(key);
    if (streamed == args_.byte_lists.end()) {
        // Not streamed: the value was no array (a Base64 string, say), or the args came as a tree.
        if (!v->is_array()) return fail(invalid(key, expected(*v, "a sequence")));
        Bytes out;
        out.reserve(v->size());
        for (const auto& element : *v) {
            if (!element.is_number_integer()) return fail(invalid(key, expected(element, "u8")));
            if (element.is_number_integer() && !element.is_number_unsigned()) return fail(invalid(key, "invalid value: " + describe_json(element) + ", expected u8"));
            if (element.get<std::uint64_t>() > 255) return fail(invalid(key, "invalid value: " + describe_json(element) + ", expected u8"));
            out.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
        }
        return out;
    }
    if (streamed->second.error) return fail(invalid(key, *streamed->second.error));
    return std::move(streamed->second.bytes);
}

Result<Json> ArgReader::json_value(std::string_view key) {
    auto found = find(key);
    if (!found) return fail(found.error());
    const Json* v = *found;
    if (!v) return fail(missing(key));
    return *v;
}

}  // namespace sorvek
