/*
 * Builds a page address by trimming the slashes where base and path meet, joining them with one,
 * and appending the query with each name and value passed through the encoder.
 */
#include "Share/MVSharePageUrl.h"

#include "platform/Hex.h"

std::string MVSharePageUrl::encodedQueryValue(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Unsigned, because a byte above 0x7F in a signed char would make c >> 4 a negative index
        // into kDigits.
        const auto c = static_cast<unsigned char>(value[i]);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // The length test comes first, so the two digits are read only when they exist: "%2F"
        // keeps its "%", while the last "%" of "100%" becomes "%25".
        const bool escape = c == '%' && i + 2 < value.size() && platform::hexDigitValue(value[i + 1]) >= 0 &&
                            platform::hexDigitValue(value[i + 2]) >= 0;
        if (unreserved || escape) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(kDigits[c >> 4]);
            encoded.push_back(kDigits[c & 0x0F]);
        }
    }
    return encoded;
}

std::string MVSharePageUrl::urlWithBaseUrl(std::string_view baseUrl, std::string_view path, const Query& query) {
    while (!baseUrl.empty() && baseUrl.back() == '/')
        baseUrl.remove_suffix(1);
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    std::string url(baseUrl);
    url += '/';
    url += path;
    // Only the first field takes "?"; with an empty query the loop adds nothing, not even a bare
    // "?".
    char separator = '?';
    for (const auto& [name, value] : query) {
        url += separator;
        url += encodedQueryValue(name);
        url += '=';
        url += encodedQueryValue(value);
        separator = '&';
    }
    return url;
}
