/*
 * These routines read numbers and web addresses out of link text. Both host routines follow one
 * path: the address is escaped, parsed by platform::parseWebAddress, and judged by the parsed host
 * and port rather than by searching the raw text. The scheme routine reads the raw text itself, so
 * it also answers for addresses that are not web addresses. No state is kept, and input that
 * cannot be read gives an empty string, false or 0.
 */
#include "Routing/MVRouteText.h"

#include "platform/Hex.h"
#include "platform/net/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace mv_route {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "%" is not in the list, because whether it may stay depends on the two characters after it,
// which the caller checks.
bool isAllowedInURL(unsigned char c) {
    if (std::isalnum(c))
        return true;
    // Unreserved and reserved characters of the URL grammar.
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    return kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

// "host:port" or "[v6]:port", not a bare host.
bool namesPort(std::string_view host) {
    // A bracketed address has colons of its own, so only one right after the bracket counts:
    // "[::1]" names no port, "[::1]:8080" does.
    if (!host.empty() && host.front() == '[')
        return host.find("]:") != std::string_view::npos;
    return host.find(':') != std::string_view::npos;
}

} // namespace

int64_t leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Gathered as a negative number so that the lowest value fits.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        // Tests value * 10 - digit < kMin without overflowing. With value -922337203685477580,
        // digit 8 passes and gives exactly kMin, while digit 9 makes the bound -922337203685477579
        // and clamps.
        if (value < (kMin + digit) / 10)
            return negative ? kMin : std::numeric_limits<int64_t>::max();
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // kMin has no positive counterpart in 64 bits, so "9223372036854775808" becomes the maximum
    // instead of being negated.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

std::string escapeIllegalURLCharacters(std::string_view address) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (size_t i = 0; i < address.size(); ++i) {
        auto c = static_cast<unsigned char>(address[i]);
        // Both digits must lie inside the text: "50%" becomes "50%25", while "%41" stays, its
        // digits passing as ordinary characters in the next two rounds.
        bool validEscape = c == '%' && i + 2 < address.size() && platform::hexDigitValue(address[i + 1]) >= 0 &&
                           platform::hexDigitValue(address[i + 2]) >= 0;
        if (isAllowedInURL(c) || validEscape) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0F]);
        }
    }
    return out;
}

std::string schemeOfURL(std::string_view address) {
    auto end = address.find(':');
    if (end == std::string_view::npos || end == 0)
        return {};
    auto scheme = address.substr(0, end);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())))
        return {};
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    return lowered(scheme);
}

std::string authorityOfURL(std::string_view address) {
    auto parsed = platform::parseWebAddress(escapeIllegalURLCharacters(address));
    if (!parsed)
        return {};
    const int defaultPort = parsed->scheme == "https" ? 443 : 80;
    return parsed->port == defaultPort ? parsed->host : parsed->host + ":" + std::to_string(parsed->port);
}

bool isURLOnHost(std::string_view address, std::string_view host) {
    auto parsed = platform::parseWebAddress(escapeIllegalURLCharacters(address));
    if (!parsed || host.empty())
        return false;
    // The wanted host is read by the same parser, so both sides are spelled alike (case, brackets, escapes).
    auto wanted = platform::parseWebAddress(parsed->scheme + "://" + std::string(host) + "/");
    if (!wanted || wanted->host != parsed->host)
        return false;
    return !namesPort(host) || wanted->port == parsed->port;
}

} // namespace mv_route
