/*
 * Extracts the query parameters of an address by splitting on '&' and then on '='.
 */
#include "Funtion/Kit/Categories/NSURL+M80.h"

#include <vector>

namespace {

// The fields are views into text, valid only as long as it is. Empty fields are kept, so "a&&b"
// gives three.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        fields.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return fields;
        start = at + 1;
    }
}

} // namespace

std::map<std::string, std::string> NSURLM80::m80QueryComponents(std::string_view url) {
    std::map<std::string, std::string> components;
    // Cut first, so that a '?' inside the fragment does not start a query.
    auto fragment = url.find('#');
    if (fragment != std::string_view::npos)
        url = url.substr(0, fragment);
    auto mark = url.find('?');
    if (mark == std::string_view::npos)
        return components;
    for (auto part : split(url.substr(mark + 1), '&')) {
        auto fields = split(part, '=');
        // From "a=1&b=&c=2=3&a=4" only a=4 remains: b has no value, c splits into three fields,
        // and the later a replaces the first.
        if (fields.size() == 2 && !fields[0].empty() && !fields[1].empty())
            components[std::string(fields[0])] = std::string(fields[1]);
    }
    return components;
}
