#include "app/command_args.h"

#include <limits>

namespace sorvek {

namespace {

// Builds the message tree with nlohmann's own DOM builder, except for byte lists directly under
// "args": those go element by element into a byte vector, and the tree gets null in their place.
class MessageSax {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    MessageSax(Json& root, std::map<std::string, StreamedBytes, std::less<>>& byte_lists, bool args_at_root,
               std::size_t byte_cap)
        : dom_(root, false), byte_lists_(byte_lists), args_depth_(args_at_root ? 1 : 2), byte_cap_(byte_cap) {}

    bool null() { return value([&] { return dom_.null(); }, [&] { reject("null"); }); }
    bool boolean(bool v) {
        return value([&] { return dom_.boolean(v); }, [&] { reject(std::string("boolean `") + (v ? "true" : "false") + "`"); });
    }
    bool number_integer(std::int64_t v) {
        return value([&] { return dom_.number_integer(v); }, [&] { byte(v, [v] { return std::to_string(v); }); });
    }
    bool number_unsigned(std::uint64_t v) {
        return value([&] { return dom_.number_unsigned(v); },
                     [&] { byte(v > 255 ? 256 : static_cast<std::int64_t>(v), [v] { return std::to_string(v); }); });
    }
    bool number_float(double v, const std::string& s) {
        return value([&] { return dom_.number_float(v, s); }, [&] { reject("floating point `" + s + "`"); });
    }
    bool string(std::string& v) {
        return value([&] { return dom_.string(v); }, [&] { reject("string \"" + v + "\""); });
    }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }

    bool start_object(std::size_t n) {
        if (in_bytes()) return nested("map");
        ++depth_;
        return dom_.start_object(n);
    }
    bool end_object() {
        if (in_bytes()) return unnest();
        --depth_;
        return dom_.end_object();
    }
    bool key(std::string& k) {
        if (in_bytes()) return true;
        if (depth_ == 1) root_key_ = k;
        pending_bytes_key_.clear();
        if (depth_ == args_depth_ && (args_depth_ == 1 || root_key_ == "args") && is_byte_list_key(k)) {
            byte_lists_.erase(k);  // a repeated key: its last value counts, as in the tree
            pending_bytes_key_ = k;
        }
        return dom_.key(k);
    }
    bool start_array(std::size_t n) {
        if (in_bytes()) return nested("sequence");
        if (!pending_bytes_key_.empty()) {
            // The value stays null in the tree; its bytes live beside it.
            current_ = &byte_lists_[pending_bytes_key_];
            *current_ = StreamedBytes{};
            pending_bytes_key_.clear();
            bytes_nesting_ = 0;
            return dom_.null();
        }
        ++depth_;
        return dom_.start_array(n);
    }
    bool end_array() {
        if (in_bytes()) {
            if (bytes_nesting_ > 0) return unnest();
            current_ = nullptr;
            return true;
        }
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return dom_.parse_error(pos, token, e);
    }

    const std::string& error() const { return error_; }

private:
    bool in_bytes() const { return current_ != nullptr; }

