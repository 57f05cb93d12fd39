#include "DemoSignature.h"

#include "platform/Md5.h"
#include "platform/Utf16.h"
#include "platform/Utf8.h"

#include <openssl/crypto.h>

namespace demo {

namespace {
constexpr size_t kCut = 10;

// Any bytes: converted to UTF-16 (each invalid byte becoming U+FFFD), rearranged, and converted back.
std::string convertedSignatureText(const std::string& text) {
    std::u16string s = platform::utf16::toUtf16(text);
    if (s.size() < 2 * kCut)
        return platform::utf16::toUtf8(s);
    std::u16string r;
    r.reserve(s.size());
    r.append(s, s.size() - kCut, kCut);
    r.append(s, kCut, s.size() - 2 * kCut);
    r.append(s, 0, kCut);
    return platform::utf16::toUtf8(r);
}

} // namespace

std::string signatureText(std::string_view bodyText, std::string_view salt) {
    std::string s;
    s.reserve(bodyText.size() + salt.size());
    s.append(bodyText).append(salt);
    if (!platform::utf8::isValid(s))
        return convertedSignatureText(s);
    // Valid UTF-8, which every client sends, converts to itself: it is cut where its UTF-16 units are, without
    // converting it (the conversion cost most of a request's time). A unit takes at most three bytes.
    if (s.size() < 6 * kCut && platform::utf16::length(s) < 2 * kCut)
        return s;
    const platform::utf16::UnitCut start;
    const platform::utf16::UnitCut head = platform::utf16::cutAtUnit(s, kCut);
    const platform::utf16::UnitCut tail = platform::utf16::cutAtUnitFromEnd(s, kCut);
    const platform::utf16::UnitCut end{s.size(), false};
    std::string r;
    r.reserve(s.size() + 6);
    platform::utf16::appendBetweenCuts(r, s, tail, end);
    platform::utf16::appendBetweenCuts(r, s, head, tail);
    platform::utf16::appendBetweenCuts(r, s, start, head);
    return r;
}

bool signatureValid(std::string_view bodyText, std::string_view salt, std::string_view sign) {
    const std::string expected = platform::md5Hex(signatureText(bodyText, salt));
    return sign.size() == expected.size() && CRYPTO_memcmp(sign.data(), expected.data(), sign.size()) == 0;
}

} // namespace demo
