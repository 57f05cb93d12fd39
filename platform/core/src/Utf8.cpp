/*
 * Checks bytes for valid UTF-8 and undoes percent escapes in text. The decoder collects raw bytes
 * and runs the finished result through the checker, since one character may be spread over several
 * escapes.
 */
#include "platform/Utf8.h"

#include "platform/Hex.h"

#include <cstdint>
#include <cstring>

namespace platform::utf8 {

bool isValid(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        // ASCII, the usual case, eight bytes at a time.
        if (bytes.size() - i >= 8) {
            // memcpy lets the block start at any offset; the mask tests the top bit of all eight
            // bytes at once.
            uint64_t block;
            std::memcpy(&block, p + i, sizeof block);
            if ((block & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t length = sequenceLength(p + i, bytes.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two digits must follow: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 = 65,
        // an A.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexDigitValue(text[i + 1]);
        int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!isValid(out))
        return std::nullopt;
    return out;
}

} // namespace platform::utf8
