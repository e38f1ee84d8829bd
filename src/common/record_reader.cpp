/*
 * Checks a JSON value against a record's field list and returns the values in field order.
 * read_record picks the object or the array reader by the value's type. Both pass each value to
 * read_field and stop at the first refusal, so no partial record comes out.
 */
#include "common/record_reader.h"

#include <limits>
#include <optional>

namespace sorvek {

namespace {

std::string kind_refusal(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

// One field's value, or the refusal for it.
Result<FieldValue> read_field(const Json& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::Text:
            if (!value.is_string()) return fail(kind_refusal(value, "a string"));
            return FieldValue(value.get<std::string>());
        case FieldKind::WholeNumber:
            // Must come before the general integer check, which also accepts unsigned values:
            // 9223372036854775808 is one above the int64 maximum and would not survive the
            // conversion below.
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return fail("invalid value: " + describe_json(value) + ", expected i64");
            // A number written with a fraction, such as 5.0, is stored as floating point and
            // refused here.
            if (!value.is_number_integer()) return fail(kind_refusal(value, "i64"));
            return FieldValue(value.get<std::int64_t>());
        case FieldKind::Number:
            if (!value.is_number()) return fail(kind_refusal(value, "f64"));
            return FieldValue(value.get<double>());
        case FieldKind::Switch:
            if (!value.is_boolean()) return fail(kind_refusal(value, "a boolean"));
            return FieldValue(value.get<bool>());
    }
    return fail("unknown field kind");
}

Result<std::vector<FieldValue>> read_object(const Json& object, const RecordShape& shape) {
    // One slot per field; a slot still empty after the loop means the key was absent. A null value
    // is not absent: read_field refuses it by type.
    std::vector<std::optional<FieldValue>> found(shape.fields.size());
    // Members in the order they stand in the request; unknown keys are skipped unexamined.
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (shape.fields[i].key != key) continue;
            auto field = read_field(value, shape.fields[i].kind);
            if (!field) return fail(field.error());
            found[i] = std::move(*field);
            break;
        }
    }
    std::vector<FieldValue> out;
    out.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Reached only after all present members were read, so a wrong type is reported before a
        // missing field.
        if (!found[i]) return fail("missing field `" + std::string(shape.fields[i].key) + "`");
        out.push_back(std::move(*found[i]));
    }
    return out;
}

Result<std::vector<FieldValue>> read_array(const Json& array, const RecordShape& shape) {
    const std::size_t count = shape.fields.size();
    std::vector<FieldValue> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Length is checked field by field, so a bad early element is reported before a short
        // array: two good elements for three fields fail at index 2.
        if (i >= array.size())
            return fail("invalid length " + std::to_string(array.size()) + ", expected struct " +
                        std::string(shape.name) + " with " + std::to_string(count) + " elements");
        auto field = read_field(array[i], shape.fields[i].kind);
        if (!field) return fail(field.error());
        out.push_back(std::move(*field));
    }
    if (array.size() > count)
        return fail("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
    return out;
}

}  // namespace

Result<std::vector<FieldValue>> read_record(const Json& value, const RecordShape& shape) {
    if (value.is_object()) return read_object(value, shape);
    if (value.is_array()) return read_array(value, shape);
    return fail(kind_refusal(value, "struct " + std::string(shape.name)));
}

}  // namespace sorvek
