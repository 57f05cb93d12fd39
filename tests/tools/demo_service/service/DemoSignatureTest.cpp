// The signature text against its definition: body and salt in UTF-16 units, the last 10 moved to the front and the
// first 10 to the end, converted back to UTF-8 (a lone half of a pair, and each invalid byte, as U+FFFD).

#include "DemoSignature.h"

#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string byDefinition(const std::string& text) {
    std::u16string s = platform::utf16::toUtf16(text);
    if (s.size() >= 20)
        s = s.substr(s.size() - 10) + s.substr(10, s.size() - 20) + s.substr(0, 10);
    return platform::utf16::toUtf8(s);
}

TEST(DemoSignatureTextTest, MatchesTheDefinitionWhereverTheCutsFall) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // two units
    const std::string han = "\xE4\xB8\xAD";       // one unit, three bytes
    const std::string salt = "Zq8rT2vLm4Np6Wx0Yb3c";
    struct Case {
        const char* name;
        std::string body;
        std::string salt;
    };
    const Case cases[] = {
        {"plain", R"({"h_m":12,"token":"abc"})", salt},
        {"empty body", "", salt},
        {"nineteen units", std::string(9, 'a'), "0123456789"},
        {"twenty units", std::string(10, 'a'), "0123456789"},
        {"short text of three-byte characters", han + han + han, "s"},
        {"a pair split by the first cut", std::string(9, 'a') + emoji + std::string(30, 'b'), salt},
        {"a pair split by the last cut", std::string(30, 'a') + emoji + std::string(9, 'b'), ""},
        {"pairs split by both cuts", std::string(9, 'a') + emoji + "middle" + emoji + std::string(9, 'b'), ""},
        {"pairs everywhere", emoji + emoji + emoji + emoji + emoji + han + emoji + emoji + emoji + emoji + emoji, ""},
        {"a salt that is not UTF-8", R"({"h_m":1})", "\xFF\xFE salt"},
        {"invalid bytes inside the cuts", "\x80" + std::string(12, 'a') + "\xC3(" + std::string(12, 'z'), salt},
        {"a cut sequence at the end", std::string(25, 'a') + "\xE4\xB8", ""},
        {"an encoded surrogate", std::string(25, 'a') + "\xED\xA0\x80" + std::string(25, 'b'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(demo::signatureText(c.body, c.salt), byDefinition(c.body + c.salt));
    }
}

} // namespace
