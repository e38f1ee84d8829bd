/*
 * Turns a parsed JSON answer into typed records, from the response down through items and volumes
 * to images and identifiers. Each record type lists its fields with a reader for each; read_record
 * walks the JSON and calls them, and they write straight into a local record that is returned only
 * when the whole read succeeded. The first error stops the work and is passed up unchanged, so one
 * malformed identifier makes the whole response fail.
 */
#include "books/google_books_records.h"

#include <functional>

namespace sorvek {

namespace {

// One field of a record: its key, whether it must be present, and how its value is read. A reader
// answers false with `fault` set when the value is of the wrong kind.
struct Field {
    const char* key;
    bool required;
    // Null reaches the reader too, so each one decides about it: readers of optional fields leave
    // their target alone, while those of required fields end in a type error.
    std::function<Result<void>(const Json&)> read;  // called only for a present value (null too)
};

Result<void> fault(std::string text) { return fail(std::move(text)); }

// Reads an object by key or an array by position into the record's fields.
Result<void> read_record(const Json& value, const char* name, const std::vector<Field>& fields) {
    if (value.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // Keys without a matching field are skipped, so additional members in the answer
                // do no harm.
                if (it.key() != fields[i].key) continue;
                if (auto read = fields[i].read(it.value()); !read) return read;
                seen[i] = true;
            }
        }
        // Runs only after all members were read, so a value of the wrong type is reported before a
        // missing field. A null value counts as seen if its reader accepted it.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) return fault(std::string("missing field `") + fields[i].key + "` in " + name);
        return {};
    }
    if (value.is_array()) {
        // In the array form the position alone picks the field, so the order of the field list is
        // part of the format. Optional fields need their place too, filled with null: [0, null] is
        // a valid GoogleResponse, [0] is not.
        if (value.size() != fields.size())
            return fault(std::string("invalid length ") + std::to_string(value.size()) + " for " + name);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (auto read = fields[i].read(value[i]); !read) return read;
        return {};
    }
    return fault(std::string("invalid type for ") + name);
}

// Null is refused like other non-strings; optional_text must filter it out before calling. The key
// serves only the error message.
Result<std::string> text_of(const Json& v, const char* key) {
    if (!v.is_string()) return fail(std::string("invalid type for `") + key + "`, expected a string");
    return v.get<std::string>();
}

Result<std::uint64_t> count_of(const Json& v, const char* key) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // Accepts a non-negative number that is stored as signed. Negative numbers and floating-point
    // values, even 3.0, fall through to the error.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return fail(std::string("invalid type for `") + key + "`, expected a count");
}

