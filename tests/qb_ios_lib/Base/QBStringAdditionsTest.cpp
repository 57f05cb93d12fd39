/*
 * Checks text, number, digest and file helpers against fixed expectations, mostly by running a
 * table of inputs through one function and comparing results. A scoped trace in the table loops
 * names the failing row, so a new case needs just a new row. The string and image tests work on
 * literals, while the file tests write real bytes into the sandbox of their fixture and compare
 * digests with ones computed in memory. Text positions and lengths are UTF-16 units here, although
 * the literals are UTF-8, so byte counts do not fit the expected numbers.
 */
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBAdditions/QBDataAdditions.h"
#include "Base/QBAdditions/QBFileAdditions.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The expected counts fit a weight of one for a wide UTF-16 unit and one half for an ASCII
// character, with the sum rounded up. "中a" gives 1.5 and so 2, "a\tb c" gives 2.5 and so 3, and
// the emoji counts 2 because it takes two units.
TEST(QBStringAdditions, DisplayUnits) {
    struct Case {
        const char* text;
        int64_t count;
    };
    const Case cases[] = {
        {"", 0}, {"abc", 2}, {"中文", 2}, {"中a", 2}, {"a b", 2}, {"a\tb c", 3}, {"😀", 2}, {"é", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(countWord(c.text), c.count);
    }
}

// The prefix grows while its weight stays within the count, without rounding up. For "a中中" and 2,
// "a中" weighs 1.5 and another wide character would make 2.5, so the cut falls after two units.
// "a中b" weighs exactly 2 and is kept whole.
TEST(QBStringAdditions, PrefixByDisplayUnits) {
    struct Case {
        const char* text;
        size_t count;
        const char* prefix;
        // Length of the prefix in UTF-16 units, not bytes: "中文" is six bytes but two units.
        size_t units;
    };
    const Case cases[] = {
        {"中文abc", 2, "中文", 2},
        {"a中", 1, "a", 1},
        {"abc", 1, "ab", 2},
        {"abc", 5, "abc", 3},
        {"", 3, "", 0},
        {"中文", 0, "", 0},
        {"a中b", 2, "a中b", 3},
        {"a中中", 2, "a中", 2},
        // Two wide units per character outside the basic plane: a count of 1 cuts between them.
        {"😀x", 1, "\xEF\xBF\xBD", 1},
        {"😀x", 2, "😀", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.count));
        EXPECT_EQ(realIndexWithCount(c.text, c.count), c.units);
        EXPECT_EQ(substringWithCount(c.text, c.count), c.prefix);
    }
}

