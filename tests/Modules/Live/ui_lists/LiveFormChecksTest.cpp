// The create and edit forms' checks and the price screen's reading of an amount, as tables.

#include "Modules/ShellTest.h"

#include "LiveUI/MVLiveTexts.h"
#include "LiveUI/MVTeacherCreateLiveSetPriceViewController.h"
#include "LiveUI/MVTeacherCreateLiveViewController.h"
#include "LiveUI/MVTeacherEditLiveViewController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using Create = MVTeacherCreateLiveViewController;

// The count is of pieces, not bytes: 80 times "学" is 80 characters but 240 bytes in UTF-8. Zero or
// less gives an empty string.
std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// A form that passes every check.
Create::Fields validFields() {
    // Each table row starts from this form and breaks it, so it has to pass as it stands. The
    // brief sits exactly on its minimum of 80 Chinese characters.
    Create::Fields fields;
    fields.title = "Phonics for beginners";
    fields.hasStartTime = true;
    fields.durationMin = 60;
    fields.hasPrice = true;
    fields.brief = repeat("学", 80);
    fields.hasCover = true;
    return fields;
}

class LiveFormChecksTest : public ShellTest {};

} // namespace

TEST_F(LiveFormChecksTest, CreateFormReportsOnlyTheFirstFailingCheckInItsOrder) {
    struct Case {
        const char* name;
        std::function<void(Create::Fields&)> change;
        // The message expected, or nullopt when the form must pass.
        std::optional<std::string> message;
    };
    // The rows pin both limits. In the brief a letter or blank counts half and the half rounds up:
    // 158 letters make 79 and fail, 159 make 80 and pass. In the title a Chinese character counts
    // as two letters: 15 make 30 and pass, one more letter makes 31 and fails.
    const std::vector<Case> cases = {
        {"valid", [](Create::Fields&) {}, std::nullopt},
        {"everything empty", [](Create::Fields& f) { f = Create::Fields{}; }, "请添加标题"},
        {"blank title", [](Create::Fields& f) { f.title = " \t\n\u3000 "; }, "请添加标题"},
        {"no start",
         [](Create::Fields& f) {
             // The cover is missing too, so the message shows that the start is checked before it.
             f.hasStartTime = false;
             f.hasCover = false;
         },
         "请选择开始时间"},
        {"no duration", [](Create::Fields& f) { f.durationMin = 0; }, "请选择直播时长"},
        {"price row never visited",
         [](Create::Fields& f) {
             // The brief is also too short here; the price has to speak first.
             f.hasPrice = false;
             f.brief = "short";
         },
         "请填写直播金额"},
        {"brief of 79 Chinese", [](Create::Fields& f) { f.brief = repeat("学", 79); }, "简介不能少于80字或160字母"},
        {"brief of 158 letters", [](Create::Fields& f) { f.brief = repeat("a", 158); }, "简介不能少于80字或160字母"},
        {"brief of 159 letters", [](Create::Fields& f) { f.brief = repeat("a", 159); }, std::nullopt},
        {"blanks in the brief count half", [](Create::Fields& f) { f.brief = repeat("学", 79) + " "; }, std::nullopt},
        {"no cover",
         [](Create::Fields& f) {
             // A title of 40 letters is over its limit as well, yet the cover is reported: an
             // empty title is the first check and a long one the last.
             f.hasCover = false;
             f.title = repeat("a", 40);
         },
         "请添加封面"},
        {"30 letters", [](Create::Fields& f) { f.title = repeat("a", 30); }, std::nullopt},
        {"31 letters", [](Create::Fields& f) { f.title = repeat("a", 31); }, "标题最多30个字符"},
        {"15 Chinese", [](Create::Fields& f) { f.title = repeat("课", 15); }, std::nullopt},
        {"16 Chinese", [](Create::Fields& f) { f.title = repeat("课", 16); }, "标题最多30个字符"},
        {"15 Chinese and a letter", [](Create::Fields& f) { f.title = repeat("课", 15) + "a"; }, "标题最多30个字符"},
        {"blanks around 30 letters are trimmed", [](Create::Fields& f) { f.title = "  " + repeat("a", 30) + "\n"; },
         std::nullopt},
        {"start in the past is the service's matter", [](Create::Fields&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh form for each row, so one row's change can't leak into the next.
        auto fields = validFields();
        c.change(fields);
        EXPECT_EQ(Create::firstFailure(fields), c.message) << c.name;
    }
}

TEST_F(LiveFormChecksTest, EditFormChecksTitleThenBriefWithoutALengthLimitAndSeesChangesAsTyped) {
    // Both inputs are bad, and the title's message wins.
    EXPECT_EQ(MVTeacherEditLiveViewController::firstFailure(" ", "x"), "请添加标题");
    EXPECT_EQ(MVTeacherEditLiveViewController::firstFailure("t", repeat("学", 79)), "简介不能少于80字或160字母");
    // A title of 60 letters passes here, though the create form stops at 30.
    EXPECT_EQ(MVTeacherEditLiveViewController::firstFailure(repeat("a", 60), repeat("学", 80)), std::nullopt);

    auto live = MVLiveModel::create();
    live->title = "Title";
    live->brief = "Brief";
    // The title is compared trimmed, while a blank added to the brief in the next check is a
    // change. The flag alone also makes one.
    EXPECT_TRUE(MVTeacherEditLiveViewController::isUnchanged(*live, "Title ", "Brief", false));
    EXPECT_FALSE(MVTeacherEditLiveViewController::isUnchanged(*live, "Title", "Brief ", false));
    EXPECT_FALSE(MVTeacherEditLiveViewController::isUnchanged(*live, "Title", "Brief", true));
    EXPECT_FALSE(MVTeacherEditLiveViewController::isUnchanged(*live, "Other", "Brief", false));
}

TEST_F(LiveFormChecksTest, PriceTextIsReadAsWholeCentsInSixtyFourBits) {
    using Price = MVTeacherCreateLiveSetPriceViewController;
    // A comma reads as the decimal point and a missing side as zero, so "." is 0 cents. The
    // largest amount accepted is INT64_MAX cents; one cent more gives nullopt, as do a sign, an
    // exponent or a second point.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"0", 0},
        {"0.29", 29},
        {"19.99", 1999},
        {"0.3", 30},
        {"1,5", 150},
        {"2.", 200},
        {".", 0},
        {".5", 50},
        {"2.345", 235}, // a third decimal typed between two others rounds to the nearest cent
        {"2.344", 234},
        {"92233720368547758.07", INT64_MAX},
        {"92233720368547758.08", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& [text, cents] : cases)
        EXPECT_EQ(Price::centsFromPriceText(text), cents) << text;
}

TEST_F(LiveFormChecksTest, TrimmingRemovesBlanksAndLineBreaksOfEveryKindOnlyAtTheEnds) {
    // Besides ASCII blanks, the ends hold an ideographic, a no-break and an em space; the blank
    // between the letters stays.
    EXPECT_EQ(live_ui::trimmedText(" \t\r\n a b \u3000\u00a0\u2003"), "a b");
    EXPECT_EQ(live_ui::trimmedText("\u3000"), "");
    EXPECT_EQ(live_ui::trimmedText("课 程"), "课 程");
    // Bytes that are not UTF-8 stay as they are.
    EXPECT_EQ(live_ui::trimmedText(" \xe3\x80 "), "\xe3\x80");
}
