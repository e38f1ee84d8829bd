/*
 * Turns selected parts of a zipped workbook into plain structs that tests can compare. Each part
 * is read whole from the archive, parsed by expat into a tree of nodes, and then searched by local
 * element name. Shared strings and styles are collected first, because cells refer to them by
 * index, and sheets are then found through the relationship ids in the workbook part. A required
 * part that is absent or does not parse ends the read with no result.
 */
#include "workbook_xml.h"

#include <expat.h>
#include <zip.h>

#include <memory>

namespace sorvek::test {

namespace {

// A small element tree, enough for the few parts of a workbook we look at.
struct Node {
    std::string name;  // local name (any prefix dropped)
    std::map<std::string, std::string> attributes;  // local names
    std::string text;
    std::vector<std::unique_ptr<Node>> children;

    // Searches all depths below this node, excluding the node itself, in document order. Callers
    // rely on that order when they use positions as indexes. The pointers stay valid only while
    // the tree lives.
    std::vector<const Node*> all(const std::string& wanted) const {
        std::vector<const Node*> out;
        for (const auto& child : children) {
            if (child->name == wanted) out.push_back(child.get());
            for (const Node* below : child->all(wanted)) out.push_back(below);
        }
        return out;
    }
    std::string attribute(const std::string& key) const {
        auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
    // Puts a node's own text before that of its children, so the runs of a rich-text string join
    // into one value.
    std::string all_text() const {
        std::string out = text;
        for (const auto& child : children) out += child->all_text();
        return out;
    }
};

// Cuts at the last colon, so "r:id" becomes "id" and a name without a prefix stays whole.
std::string local(const char* name) {
    std::string text(name);
    auto colon = text.rfind(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

// The stack starts with the address of this object's own root, so a Builder must stay where it was
// created while parsing runs. The root is a nameless holder; the document element becomes its
// child.
struct Builder {
    Node root;
    std::vector<Node*> stack{&root};
};

std::optional<Node> parse(const std::string& xml) {
    Builder builder;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const char* name, const char** attributes) {
            auto* b = static_cast<Builder*>(data);
            auto node = std::make_unique<Node>();
            node->name = local(name);
            // Expat passes names and values alternately and ends the array with a null pointer,
            // hence the step of two.
            for (int i = 0; attributes[i]; i += 2) node->attributes[local(attributes[i])] = attributes[i + 1];
            Node* raw = node.get();
            b->stack.back()->children.push_back(std::move(node));
            b->stack.push_back(raw);
        },
        [](void* data, const char*) { static_cast<Builder*>(data)->stack.pop_back(); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const char* text, int length) {
        // Expat may deliver one run of text in several calls, so the pieces are appended.
        static_cast<Builder*>(data)->stack.back()->text.append(text, static_cast<std::size_t>(length));
    });
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) return std::nullopt;
    return std::move(builder.root);
}

std::optional<std::string> member(zip_t* archive, const std::string& name) {
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return std::nullopt;
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file) return std::nullopt;
    std::string bytes(stat.size, '\0');
    const auto read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // A negative count signals a read error and is tested before the cast to unsigned; a short
    // read is refused as well.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) return std::nullopt;
    return bytes;
}

std::optional<Node> part(zip_t* archive, const std::string& name) {
    auto bytes = member(archive, name);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

}  // namespace

std::optional<XlsxBook> read_xlsx_book(const std::filesystem::path& path) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error), zip_discard);
    if (!archive) return std::nullopt;
    auto workbook = part(archive.get(), "xl/workbook.xml");
    auto relations = part(archive.get(), "xl/_rels/workbook.xml.rels");
    auto styles = part(archive.get(), "xl/styles.xml");
    if (!workbook || !relations || !styles) return std::nullopt;

    std::vector<std::string> shared;
    // This part is optional. Without it the list stays empty, and a cell that refers to a shared
    // string fails the range check below.
    if (auto strings = part(archive.get(), "xl/sharedStrings.xml"))
        for (const Node* item : strings->all("si")) shared.push_back(item->all_text());

    XlsxBook book;
    std::vector<bool> bold_fonts;
    for (const Node* font : styles->all("font")) bold_fonts.push_back(!font->all("b").empty());
    // Only cellXfs is walked, since a cell's style number counts the entries of that list.
    for (const Node* formats : styles->all("cellXfs")) {
        for (const auto& xf : formats->children) {
            // The leading zero turns an absent attribute into 0 and leaves a number unchanged: ""
            // reads as 0, "3" as "03", which is 3.
            const auto font = static_cast<std::size_t>(std::stoul("0" + xf->attribute("fontId")));
            const auto alignment = xf->all("alignment");
            const bool centred = !alignment.empty() && alignment.front()->attribute("horizontal") == "center";
            book.bold_centred.push_back(font < bold_fonts.size() && bold_fonts[font] && centred);
        }
    }

    std::map<std::string, std::string> targets;
    for (const Node* relation : relations->all("Relationship"))
        targets[relation->attribute("Id")] = relation->attribute("Target");
    for (const Node* entry : workbook->all("sheet")) {
        XlsxSheet sheet;
        sheet.name = entry->attribute("name");
        auto target = targets[entry->attribute("id")];
        // A target with a leading slash is relative to the archive root, others to xl/:
        // "/xl/a.xml" gives "xl/a.xml", and "worksheets/a.xml" gives "xl/worksheets/a.xml".
        auto xml = part(archive.get(), target.starts_with("/") ? target.substr(1) : "xl/" + target);
        if (!xml) return std::nullopt;
        for (const Node* column : xml->all("col")) sheet.widths.push_back(std::stod(column->attribute("width")));
        for (const Node* cell : xml->all("c")) {
            XlsxCell out;
            out.type = cell->attribute("t");
            out.style = std::stoi("0" + cell->attribute("s"));
            const auto values = cell->all("v");
            if (!values.empty()) out.value = values.front()->text;
            // For a shared string the value is an index: with type "s" and value "2", the cell
            // receives the third collected string.
            if (out.type == "s") {
                const auto index = static_cast<std::size_t>(std::stoul(out.value));
                if (index >= shared.size()) return std::nullopt;
                out.value = shared[index];
            } else if (out.type == "inlineStr") {
                // Inline strings keep their text in nested elements rather than in v, so the whole
                // cell's text is gathered.
                out.value = cell->all_text();
            }
            sheet.cells[cell->attribute("r")] = out;
        }
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

}  // namespace sorvek::test
