// Strict readers of the input records the page sends: either an object with the record's
// camelCase keys, or an array of the field values in field order. Values are kept exactly as sent.
// The refusal reasons are the JSON reader's own English texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

enum class FieldKind { Text, WholeNumber, Number, Switch };

struct FieldSpec {
    std::string_view key;
    FieldKind kind;
};

struct RecordShape {
    std::string_view name;  // as named in refusals, e.g. "BookInput"
    std::span<const FieldSpec> fields;
};

using FieldValue = std::variant<std::string, std::int64_t, double, bool>;

// Every field of the record in position order, or the reason for the first refusal.
Result<std::vector<FieldValue>> read_record(const Json& value, const RecordShape& shape);

// A JSON array of records, each read with `read`; the first element that fails refuses the list.
template <class Read>
auto read_record_list(const Json& value, Read read) -> Result<std::vector<typename decltype(read(value))::value_type>> {
    using Record = typename decltype(read(value))::value_type;
    if (!value.is_array()) return fail("invalid type: " + describe_json(value) + ", expected a sequence");
    std::vector<Record> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto record = read(element);
        if (!record) return fail(record.error());
        out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace sorvek
