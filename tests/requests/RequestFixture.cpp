/*
 * Rebuilds the signature of a request by rearranging and hashing its text, and compares it with
 * the one a request carried.
 */
#include "RequestFixture.h"

#include "platform/Md5.h"
#include "platform/Utf16.h"

namespace request_tests {

// Swaps the first and last ten units. At least 20 are needed, which the default salt alone
// supplies: an empty body gives "0123456789abcdefghij".
std::string handSignatureText(const std::string& bodyText, const std::string& salt) {
    std::u16string s = platform::utf16::toUtf16(bodyText + salt);
    std::u16string tail = s.substr(s.size() - 10);
    std::u16string middle = s.substr(10, s.size() - 20);
    std::u16string head = s.substr(0, 10);
    return platform::utf16::toUtf8(tail + middle + head);
}

std::string handSignature(const std::string& bodyText, const std::string& salt) {
    return platform::md5Hex(handSignatureText(bodyText, salt));
}

// Exactly two query items are accepted, so a stray third fails the check.
bool signatureMatches(const testing_support::ReceivedRequest& request) {
    const std::string* text = &request.body;
    if (const auto* json = request.part("json"))
        text = &json->content;
    return request.query.size() == 2 && request.queryValue("v") == "1" &&
           request.queryValue("sign") == handSignature(*text);
}

} // namespace request_tests
