/*
 * Checks small helpers against inputs with known results: MIME types, file size and digest, hex,
 * string trimming and encoding, URL queries, a stack on a vector and the choice of a local
 * address. Most tests pass table rows straight to one static function and print the input when a
 * check fails. The last test differs, as it works on a shared object and the platform settings.
 */
#include "Funtion/Kit/Categories/M80NetworkConfig.h"
#include "Funtion/Kit/Categories/NSData+M80.h"
#include "Funtion/Kit/Categories/NSFileManager+M80.h"
#include "Funtion/Kit/Categories/NSMutableArray+Stack.h"
#include "Funtion/Kit/Categories/NSString+M80.h"
#include "Funtion/Kit/Categories/NSURL+M80.h"

#include "platform/Files.h"
#include "platform/Settings.h"
#include "support/PlatformTest.h"

#include <netinet/in.h>

using namespace std::string_literals;

TEST(M80FileManager, MimeTypes) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The last extension decides, so archive.tar.gz is looked up as gz, and a leading dot alone,
    // as in .hidden, starts no extension. Unknown or absent extensions give
    // application/octet-stream.
    const std::vector<Case> cases = {
        {"/tmp/voice.aac", "audio/aac"},
        {"/tmp/VOICE.AAC", "application/octet-stream"}, // the fallback is for lower-case "aac" only
        {"/tmp/photo.jpg", "image/jpeg"},
        {"/tmp/photo.JPG", "image/jpeg"},
        {"/tmp/clip.mp4", "video/mp4"},
        {"/tmp/archive.tar.gz", "application/x-gzip"},
        {"/tmp/noextension", "application/octet-stream"},
        {"/tmp/.hidden", "application/octet-stream"},
        {"/tmp/data.weird", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSFileManagerM80::m80MimeTypeForFilepath(c.path), c.expected) << c.path;
    EXPECT_EQ(NSFileManagerM80::m80MimeTypeForFileExtension(""), "application/octet-stream");
    EXPECT_EQ(NSFileManagerM80::m80MimeTypeForFileExtension("png"), "image/png");
}

