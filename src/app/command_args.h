// The argument object of one command call, and the readers of each argument kind.
// Byte lists (PDF contents) are never held as a JSON tree: the message parser streams them
// straight into byte vectors, capped early.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

// Argument keys whose values are byte lists; the parser streams them instead of building a tree.
inline bool is_byte_list_key(std::string_view key) { return key == "bytes" || key == "pdfBytes"; }

// More elements than the largest accepted file are never stored: a list that reaches this size
// is refused by its command's own size check.
inline constexpr std::size_t kByteListCap = 100'000'001;

struct StreamedBytes {
    Bytes bytes;
    std::optional<std::string> error;  // the decoder's reason when an element is not a byte
};

struct CommandArgs {
    Json object = Json::object();  // the argument object (empty when the payload was not an object)
    std::map<std::string, StreamedBytes, std::less<>> byte_lists;
    // Arguments left out of the tree because they nest too deep, with the reason their reader answers.
    std::map<std::string, std::string, std::less<>> refused;
};

// One message of the page: {"service": ..., "name": ..., "args": {...}}.
struct BridgeMessage {
    std::string service;
    std::string name;
    CommandArgs args;
};

// Parses the page's message text. Fails with an English parser text when it is not valid JSON,
// nests deeper than kJsonNestingLimit outside an argument, or lacks a service.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::size_t byte_cap = kByteListCap);

// Parses a bare argument object (as tests and the harness write it).
Result<CommandArgs> parse_command_args(std::string_view text, std::size_t byte_cap = kByteListCap);

// Reads arguments of one command, key by key, in the command's order. Each failure is the shell's
// English argument-error text naming the command and the key.
class ArgReader {
public:
    ArgReader(std::string_view command, CommandArgs& args) : command_(command), args_(args) {}

    Result<std::string> text(std::string_view key);
    Result<std::optional<std::string>> optional_text(std::string_view key);
    Result<std::int64_t> integer(std::string_view key);
    Result<std::optional<std::int64_t>> optional_integer(std::string_view key);
    Result<std::uint64_t> non_negative_integer(std::string_view key);
    Result<bool> flag(std::string_view key);
    Result<std::optional<bool>> optional_flag(std::string_view key);
    Result<std::vector<std::string>> texts(std::string_view key);
    Result<Bytes> bytes(std::string_view key);  // moves the streamed bytes out
    Result<Json> json_value(std::string_view key);

    // A record (or list of records): `read` turns the JSON value into the record or a reason.
    template <class Reader>
    auto record(std::string_view key, Reader read) -> Result<typename decltype(read(std::declval<const Json&>()))::value_type> {
        auto found = find(key);
        if (!found) return fail(found.error());
        const Json* value = *found;
        if (!value) return fail(missing(key));
        auto decoded = read(*value);
        if (!decoded) return fail(invalid(key, decoded.error()));
        return std::move(*decoded);
    }

    std::string missing(std::string_view key) const;
    std::string invalid(std::string_view key, std::string_view reason) const;

private:
    // The argument, nullptr when it is missing, or the refusal of one that nested too deep.
    Result<const Json*> find(std::string_view key) const;
    std::string_view command_;
    CommandArgs& args_;
};

}  // namespace sorvek
