/*
 * Follows the links between the parts of a zipped office package. For a part, read_relationships
 * builds the name of its relationships member, parses it and stores each internal target already
 * resolved to an archive member name. The finders then search that list by id or by kind.
 * find_workbook_part joins these steps, starting from the package root, whose part name is the
 * empty string.
 */
#include "import/ooxml_package.h"

#include "import/xml_reader.h"

namespace sorvek::import {

namespace {

// Appends relationships in document order. It keeps a view of the part name and a reference to the
// output list, so both must outlive the parse.
class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(std::string_view part, std::vector<Relationship>& out)
        : part_(part), out_(out) {}
    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local != "Relationship") return;
        const char* id = attributes.find("Id");
        const char* type = attributes.find("Type");
        const char* target = attributes.find("Target");
        const char* mode = attributes.find("TargetMode");
        if (id == nullptr || type == nullptr || target == nullptr) return;
        // An external target points outside the archive and must not be resolved to a member name.
        // A missing mode counts as internal.
        if (mode != nullptr && std::string_view(mode) == "External") return;
        out_.push_back({id, type, resolve_part_target(part_, target)});
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}

private:
    std::string_view part_;
    std::vector<Relationship>& out_;
};

// "xl/workbook.xml" gives "xl"; a name without a slash, or the empty root name, gives an empty
// folder.
std::string_view folder_of(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash);
}

}  // namespace

// A target with a leading slash starts at the package root, any other in the part's folder. Seen
// from "xl/workbook.xml", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
// "../docProps/app.xml" becomes "docProps/app.xml".
std::string resolve_part_target(std::string_view part, std::string_view target) {
    std::vector<std::string> segments;
    std::string_view rest = target;
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    } else {
        std::string_view folder = folder_of(part);
        while (!folder.empty()) {
            const auto slash = folder.find('/');
            segments.emplace_back(folder.substr(0, slash));
            if (slash == std::string_view::npos) break;
            folder.remove_prefix(slash + 1);
        }
    }
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment == "..") {
            // Going up from the root is ignored, so "../../a.xml" seen from "xl/workbook.xml"
            // gives "a.xml".
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.emplace_back(segment);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string joined;
    for (const auto& segment : segments) {
        if (!joined.empty()) joined += '/';
        joined += segment;
    }
    return joined;
}

// "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels", and the empty root name to
// "_rels/.rels".
std::optional<std::vector<Relationship>> read_relationships(const ZipArchive& archive,
                                                            std::string_view part) {
    const std::string_view folder = folder_of(part);
    const std::string_view file = part.substr(folder.empty() ? 0 : folder.size() + 1);
    std::string rels_name = folder.empty() ? std::string() : std::string(folder) + "/";
    rels_name += "_rels/";
    rels_name += file;
    rels_name += ".rels";
    std::vector<Relationship> relationships;
    if (!archive.has(rels_name)) return relationships;
    const auto content = archive.read(rels_name);
    if (!content) return std::nullopt;
    RelationshipsHandler handler(part, relationships);
    if (!parse_xml(*content, handler)) return std::nullopt;
    return relationships;
}

// Comparing the tail accepts the transitional and the strict form of a type URI alike. The slash
// is required so that a kind does not match the end of a longer word, and the size test keeps its
// index in range.
bool relationship_is(const Relationship& relationship, std::string_view kind) {
    const std::string_view type = relationship.type;
    return type.size() > kind.size() && type.ends_with(kind) &&
           type[type.size() - kind.size() - 1] == '/';
}

// The pointer leads into the given vector and is valid only while that vector lives unchanged.
// With duplicate ids the first wins, and null means none.
const Relationship* find_relationship_by_id(const std::vector<Relationship>& relationships,
                                            std::string_view id) {
    for (const auto& r : relationships)
        if (r.id == id) return &r;
    return nullptr;
}

const Relationship* find_relationship_by_kind(const std::vector<Relationship>& relationships,
                                              std::string_view kind) {
    for (const auto& r : relationships)
        if (relationship_is(r, kind)) return &r;
    return nullptr;
}

std::optional<std::string> find_workbook_part(const ZipArchive& archive) {
    const auto relationships = read_relationships(archive, "");
    if (!relationships) return std::nullopt;
    const Relationship* office = find_relationship_by_kind(*relationships, "officeDocument");
    // The target must also exist as a member, so callers get a name that the archive holds.
    if (office == nullptr || !archive.has(office->target)) return std::nullopt;
    return office->target;
}

}  // namespace sorvek::import
