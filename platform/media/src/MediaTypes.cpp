/*
 * Converts seconds to a whole number of timescale units, and sorts URL text into local files and
 * web addresses. Bad input never throws on purpose here: times fall back or are clamped, and a
 * refused URL gives an empty optional. File URLs yield a decoded path, while web URLs keep their
 * text as given after a check of host and escapes.
 */
#include "platform/media/MediaTypes.h"

#include <cmath>
#include <limits>

namespace platform {

// Rounds to the nearest unit: 1.5 seconds at a timescale of 600 gives 900. A timescale of zero or
// less falls back to kNanoseconds.
MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
    MediaTime time;
    time.timescale = timescale > 0 ? timescale : kNanoseconds;
    if (!std::isfinite(seconds) || seconds <= 0)
        return time;
    const double value = std::floor(seconds * time.timescale + 0.5);
    // Casting a double beyond the int64_t range is undefined. The maximum itself rounds up to 2^63
    // as a double, hence >= and not >.
    time.value = value >= static_cast<double>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                   : static_cast<int64_t>(value);
    return time;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The prefix must be given in lower case, as only the text is folded.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// What a URL may hold as it stands: printable ASCII without blanks; everything else must come escaped.
bool plainUrlText(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '"' || c == '<' || c == '>' || c == '{' || c == '}' ||
            c == '|' || c == '^' || c == '`')
            return false;
    return true;
}

// Turns "a%20b" into "a b". An escape that is cut short or not hexadecimal refuses the whole text.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const char c = static_cast<char>(hi * 16 + lo);
        // A decoded NUL would end the path early wherever it is read as a C string.
        if (c == '\0')
            return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

} // namespace

std::optional<MediaURL> MediaURL::parse(const std::string& text) {
    if (text.empty() || !plainUrlText(text))
        return std::nullopt;
    MediaURL url;
    url.url = text;
    std::string_view view(text);
    if (startsWithNoCase(view, "file://")) {
        std::string_view rest = view.substr(7);
        if (startsWithNoCase(rest, "localhost"))
            rest.remove_prefix(9);
        if (rest.empty() || rest.front() != '/')
            return std::nullopt;
        // Cut before decoding, so that an escaped %3F or %23 stays part of the file name.
        rest = rest.substr(0, rest.find_first_of("?#"));
        auto path = percentDecode(rest);
        if (!path || path->empty())
            return std::nullopt;
        url.kind = Kind::File;
        url.path = *path;
        return url;
    }
    std::string_view rest;
    if (startsWithNoCase(view, "http://"))
        rest = view.substr(7);
    else if (startsWithNoCase(view, "https://"))
        rest = view.substr(8);
    else
        return std::nullopt;
    const auto hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    // Skips user information, so "user@" with no host after it counts as empty.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':')
        return std::nullopt;
    // Escapes are only checked here; url.url keeps them undecoded.
    for (size_t i = 0; i < rest.size(); ++i)
        if (rest[i] == '%' && (i + 2 >= rest.size() || hexValue(rest[i + 1]) < 0 || hexValue(rest[i + 2]) < 0))
            return std::nullopt;
    url.kind = Kind::Web;
    return url;
}

} // namespace platform