template <class T>
Result<std::vector<T>> list_of(const Json& v, const char* key, const std::function<Result<T>(const Json&)>& element) {
    if (!v.is_array()) return fail(std::string("invalid type for `") + key + "`, expected a list");
    std::vector<T> out;
    out.reserve(v.size());
    // The first bad element ends the read and the elements gathered so far are dropped. Its error
    // is passed on without the position in the list.
    for (const auto& e : v) {
        auto item = element(e);
        if (!item) return fail(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

// An optional text: null means no value.
std::function<Result<void>(const Json&)> optional_text(std::optional<std::string>& out, const char* key) {
    // The reader keeps a reference to the target and the bare key pointer, so the record must stay
    // alive and in place while its field list is used, and the key must be a literal or live as
    // long.
    return [&out, key](const Json& v) -> Result<void> {
        if (v.is_null()) return {};
        auto t = text_of(v, key);
        if (!t) return fail(t.error());
        out = std::move(*t);
        return {};
    };
}

std::function<Result<void>(const Json&)> optional_texts(std::optional<std::vector<std::string>>& out, const char* key) {
    return [&out, key](const Json& v) -> Result<void> {
        // Null leaves the target without a value, while an empty array sets it to an empty list. A
        // null inside the array is an error, because text_of reads the elements.
        if (v.is_null()) return {};
        auto list = list_of<std::string>(v, key, [key](const Json& e) { return text_of(e, key); });
        if (!list) return fail(list.error());
        out = std::move(*list);
        return {};
    };
}

// Both fields are required, so an object lacking either is refused, as is an array whose length is
// not two.
Result<GoogleIdentifier> read_identifier(const Json& v) {
    GoogleIdentifier id;
    auto read = read_record(v, "GoogleIdentifier",
                            {{"type", true, [&](const Json& x) -> Result<void> {
                                  auto t = text_of(x, "type");
                                  if (!t) return fail(t.error());
                                  id.type = std::move(*t);
                                  return {};
                              }},
                             {"identifier", true, [&](const Json& x) -> Result<void> {
                                  auto t = text_of(x, "identifier");
                                  if (!t) return fail(t.error());
                                  id.identifier = std::move(*t);
                                  return {};
                              }}});
    if (!read) return fail(read.error());
    return id;
}

Result<GoogleImages> read_images(const Json& v) {
    GoogleImages images;
    auto read = read_record(v, "GoogleImages", {{"thumbnail", false, optional_text(images.thumbnail, "thumbnail")}});
    if (!read) return fail(read.error());
    return images;
}

Result<GoogleVolume> read_volume(const Json& v) {
    GoogleVolume vol;
    // The readers hold references into `vol`, so the list must not outlive this call. No field is
    // required, hence an empty object gives a volume with nothing filled in; the array form needs
    // all nine places.
    std::vector<Field> fields{
        {"title", false, optional_text(vol.title, "title")},
        {"authors", false, optional_texts(vol.authors, "authors")},
        {"publisher", false, optional_text(vol.publisher, "publisher")},
        {"publishedDate", false, optional_text(vol.published_date, "publishedDate")},
        {"pageCount", false,
         [&](const Json& x) -> Result<void> {
             if (x.is_null()) return {};
             auto n = count_of(x, "pageCount");
             if (!n) return fail(n.error());
             vol.page_count = *n;
             return {};
         }},
        {"categories", false, optional_texts(vol.categories, "categories")},
        {"language", false, optional_text(vol.language, "language")},
        {"imageLinks", false,
         [&](const Json& x) -> Result<void> {
             if (x.is_null()) return {};
             auto images = read_images(x);
             if (!images) return fail(images.error());
             // Assigned only after the nested record was read in full; the same holds for the
             // identifiers below.
             vol.image_links = std::move(*images);
             return {};
         }},
        {"industryIdentifiers", false,
         [&](const Json& x) -> Result<void> {
             if (x.is_null()) return {};
             auto ids = list_of<GoogleIdentifier>(x, "industryIdentifiers", read_identifier);
             if (!ids) return fail(ids.error());
             vol.industry_identifiers = std::move(*ids);
             return {};
         }},
    };
    auto read = read_record(v, "GoogleVolume", fields);
    if (!read) return fail(read.error());
    return vol;
}

Result<GoogleItem> read_item(const Json& v) {
    GoogleItem item;
    // The field is required and has no null check: a null goes on to read_volume, where
    // read_record refuses it as neither object nor array.
    auto read = read_record(v, "GoogleItem", {{"volumeInfo", true, [&](const Json& x) -> Result<void> {
                                                   auto vol = read_volume(x);
                                                   if (!vol) return fail(vol.error());
                                                   item.volume_info = std::move(*vol);
                                                   return {};
                                               }}});
    if (!read) return fail(read.error());
    return item;
}

}  // namespace

// Entry point of the readers above. The count is required and is stored as given, without
// comparing it with the number of items read.
Result<GoogleResponse> read_google_response(const Json& value) {
    GoogleResponse response;
    auto read = read_record(value, "GoogleResponse",
                            {{"totalItems", true,
                              [&](const Json& x) -> Result<void> {
                                  auto n = count_of(x, "totalItems");
                                  if (!n) return fail(n.error());
                                  response.total_items = *n;
                                  return {};
                              }},
                             {"items", false, [&](const Json& x) -> Result<void> {
                                  // A null list is treated like an absent one, so an answer
                                  // without hits can leave it out or send null.
                                  if (x.is_null()) return {};
                                  auto items = list_of<GoogleItem>(x, "items", read_item);
                                  if (!items) return fail(items.error());
                                  response.items = std::move(*items);
                                  return {};
                              }}});
    if (!read) return fail(read.error());
    return response;
}

}  // namespace sorvek