// Hours appear only past 3600 seconds, so exactly one hour still reads "60:00". The hour field is
// padded to two digits but may grow wider, as 360000 seconds shows.
TEST(QBStringAdditions, NumberTexts) {
    EXPECT_EQ(hourMinuteSecondStringWithStamp(59), "00:59");
    EXPECT_EQ(hourMinuteSecondStringWithStamp(3600), "60:00");
    EXPECT_EQ(hourMinuteSecondStringWithStamp(3601), "01:00:01");
    EXPECT_EQ(hourMinuteSecondStringWithStamp(360000), "100:00:00");

    EXPECT_EQ(stringWithDouble(9.996, 2), "10.00");
    EXPECT_EQ(stringWithDouble(1.5, 0), "2");
    EXPECT_EQ(stringWithDouble(-0.125, 1), "-0.1");

    // Zeros are taken from the end until the given number of decimals is left. Nonzero digits are
    // not cut ("12.34" with 1), short fractions are not padded ("1.5" with 3), the point goes with
    // its last decimal, and a text with two points stays as it is.
    struct StripCase {
        const char* text;
        unsigned decimals;
        const char* stripped;
    };
    const StripCase cases[] = {
        {"12.50", 1, "12.5"}, {"12.00", 1, "12.0"}, {"12.34", 1, "12.34"}, {"12", 1, "12"},
        {"1.000", 0, "1"},    {"1.5", 3, "1.5"},    {"1.2.0", 0, "1.2.0"}, {"1.500", 2, "1.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stripZeroizeWithMaxDecimals(c.text, c.decimals), c.stripped);
    }
    EXPECT_EQ(stripZeroize("12.50"), "12.5");
    EXPECT_EQ(stripZeroize("12.00"), "12");
    EXPECT_EQ(stripZeroize("100"), "100");
}

// The two checks demand that the whole text be a number, give or take blanks around it, while the
// value is read from the longest numeric start. "1,5" therefore fails both checks yet reads as
// 1.5, "1e" reads as 1 because the exponent has no digits, and "0x10" stops at the x and reads as
// 0.
TEST(QBStringAdditions, ReadingNumbers) {
    struct Case {
        const char* text;
        bool pureInt;
        bool pureFloat;
        double value;
    };
    const Case cases[] = {
        {"12", true, true, 12},     {" -7 ", true, true, -7},         {"+3", true, true, 3},
        {"1.5", false, true, 1.5},  {"1,5", false, false, 1.5},       {".5", false, true, 0.5},
        {"2e3", false, true, 2000}, {"12abc", false, false, 12},      {"abc", false, false, 0},
        {"", false, false, 0},      {"-", false, false, 0},           {"1e", false, false, 1},
        {"0x10", false, false, 0},  {"  3.25kg", false, false, 3.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isPureInt(c.text), c.pureInt);
        EXPECT_EQ(isPureFloat(c.text), c.pureFloat);
        EXPECT_EQ(doubleValueWithDecimalPoint(c.text), c.value);
    }
    EXPECT_TRUE(isAllBlank(""));
    EXPECT_TRUE(isAllBlank(" \t "));
    EXPECT_FALSE(isAllBlank(" a "));
    // A line break does not count as blank, unlike a space or a tab.
    EXPECT_FALSE(isAllBlank("\n"));
}

// Underscore and tilde are escaped although URL rules leave them unreserved, while letters outside
// ASCII pass unchanged. The emoji is no letter, so its four UTF-8 bytes are escaped one by one.
TEST(QBStringAdditions, PercentEncoding) {
    EXPECT_EQ(stringByAddingPercentEncoding("ab-1.9_~ /?&=中"), "ab-1.9%5F%7E%20%2F%3F%26%3D中");
    EXPECT_EQ(stringByAddingPercentEncoding("é😀"), "é%F0%9F%98%80");
    EXPECT_EQ(stringByAddingPercentEncoding(""), "");
}

// The range is the location and length being replaced. An empty replacement is a deletion and
// passes; two digits at once are refused, as input is taken one character at a time.
TEST(QBStringAdditions, DigitsOnlyFilter) {
    EXPECT_TRUE(onlyNumberWithDigitalText("12", {2, 0}, "3"));
    EXPECT_TRUE(onlyNumberWithDigitalText("12", {1, 1}, ""));
    EXPECT_FALSE(onlyNumberWithDigitalText("12", {2, 0}, "a"));
    EXPECT_FALSE(onlyNumberWithDigitalText("12", {2, 0}, "34"));
    EXPECT_FALSE(onlyNumberWithDigitalText("12", {2, 0}, "."));
}

TEST(QBStringAdditions, AmountFilter) {
    struct Case {
        const char* text;
        // Counted in UTF-16 units: in "中1.2" the end is 4, though the text has six bytes.
        size_t location;
        const char* replacement;
        bool allowed;
    };
    // With two decimals allowed, "12.3" takes another digit at its end and "12.34" does not.
    // Digits before the separator are free, so "1.25" accepts a 9 at 0 and at 1. A lone "0" must
    // be followed by a separator, a separator cannot come first or twice, and a comma counts as
    // one.
    const Case cases[] = {
        {"12.3", 4, "4", true},  {"12.34", 5, "5", false},  {"0", 1, "5", false},    {"0", 1, ".", true},
        {"", 0, ".", false},     {"", 0, "7", true},        {"1.2", 3, ".", false},  {"1.25", 0, "9", true},
        {"1.25", 1, "9", true},  {"1,2", 3, "5", true},     {"1,25", 4, "5", false}, {"1", 1, ",", true},
        {"1,2", 3, ",", false},  {"12", 2, "a", false},     {"12", 2, "34", false},  {"12.34", 5, "", true},
        {"中1.2", 4, "3", true}, {"中1.23", 5, "4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.location) + " " + c.replacement);
        EXPECT_EQ(allowDecimalPointWithDigitalText(c.text, {c.location, 0}, c.replacement, 2), c.allowed);
    }
    // With no decimals allowed, a digit after the point is refused, but one inserted before it at
    // location 1 still passes.
    EXPECT_FALSE(allowDecimalPointWithDigitalText("5.", {2, 0}, "1", 0));
    EXPECT_TRUE(allowDecimalPointWithDigitalText("5.", {1, 0}, "1", 0));
}

TEST(QBDataAdditions, DigestsAndImageTypes) {
    EXPECT_EQ(MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5("中"), "aed1dfbc31703955e64806b799b67645");

    struct Case {
        std::string bytes;
        std::optional<std::string> type;
    };
    // Types are told from the leading bytes. RIFF alone is not enough: bytes 8 to 11 must spell
    // WEBP, so the eleven-byte text ending in WEB gives no type.
    const Case cases[] = {
        {"\xFF\xD8", "image/jpeg"},
        {"\x89\x50", "image/png"},
        {"GIF8", "image/gif"},
        {"II*", "image/tiff"},
        {"MM", "image/tiff"},
        {"RIFF\x01\x02\x03\x04WEBP", "image/webp"},
        {"RIFF\x01\x02\x03\x04WEBX", std::nullopt},
        {"RIFF\x01\x02\x03\x04WEB", std::nullopt},
        {"", std::nullopt},
        {"BM", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(qb_contentTypeForImageData(c.bytes), c.type);
    }
}

class QBFileAdditionsTest : public testing_support::PlatformTest {
protected:
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        auto path = sandboxRoot() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // callers can read the file at once.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Multiplying by 7 alone would repeat after 256 bytes. The slow i / 251 term shifts later blocks,
// so byte 256 is 1 where byte 0 is 0, and a digest taken from a wrong offset shows up.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

TEST_F(QBFileAdditionsTest, SizesAndWholeFileDigests) {
    // The sizes sit on both sides of two borders: 4096 bytes is still small and 4097 is not, and
    // the digest must hold at one mebibyte and one byte beyond.
    for (size_t size : {size_t{0}, size_t{4096}, size_t{4097}, size_t{1048576}, size_t{1048577}}) {
        SCOPED_TRACE(size);
        std::string bytes = patterned(size);
        auto path = writeFile("f" + std::to_string(size), bytes);
        EXPECT_EQ(QBFileAdditions::fileSize(path), size);
        EXPECT_EQ(QBFileAdditions::isSmallFile(path), size <= 4096);
        EXPECT_EQ(QBFileAdditions::md5(path), MD5(bytes));
    }
    // A missing file has size 0 and therefore counts as small, so neither answer proves that a
    // file exists. The digests do tell the difference by returning no value.
    auto missing = sandboxRoot() / "missing";
    EXPECT_EQ(QBFileAdditions::fileSize(missing), 0u);
    EXPECT_TRUE(QBFileAdditions::isSmallFile(missing));
    EXPECT_EQ(QBFileAdditions::md5(missing), std::nullopt);
    EXPECT_EQ(QBFileAdditions::md5(""), std::nullopt);
    EXPECT_EQ(QBFileAdditions::sampleMd5(missing), std::nullopt);
}

// Slices of up to 1024 bytes start at 0, 1, 2 and 3 quarters of the size and are joined before
// hashing. For 100 bytes the quarter is 25 and the slices run to the end of the file, so they
// overlap and 250 bytes are hashed. For 10003 bytes the quarter rounds down to 2500 and 4096 bytes
// are hashed.
TEST_F(QBFileAdditionsTest, SampledDigestReadsFourSlices) {
    std::string small = patterned(100);
    EXPECT_EQ(QBFileAdditions::sampleMd5(writeFile("small", small)),
              MD5(small + small.substr(25) + small.substr(50) + small.substr(75)));

    std::string large = patterned(10003);
    const size_t q = 10003 / 4;
    EXPECT_EQ(
        QBFileAdditions::sampleMd5(writeFile("large", large)),
        MD5(large.substr(0, 1024) + large.substr(q, 1024) + large.substr(2 * q, 1024) + large.substr(3 * q, 1024)));
    // An empty file has the digest of no bytes, whereas a missing one has no digest.
    EXPECT_EQ(QBFileAdditions::sampleMd5(writeFile("empty", "")), MD5(""));
}

TEST_F(QBFileAdditionsTest, FoldersAreTheSandboxes) {
    EXPECT_EQ(QBFileAdditions::documentPath(), sandboxRoot() / "Documents");
    EXPECT_EQ(QBFileAdditions::libraryPath(), sandboxRoot() / "Library");
    EXPECT_EQ(QBFileAdditions::cachesPath(), sandboxRoot() / "Library" / "Caches");
    EXPECT_EQ(QBFileAdditions::tmpPath(), sandboxRoot() / "tmp");
}

} // namespace
