/*
 * Turns an XML document into nested JSON dictionaries by driving Expat. parse() feeds the text in
 * chunks, and the C callbacks recover the reader from the user data, split the names and forward
 * each event to it. The reader keeps a stack of pointers to the open elements inside root_, so a
 * new element is always attached to the one on top. A failure goes through error_, and the caller
 * gets either a copy of the whole tree or nothing.
 */
#include "Funtion/Xml/M80XMLReader.h"

#include <expat.h>

#include <algorithm>

namespace {

// Expat joins namespace URI, local name and prefix with this; it refuses URIs that contain it.
constexpr char kNamespaceSeparator = '\n';

struct SplitName {
    std::string uri;
    std::string local;
    std::string prefix;
};

// With triplets on, Expat delivers "uri\nlocal\nprefix", "uri\nlocal" for a default namespace, or
// the bare name when there is none. For "urn:x\nitem\na" the separators are at 5 and 10, which
// gives "urn:x", "item" and "a". Without namespace processing the raw name, colon included,
// becomes the local part.
SplitName splitName(const XML_Char* raw, bool namespaces) {
    std::string name(raw);
    if (!namespaces)
        return {{}, name, {}};
    auto first = name.find(kNamespaceSeparator);
    if (first == std::string::npos)
        return {{}, name, {}};
    SplitName split;
    split.uri = name.substr(0, first);
    auto second = name.find(kNamespaceSeparator, first + 1);
    if (second == std::string::npos) {
        split.local = name.substr(first + 1);
    } else {
        split.local = name.substr(first + 1, second - first - 1);
        split.prefix = name.substr(second + 1);
    }
    return split;
}

std::string qualified(const SplitName& name) {
    return name.prefix.empty() ? name.local : name.prefix + ":" + name.local;
}

struct ParseContext {
    M80XMLReader* reader;
    XML_Parser parser;
    bool namespaces;
    size_t depth = 0;
    bool tooDeep = false;
};

void onStart(void* userData, const XML_Char* rawName, const XML_Char** rawAttributes) {
    auto* context = static_cast<ParseContext*>(userData);
    // The limit itself is allowed: the 256th nested level is built and the 257th stops the parser
    // for good. The flag lets parse() replace Expat's general abort text.
    if (++context->depth > M80XMLReader::kMaxDepth) {
        context->tooDeep = true;
        XML_StopParser(context->parser, XML_FALSE);
        return;
    }
    auto name = splitName(rawName, context->namespaces);
    std::vector<std::pair<std::string, std::string>> attributes;
    // Expat passes names and values alternately, ended by a null name, hence the step of two.
    // Attributes keep their prefix as keys, while elements are filed under the local name alone.
    for (const XML_Char** it = rawAttributes; it && it[0]; it += 2)
        attributes.emplace_back(qualified(splitName(it[0], context->namespaces)), it[1]);
    context->reader->parserDidStartElement(name.local, name.uri, qualified(name), attributes);
}

void onEnd(void* userData, const XML_Char* rawName) {
    auto* context = static_cast<ParseContext*>(userData);
    --context->depth;
    auto name = splitName(rawName, context->namespaces);
    context->reader->parserDidEndElement(name.local, name.uri, qualified(name));
}

// Must run before XML_ParserFree, since code and position are read from the live parser.
M80XMLError errorOf(XML_Parser parser) {
    M80XMLError error;
    auto code = XML_GetErrorCode(parser);
    error.code = static_cast<int64_t>(code);
    error.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    error.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser));
    const XML_LChar* text = XML_ErrorString(code);
    error.message = text ? text : "XML parse error";
    return error;
}

} // namespace

std::optional<nlohmann::json> M80XMLReader::parse(std::string_view data, uint64_t options, M80XMLError* error) {
    const bool namespaces = (options & M80XMLReaderOptionsProcessNamespaces) != 0;
    // Prefix reporting adds nothing to the tree, and external entities are never resolved: a document must
    // not make the reader open files or addresses of its choosing.
    XML_Parser parser = namespaces ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
    if (!parser) {
        M80XMLError failure{static_cast<int64_t>(XML_ERROR_NO_MEMORY), 0, 0, "out of memory"};
        parserParseErrorOccurred(failure);
        if (error)
            *error = failure;
        return std::nullopt;
    }
    if (namespaces)
        XML_SetReturnNSTriplet(parser, 1);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    root_ = nlohmann::json::object();
    stacks_.assign(1, &root_);
    error_.reset();

    ParseContext context{this, parser, namespaces};
    // The context lives on this stack frame, which is enough because the parser is freed before
    // parse() returns.
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, onStart, onEnd);

    bool ok = true;
    constexpr size_t kChunk = 1 << 20;
    size_t offset = 0;
    // XML_Parse takes an int length, so large input goes in pieces of 1 MiB: 2.5 MiB makes three
    // calls, and only the third is marked last. The body runs once even for empty input, so Expat
    // gets to report the missing root element.
    do {
        size_t length = std::min(kChunk, data.size() - offset);
        bool last = offset + length == data.size();
        if (XML_Parse(parser, data.data() + offset, static_cast<int>(length), last ? 1 : 0) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        offset += length;
    } while (offset < data.size());

    if (!ok) {
        M80XMLError failure = errorOf(parser);
        if (context.tooDeep)
            failure.message = "elements nested deeper than " + std::to_string(kMaxDepth) + " levels";
        parserParseErrorOccurred(failure);
    }
    XML_ParserFree(parser);

    if (!ok) {
        if (error)
            *error = *error_;
        return std::nullopt;
    }
    return root_;
}

void M80XMLReader::parserDidStartElement(const std::string& elementName, const std::string&, const std::string&,
                                         const std::vector<std::pair<std::string, std::string>>& attributes) {
    if (stacks_.empty())
        return;
    nlohmann::json& parent = *stacks_.back();
    nlohmann::json element = nlohmann::json::object();
    for (const auto& [name, value] : attributes)
        element[name] = value;

    // Pointers into the tree stay valid: a list only grows once its earlier siblings have been closed.
    nlohmann::json* entered = nullptr;
    auto it = parent.find(elementName);
    // The first child of a name is stored directly, the second turns the entry into a list, and
    // later ones are appended. So <a><b/><b/></a> gives "b" a list of two dictionaries, and <a
    // b="1"><b/></a> gives it the string "1" followed by a dictionary.
    if (it == parent.end()) {
        entered = &(parent[elementName] = std::move(element));
    } else if (it->is_array()) {
        it->push_back(std::move(element));
        entered = &it->back();
    } else {
        // An earlier sibling, or an attribute of the parent with the same name.
        nlohmann::json list = nlohmann::json::array({std::move(*it), std::move(element)});
        *it = std::move(list);
        entered = &it->back();
    }
    stacks_.push_back(entered);
}

void M80XMLReader::parserDidEndElement(const std::string&, const std::string&, const std::string&) {
    // The bottom entry is the root dictionary and is never popped, so an unmatched end event
    // cannot empty the stack.
    if (stacks_.size() > 1)
        stacks_.pop_back();
}

void M80XMLReader::parserParseErrorOccurred(const M80XMLError& error) {
    error_ = error;
}

std::optional<nlohmann::json> M80XMLSerialization::xmlObjectWithData(std::string_view data, uint64_t options,
                                                                     M80XMLError* error) {
    M80XMLReader reader;
    return reader.parse(data, options, error);
}
