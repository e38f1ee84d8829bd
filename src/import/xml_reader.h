// A namespace-aware streaming XML reader over expat for the office formats. Element and
// attribute names reach the handler as (namespace URI, local name). A document type
// declaration is refused outright: office parts never carry one, and refusing it rules out
// external entities and entity expansion bombs.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace sorvek::import {

struct XmlName {
    std::string_view ns;
    std::string_view local;
};

// Attributes of one start tag as expat hands them: name, value, name, value, …, nullptr.
class XmlAttributes {
public:
    explicit XmlAttributes(const char** raw) : raw_(raw) {}
    // The value of the first attribute with this local name (and a namespace URI that
    // contains `ns_part`, when given), or nullptr.
    const char* find(std::string_view local, std::string_view ns_part = {}) const;

private:
    const char** raw_;
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(XmlName name, const XmlAttributes& attributes) = 0;
    virtual void end(XmlName name) = 0;
    virtual void text(std::string_view chunk) = 0;
    // A handler stops the parse by answering true (for example when a cap is passed).
    virtual bool failed() const { return false; }
};

class XmlReader {
public:
    explicit XmlReader(XmlHandler& handler);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Feeds one chunk; false once the document is malformed or the handler failed.
    bool feed(std::string_view chunk);
    // Ends the document; false when it is incomplete or anything failed on the way.
    bool finish();

    struct State;  // the expat parser and its callbacks' data

private:
    std::unique_ptr<State> state_;
};

// Parses a whole document held in memory.
bool parse_xml(std::string_view document, XmlHandler& handler);

XmlName split_xml_name(std::string_view name);

}  // namespace sorvek::import
