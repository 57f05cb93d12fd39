#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Option bits of the XML reader.
enum M80XMLReaderOptions : uint64_t {
    M80XMLReaderOptionsNone = 1,
    M80XMLReaderOptionsProcessNamespaces = 2,
    M80XMLReaderOptionsReportNamespacePrefixes = 4,
    // Accepted for compatibility but never honoured: the reader does not load external entities.
    M80XMLReaderOptionsResolveExternalEntities = 8,
};

struct M80XMLError {
    int64_t code = 0; // the parser's error code
    int64_t line = 0;
    int64_t column = 0;
    std::string message;
};

// Builds nested dictionaries from an XML document: each element is a dictionary of its attributes plus its
// child elements by name (siblings of one name become a list). Text, comments and processing instructions
// are dropped.
class M80XMLReader {
public:
    // Deeper documents are refused (error code XML_ERROR_ABORTED): the tree is copied and written out
    // recursively, and with a list per level it nests up to twice as deep as the elements, within the JSON
    // bound of the platform.
    static constexpr size_t kMaxDepth = 256;

    // The root dictionary holding the top-level element under its name; nothing on failure.
    std::optional<nlohmann::json> parse(std::string_view data, uint64_t options, M80XMLError* error = nullptr);

    // Parser events.
    void parserDidStartElement(const std::string& elementName, const std::string& namespaceURI,
                               const std::string& qualifiedName,
                               const std::vector<std::pair<std::string, std::string>>& attributes);
    void parserDidEndElement(const std::string& elementName, const std::string& namespaceURI,
                             const std::string& qualifiedName);
    void parserParseErrorOccurred(const M80XMLError& error);

    // The open elements, the root dictionary first. Valid until the next parse.
    const std::vector<nlohmann::json*>& stacks() const { return stacks_; }
    const std::optional<M80XMLError>& error() const { return error_; }

private:
    nlohmann::json root_;
    std::vector<nlohmann::json*> stacks_;
    std::optional<M80XMLError> error_;
};

class M80XMLSerialization {
public:
    static std::optional<nlohmann::json> xmlObjectWithData(std::string_view data, uint64_t options,
                                                           M80XMLError* error = nullptr);
};