TEST(M80FileManager, SizeAndDigestOfFiles) {
    testing_support::TempDir dir;
    auto file = dir.path() / "log.txt";
    auto empty = dir.path() / "empty";
    ASSERT_TRUE(platform::writeFileAtomically(file, "hello world"));
    ASSERT_TRUE(platform::writeFileAtomically(empty, ""));

    EXPECT_EQ(NSFileManagerM80::m80FileSize(file), 11u);
    EXPECT_EQ(NSFileManagerM80::m80FileSize(empty), 0u);
    EXPECT_EQ(NSFileManagerM80::m80FileSize(""), 0u);
    // A missing file and an empty one both give 0, so the size cannot tell them apart; the digest
    // can, as a missing file has none.
    EXPECT_EQ(NSFileManagerM80::m80FileSize(dir.path() / "missing"), 0u);

    EXPECT_EQ(NSFileManagerM80::m80MD5(file), "5eb63bbbe01eeed093cb22bb8f5acdc3");
    EXPECT_EQ(NSFileManagerM80::m80MD5(empty), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(NSFileManagerM80::m80MD5(""), std::nullopt);
    EXPECT_EQ(NSFileManagerM80::m80MD5(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(NSFileManagerM80::m80MD5(dir.path()), std::nullopt);
}

TEST(M80Data, HexAndDigest) {
    EXPECT_EQ(NSDataM80::m80BinaryToHex(""), "");
    EXPECT_EQ(NSDataM80::m80BinaryToHex("\x01\xab\x00\xff"s), "01ab00ff");
    EXPECT_EQ(NSDataM80::m80MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // Data digests cover every byte, a zero byte included.
    EXPECT_EQ(NSDataM80::m80MD5("a\0b"s), "70350f6027bce3713f6b76473084309b");
}

TEST(M80String, DigestStopsAtAZeroByte) {
    EXPECT_EQ(NSStringM80::m80MD5("hello world"), "5eb63bbbe01eeed093cb22bb8f5acdc3");
    // The same three bytes are digested in full by NSDataM80; here the text ends at the zero byte,
    // so the two functions cannot be swapped for binary data.
    EXPECT_EQ(NSStringM80::m80MD5("a\0b"s), NSStringM80::m80MD5("a"));
    EXPECT_EQ(NSStringM80::m80MD5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
}

TEST(M80String, Trim) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Both ends are trimmed and inner spaces stay. In the last row the invalid byte comes first
    // and ends the trim at once, so the space after it is kept.
    const std::vector<Case> cases = {
        {"  abc  ", "abc"},           {"\t\r\n abc \n", "abc"}, {"a b", "a b"}, {"   ", ""}, {"", ""},
        {"\u3000中文\u00a0", "中文"}, // ideographic and no-break spaces
        {"\u2028x\u2029", "x"},       // line and paragraph separators
        {"\xff abc", "\xff abc"},     // an invalid byte is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringM80::m80Trim(c.text), c.expected) << c.text;
}

TEST(M80String, UrlEncoding) {
    EXPECT_EQ(NSStringM80::m80StringByURLEncoding("AZaz09-._"), "AZaz09-._");
    // A space becomes %20 and not a plus sign, and even the tilde is escaped; besides letters and
    // digits, the hyphen, dot and underscore pass unchanged.
    EXPECT_EQ(NSStringM80::m80StringByURLEncoding(" \"`?!@#$^&%*+=,:;'<>()[]{}/\\|~"),
              "%20%22%60%3F%21%40%23%24%5E%26%25%2A%2B%3D%2C%3A%3B%27%3C%3E%28%29%5B%5D%7B%7D%2F%5C%7C%7E");
    EXPECT_EQ(NSStringM80::m80StringByURLEncoding("中"), "%E4%B8%AD");
    EXPECT_EQ(NSStringM80::m80StringByURLEncoding(""), "");
}

TEST(M80String, HexToBinary) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // The text is read two characters to a byte. For 01ABf the f has no partner and adds nothing,
    // whereas 1g still yields a byte, 0x01, from its first digit. The s suffix matters in the
    // expected values: without it a lone zero byte would turn into an empty string.
    const std::vector<Case> cases = {
        {"", ""},
        {"01ab", "\x01\xab"s},
        {"01ABf", "\x01\xab"s}, // a last single character is ignored
        {"1g", "\x01"s},        // only the leading hex digit counts
        {"g1", "\x00"s},        // none: zero
        {"-1", "\x00"s},        // signs are not digits
        {"ff00", "\xff\x00"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringM80::m80HexToBinary(c.text), c.expected) << c.text;
}

TEST(M80String, GB18030Length) {
    struct Case {
        std::string text;
        uint64_t expected;
    };
    // ASCII takes one byte and these Chinese characters two, so a中 gives 1 + 2 = 3. The result 0
    // stands for empty text as well as for text that cannot be converted.
    const std::vector<Case> cases = {
        {"", 0},         {"abc", 3}, {"中文", 4}, {"a中", 3}, {"\U0001F600", 4}, // outside the BMP: four bytes
        {"\xff\xfe", 0},                                                         // not UTF-8: cannot be converted
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringM80::m80GBKBytesLength(c.text), c.expected) << c.text;
}

TEST(M80URL, QueryComponents) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* url;
        Map expected;
    };
    // A pair counts when it has exactly one equals sign with text on both sides, which drops b=,
    // c, =v and z=a=b. A repeated key keeps its last value, percent escapes stay encoded, and the
    // fragment is not part of the query.
    const std::vector<Case> cases = {
        {"http://h/p?a=1&b=&c", Map{{"a", "1"}}},
        {"http://h/p", Map{}},
        {"http://h/p?", Map{}},
        {"http://h/p?a=1&a=2", Map{{"a", "2"}}},
        {"http://h/p?x=%20y&z=a=b", Map{{"x", "%20y"}}},
        {"http://h/p?k=v#frag=1", Map{{"k", "v"}}},
        {"http://h/p?=v&k=v2", Map{{"k", "v2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSURLM80::m80QueryComponents(c.url), c.expected) << c.url;
}

TEST(M80Stack, PushPeekPop) {
    std::vector<std::string> stack;
    EXPECT_EQ(NSMutableArrayStack::pop(stack), std::nullopt);
    EXPECT_EQ(NSMutableArrayStack::peek(stack), std::nullopt);
    EXPECT_TRUE(stack.empty());

    NSMutableArrayStack::push(stack, std::string("a"));
    NSMutableArrayStack::push(stack, std::string("b"));
    EXPECT_EQ(NSMutableArrayStack::peek(stack), "b");
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(NSMutableArrayStack::pop(stack), "b");
    EXPECT_EQ(NSMutableArrayStack::pop(stack), "a");
    EXPECT_EQ(NSMutableArrayStack::pop(stack), std::nullopt);
}

TEST(M80NetworkConfigLocalIP, LastEnInterfaceWins) {
    using platform::InterfaceAddress;
    auto v4 = [](const char* name, const char* address) {
        return InterfaceAddress{name, true, true, false, AF_INET, address};
    };
    EXPECT_EQ(M80NetworkConfig::localIPFromInterfaces({}), "127.0.0.1");
    EXPECT_EQ(M80NetworkConfig::localIPFromInterfaces({v4("lo", "127.0.0.1"), v4("eth0", "10.0.0.2")}), "127.0.0.1");
    // en0 and enp3s0 both begin with en, and the later one replaces the earlier. The IPv6 entry of
    // enp3s0 comes last but is passed over. Names such as eth0 and wlan0 do not count, and with no
    // match the loopback address is returned.
    EXPECT_EQ(M80NetworkConfig::localIPFromInterfaces(
                  {v4("en0", "192.168.1.2"), v4("wlan0", "10.1.1.1"), v4("enp3s0", "192.168.2.9"),
                   InterfaceAddress{"enp3s0", true, true, false, AF_INET6, "fe80::1"}}),
              "192.168.2.9");
}

class M80NetworkConfigTest : public testing_support::PlatformTest {};

TEST_F(M80NetworkConfigTest, SharedConfigAndWifiName) {
    auto config = M80NetworkConfig::currentConfig();
    EXPECT_EQ(config, M80NetworkConfig::currentConfig());
    EXPECT_FALSE(config->localIP().empty());
    EXPECT_EQ(config->currentSSID(), std::nullopt);
    platform::Settings::shared().set("device_wifi_ssid", "Classroom");
    // config was obtained before the setting changed, so the name is read at the time of the call
    // and not kept from creation.
    EXPECT_EQ(config->currentSSID(), "Classroom");
}
