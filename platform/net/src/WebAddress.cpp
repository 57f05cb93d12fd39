/*
 * Turns text into a scheme, host and port by letting libcurl's URL parser take it apart. The
 * pieces are copied out of the handle, scheme and host are lowered, and the port becomes a number.
 * A failure at any step yields nothing, so no partly filled address is returned.
 */
#include "platform/net/WebAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace platform {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || !raw)
        return std::nullopt;
    // Owned before the copy, so curl's buffer is freed even if building the string throws.
    std::unique_ptr<char, TextDeleter> owned(raw);
    return std::string(raw);
}

std::string lowered(std::string text) {
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<WebAddress> parseWebAddress(std::string_view text) {
    // The client hands libcurl a C string: a NUL would end the address there, so such text is no address.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty())
        return std::nullopt;
    WebAddress address{lowered(*scheme), lowered(*host), 0};
    if (address.scheme != "http" && address.scheme != "https")
        return std::nullopt;
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), address.port);
    // The number must use up the whole text and fit the field.
    if (error != std::errc() || end != port->data() + port->size())
        return std::nullopt;
    return address;
}

} // namespace platform