    // A scalar: into the tree, or, inside a byte list, into its bytes.
    template <class Tree, class Element>
    bool value(Tree tree, Element element) {
        pending_bytes_key_.clear();
        if (!in_bytes()) return tree();
        if (bytes_nesting_ == 0) element();
        return true;
    }
    // `text` spells the value for the refusal; it is only called when the value is no byte.
    template <class Text>
    void byte(std::int64_t v, Text text) {
        if (current_->error) return;
        if (v < 0 || v > 255) {
            current_->error = "invalid value: integer `" + text() + "`, expected u8";
            return;
        }
        if (current_->bytes.size() < byte_cap_) current_->bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void reject(const std::string& what) {
        if (!current_->error) current_->error = "invalid type: " + what + ", expected u8";
    }
    bool nested(const char* what) {
        if (bytes_nesting_ == 0) reject(what);
        ++bytes_nesting_;
        return true;
    }
    bool unnest() {
        --bytes_nesting_;
        return true;
    }

    Dom dom_;
    std::map<std::string, StreamedBytes, std::less<>>& byte_lists_;
    int args_depth_;
    std::size_t byte_cap_;
    int depth_ = 0;
    std::string root_key_;
    std::string pending_bytes_key_;
    StreamedBytes* current_ = nullptr;
    int bytes_nesting_ = 0;
    std::string error_;
};

Result<Json> parse_tree(std::string_view text, std::map<std::string, StreamedBytes, std::less<>>& bytes,
                        bool args_at_root, std::size_t byte_cap) {
    Json root;
    MessageSax sax(root, bytes, args_at_root, byte_cap);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (!ok) return fail(sax.error().empty() ? std::string("invalid JSON") : sax.error());
    return root;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::size_t byte_cap) {
    BridgeMessage message;
    auto root = parse_tree(text, message.args.byte_lists, false, byte_cap);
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
    if (!message.args.object.is_object()) message.args.byte_lists.clear();
    return message;
}

Result<CommandArgs> parse_command_args(std::string_view text, std::size_t byte_cap) {
    CommandArgs args;
    auto root = parse_tree(text, args.byte_lists, true, byte_cap);
    if (!root) return fail(root.error());
    if (root->is_object()) args.object = std::move(*root);
    else args.byte_lists.clear();
    return args;
}

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

std::string ArgReader::missing(std::string_view key) const {
    return "command " + std::string(command_) + " missing required key " + std::string(key);
}

std::string ArgReader::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

const Json* ArgReader::find(std::string_view key) const {
    auto it = args_.object.find(key);
    return it == args_.object.end() ? nullptr : &*it;
}

namespace {
std::string expected(const Json& value, std::string_view what) {
    return "invalid type: " + describe_json(value) + ", expected " + std::string(what);
}
}  // namespace

Result<std::string> ArgReader::text(std::string_view key) {
    const Json* v = find(key);
    if (!v) return fail(missing(key));
    if (!v->is_string()) return fail(invalid(key, expected(*v, "a string")));
    return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return fail(invalid(key, expected(*v, "a string")));
    return std::optional<std::string>(v->get<std::string>());
}

Result<std::int64_t> ArgReader::integer(std::string_view key) {
    const Json* v = find(key);
    if (!v) return fail(missing(key));
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fail(invalid(key, "invalid value: " + describe_json(*v) + ", expected i64"));
    if (!v->is_number_integer()) return fail(invalid(key, expected(*v, "i64")));
    return v->get<std::int64_t>();
}

Result<std::optional<std::int64_t>> ArgReader::optional_integer(std::string_view key) {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::optional<std::int64_t>();
    auto value = integer(key);
    if (!value) return fail(value.error());
    return std::optional<std::int64_t>(*value);
}

Result<std::uint64_t> ArgReader::non_negative_integer(std::string_view key) {
    const Json* v = find(key);
    if (!v) return fail(missing(key));
    if (v->is_number_integer() && !v->is_number_unsigned())
        return fail(invalid(key, "invalid value: " + describe_json(*v) + ", expected u64"));
    if (!v->is_number_unsigned()) return fail(invalid(key, expected(*v, "u64")));
    return v->get<std::uint64_t>();
}

Result<bool> ArgReader::flag(std::string_view key) {
    const Json* v = find(key);
    if (!v) return fail(missing(key));
    if (!v->is_boolean()) return fail(invalid(key, expected(*v, "a boolean")));
    return v->get<bool>();
}

Result<std::optional<bool>> ArgReader::optional_flag(std::string_view key) {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::optional<bool>();
    if (!v->is_boolean()) return fail(invalid(key, expected(*v, "a boolean")));
    return std::optional<bool>(v->get<bool>());
}

Result<std::vector<std::string>> ArgReader::texts(std::string_view key) {
    const Json* v = find(key);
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
    const Json* v = find(key);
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
    const Json* v = find(key);
    if (!v) return fail(missing(key));
    return *v;
}

}  // namespace sorvek
