/*
 * Turns expat's C callbacks into calls on an XmlHandler and lets the caller push a document in
 * pieces of any size. State is the user data of the callbacks: through it they reach the handler,
 * the parser they may have to stop, and the flag for a refused doctype. They run inside XML_Parse,
 * so feed() and finish() learn of a stop from its status, then check the flag and the handler.
 * finish() comes after the last feed().
 */
#include "import/xml_reader.h"

#include <expat.h>

#include <climits>

namespace sorvek::import {

namespace {
// XML 1.0 does not allow U+0001 in a document, so this character cannot be part of a URI or a
// local name.
constexpr char kSeparator = '\x01';
}

XmlName split_xml_name(std::string_view name) {
    // A name without a namespace arrives without a separator: "urn:x", U+0001, "row" splits into
    // ns "urn:x" and local "row", while a bare "row" gets an empty ns. Both views point into the
    // caller's text.
    const auto at = name.rfind(kSeparator);
    if (at == std::string_view::npos) return {{}, name};
    return {name.substr(0, at), name.substr(at + 1)};
}

const char* XmlAttributes::find(std::string_view local, std::string_view ns_part) const {
    for (const char** a = raw_; a != nullptr && *a != nullptr; a += 2) {
        const XmlName name = split_xml_name(a[0]);
        if (name.local != local) continue;
        // An attribute written without a prefix has an empty ns, even under a default namespace,
        // so it is passed over once `ns_part` is given.
        if (!ns_part.empty() && name.ns.find(ns_part) == std::string_view::npos) continue;
        return a[1];
    }
    return nullptr;
}

struct XmlReader::State {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    bool refused = false;
};

static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<XmlReader::State*>(data);
    state->handler->start(split_xml_name(name), XmlAttributes(attributes));
    // XML_FALSE makes the stop final and XML_Parse then reports an error. Expat may still deliver
    // the end of an empty element after this, so a failed handler can see one more end().
    if (state->handler->failed()) XML_StopParser(state->parser, XML_FALSE);
}

static void on_end(void* data, const XML_Char* name) {
    auto* state = static_cast<XmlReader::State*>(data);
    state->handler->end(split_xml_name(name));
    if (state->handler->failed()) XML_StopParser(state->parser, XML_FALSE);
}

static void on_text(void* data, const XML_Char* text, int length) {
    auto* state = static_cast<XmlReader::State*>(data);
    state->handler->text(std::string_view(text, static_cast<std::size_t>(length)));
    if (state->handler->failed()) XML_StopParser(state->parser, XML_FALSE);
}

static void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* state = static_cast<XmlReader::State*>(data);
    state->refused = true;
    XML_StopParser(state->parser, XML_FALSE);
}

XmlReader::XmlReader(XmlHandler& handler) : state_(std::make_unique<State>()) {
    state_->handler = &handler;
    // The document declares its own encoding (office parts may be UTF-8 or UTF-16).
    state_->parser = XML_ParserCreateNS(nullptr, kSeparator);
    if (state_->parser == nullptr) return;
    XML_SetUserData(state_->parser, state_.get());
    XML_SetElementHandler(state_->parser, on_start, on_end);
    XML_SetCharacterDataHandler(state_->parser, on_text);
    XML_SetStartDoctypeDeclHandler(state_->parser, on_doctype);
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlReader::~XmlReader() {
    if (state_->parser != nullptr) XML_ParserFree(state_->parser);
}

bool XmlReader::feed(std::string_view chunk) {
    if (state_->parser == nullptr || state_->refused) return false;
    while (!chunk.empty()) {
        // XML_Parse takes its length as an int, so a larger chunk goes in several calls: 3 GiB
        // becomes three pieces of 1073741823 bytes and one of 3.
        const std::size_t piece = std::min<std::size_t>(chunk.size(), INT_MAX / 2);
        if (XML_Parse(state_->parser, chunk.data(), static_cast<int>(piece), XML_FALSE) !=
            XML_STATUS_OK) {
            return false;
        }
        chunk.remove_prefix(piece);
    }
    return !state_->refused && !state_->handler->failed();
}

bool XmlReader::finish() {
    if (state_->parser == nullptr || state_->refused) return false;
    // The empty final call is what makes expat report an element left open or a document without a
    // root.
    if (XML_Parse(state_->parser, "", 0, XML_TRUE) != XML_STATUS_OK) return false;
    return !state_->refused && !state_->handler->failed();
}

bool parse_xml(std::string_view document, XmlHandler& handler) {
    XmlReader reader(handler);
    return reader.feed(document) && reader.finish();
}

}  // namespace sorvek::import
