/*
 * Builds a text signature by swapping the first and last ten UTF-16 units of body plus salt and
 * hashing the result with MD5, then checks received signatures against it.
 */
#include "DemoSignature.h"

#include "platform/Md5.h"
#include "platform/Utf16.h"

#include <openssl/crypto.h>

namespace demo {

namespace {
constexpr size_t kCut = 10;
}

std::string signatureText(std::string_view bodyText, std::string_view salt) {
    std::u16string s = platform::utf16::toUtf16(std::string(bodyText) + std::string(salt));
    if (s.size() < 2 * kCut)
        return platform::utf16::toUtf8(s);
    std::u16string r;
    r.reserve(s.size());
    r.append(s, s.size() - kCut, kCut);
    r.append(s, kCut, s.size() - 2 * kCut);
    r.append(s, 0, kCut);
    return platform::utf16::toUtf8(r);
}

bool signatureValid(std::string_view bodyText, std::string_view salt, std::string_view sign) {
    const std::string expected = platform::md5Hex(signatureText(bodyText, salt));
    // Sizes are compared first because CRYPTO_memcmp reads sign.size() bytes from both buffers.
    return sign.size() == expected.size() && CRYPTO_memcmp(sign.data(), expected.data(), sign.size()) == 0;
}

} // namespace demo
