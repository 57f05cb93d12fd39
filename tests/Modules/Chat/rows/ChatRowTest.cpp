// Chat rows: the kind table, row classes and reuse identifiers, bubble colours, bubble sizes and row heights,
// the row's look (name line, flags, send state, stroke), its menu and tap routing, and the voice play button.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Chat/MVChatMessage.h"
#include "ChatRows/MVChatCellHelper.h"
#include "ChatRows/MVChatCellModel.h"
#include "ChatRows/MVChatContentView.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVVoiceButton.h"

#include "platform/media/FakeMediaEngine.h"

#include "ui/Font.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Fixture for the rules behind a chat row. Most tests build a message, let a model take what it
// needs from it, and then ask static functions about class, colour, size or routing, so no table
// or window is involved. The voice button tests at the end are the ones that create views.
class ChatRowTest : public ShellTest {
protected:
    // The base SetUp comes first because the next line writes to account, a member of the base
    // class. Screen::main() is one shared object and several tests change its size or idiom, so
    // both are put back here before a test starts.
    void SetUp() override {
        ShellTest::SetUp();
        // The sent side is recognised by the signed-in user's id: message() gives sent messages
        // kMe as senderId, so this value must match or they would count as received.
        account->midValue = kMe;
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
    }

    // Builds a message with just enough set to decide its kind and side. The other fields keep the
    // defaults of create(); a test that needs localType, peerUser or sendStatus sets them before
    // it asks for a model.
    static std::shared_ptr<MVChatMessage> message(int64_t type, std::optional<std::string> content, bool sent,
                                                  int64_t chatType = MVChatTypeSingle) {
        auto m = MVChatMessage::create();
        m->chatType = chatType;
        m->messageType = type;
        m->content = std::move(content);
        if (chatType == MVChatTypeGroup) {
            m->peerId = sent ? 0 : kPeer;
            m->senderId = sent ? kMe : kPeer;
        } else {
            m->peerId = kPeer;
            m->senderId = sent ? kMe : kPeer;
        }
        return m;
    }

    // A model filled as a host fills it before asking for a height or a row.
    static std::shared_ptr<MVChatCellModel> model(const std::shared_ptr<MVChatMessage>& m,
                                                  int64_t cellType = MVChatCellTypeChat, bool showName = false,
                                                  std::shared_ptr<MVUserModel> sender = nullptr) {
        // The model's class is chosen from the message here, before anything is copied into it.
        // Fields that steer the choice, such as localType, must therefore be set on the message
        // before model() is called.
        auto cellModel = MVChatCellHelper::cellModelWithMessage(*m);
        // A test that passes no sender gets a blank user, so setWithMessage receives an object and
        // not null. The last argument is the group owner mark, which stays off for this fixture.
        cellModel->setWithMessage(m, sender ? sender : MVUserModel::create(), cellType, showName, false);
        return cellModel;
    }
};

// Checks two lookups in a chain: message to model class, then model to bubble class. The model is
// not filled in between, and the content "x" is not JSON, so the choice must rest on the type and
// localType alone.
TEST_F(ChatRowTest, KindTablePicksTheRowModelAndItsBubbleClass) {
    struct Case {
        int64_t type;
        int64_t localType;
        const char* modelClass;
        const char* bubbleClass;
    };
    // localType can override the type in both directions: type 1 with localType 1 becomes a tip,
    // and type 102, normally a tip, becomes a text row with localType 2. Types without a row of
    // their own, such as 999, end up as text. Tips map to the text bubble class here although
    // their row has its own identifier, MVChatTipCell.
    const std::vector<Case> cases = {
        {1, 0, "MVChatTextCellModel", "MVChatTextContentView"},
        {101, 0, "MVChatTextCellModel", "MVChatTextContentView"},
        {1, 1, "MVChatTipCellModel", "MVChatTextContentView"},
        {102, 0, "MVChatTipCellModel", "MVChatTextContentView"},
        {102, 2, "MVChatTextCellModel", "MVChatTextContentView"},
        {2, 0, "MVChatImageCellModel", "MVChatImageContentView"},
        {3, 0, "MVChatVoiceCellModel", "MVChatVoiceContentView"},
        {4, 0, "MVChatCardCellModel", "MVChatCardContentView"},
        {20, 0, "MVChatCardCellModel", "MVChatCardContentView"},
        {5, 0, "MVChatCheckInCellModel", "MVChatCheckInContentView"},
        {9, 0, "MVChatTransferCellModel", "MVChatTransferContentView"},
        {16, 0, "MVChatLinkCellModel", "MVChatLinkContentView"},
        {21, 0, "MVChatLinkCellModel", "MVChatLinkContentView"},
        {23, 0, "MVChatLinkCellModel", "MVChatLinkContentView"},
        {17, 0, "MVChatCheckInShareCellModel", "MVChatCheckInShareContentView"},
        {103, 0, "MVChatTextCellModel", "MVChatTextContentView"},
        {10003, 0, "MVChatTextCellModel", "MVChatTextContentView"},
        {999, 0, "MVChatTextCellModel", "MVChatTextContentView"},
    };
    for (const auto& c : cases) {
        // A failure is labelled with the type alone. Types 1 and 102 appear twice, so the expected
        // class name in the failure tells which localType was tried.
        SCOPED_TRACE(c.type);
        auto m = message(c.type, "x", false);
        m->localType = c.localType;
        auto cellModel = MVChatCellHelper::cellModelWithMessage(*m);
        EXPECT_STREQ(cellModel->className(), c.modelClass);
        EXPECT_EQ(MVChatContentViewHelper::contentViewClassName(
                      MVChatContentViewHelper::contentViewClassWithCellModel(*cellModel)),
                  c.bubbleClass);
    }
}

// Each message carries a translation, the flag to show it and a translation in progress, so the
// test proves that the model drops all three and also ignores the content "raw" in favour of
// unsup.
TEST_F(ChatRowTest, UnsupportedMessagesShowTheirUnsupTextWithoutTranslation) {
    for (int64_t type : {103, 102, 999}) {
        auto m = message(type, "raw", false);
        // Type 102 needs localType 2 to get a text model. With 0 it would get a tip model, and the
        // cast below would give null.
        m->localType = type == 102 ? 2 : 0;
        m->unsup = "please upgrade";
        m->translatedText = "译文";
        m->isShowTranslatedText = true;
        m->isTranslating = true;
        auto cellModel = model(m, MVChatCellTypeCall);
        auto* text = dynamic_cast<MVChatTextCellModel*>(cellModel.get());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->originalText, "please upgrade");
        EXPECT_FALSE(text->translatedText);
        EXPECT_FALSE(text->isShowTranslatedText);
        EXPECT_FALSE(text->bottomTitle);
        // The text is dark here although an ordinary received text in the call style is white (see
        // TextColoursAndTheTranslatingLine). The bubble keeps the usual dark translucent colour of
        // a received call message.
        EXPECT_EQ(text->textColor, ui::Color::fromHex(0x222222));
        EXPECT_EQ(text->contentViewColor, ui::Color::fromHex(0x000000, 0.4));
    }
}

// Ties the list of registered identifiers to the identifiers rows ask for. The two must change
// together: a new bubble class needs an entry for the left side and one for the right.
TEST_F(ChatRowTest, RowClassesAndTheSeventeenRegistrations) {
    const auto ids = MVChatCellHelper::registeredReuseIdentifiers();
    // Seventeen is one tip row plus eight bubble classes on two sides: 1 + 8 * 2. The loop at the
    // end of this test reaches all sixteen sided identifiers.
    EXPECT_EQ(ids.size(), 17u);
    // A set drops duplicates, so equal sizes mean that no identifier is listed twice. The count
    // above alone would not notice one entry repeated in place of another.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(ids.front(), "MVChatTipCell");

    auto tip = model(MVChatMessage::initLocalTimeTipMessageWithCreatedTime(1700000000));
    EXPECT_EQ(MVChatCellHelper::cellReuseIdentifierWithCellModel(*tip), "MVChatTipCell");
    // A sided identifier is the row class, an underscore and the bubble class. The scrolling test
    // in the view tests splits it at that underscore, so the shape matters.
    EXPECT_EQ(MVChatCellHelper::cellReuseIdentifierWithCellModel(*model(message(1, "hi", true))),
              "MVChatRightCell_MVChatTextContentView");
    EXPECT_EQ(MVChatCellHelper::cellReuseIdentifierWithCellModel(*model(message(2, "{}", false))),
              "MVChatLeftCell_MVChatImageContentView");
    EXPECT_EQ(MVChatCellHelper::cellReuseIdentifierWithCellModel(*model(message(3, "{}", true))),
              "MVChatRightCell_MVChatVoiceContentView");
    // Every identifier a row is dequeued with was registered.
    for (int64_t type : {1, 2, 3, 4, 5, 9, 16, 17, 101, 103}) {
        // The types in the outer loop cover the eight bubble classes; 101 and 103 share the text
        // bubble with 1. Running both sides gives the sixteen left and right identifiers.
        for (bool sent : {false, true}) {
            auto id = MVChatCellHelper::cellReuseIdentifierWithCellModel(*model(message(type, "{}", sent)));
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
        }
    }
}

// The colour is settled when the model is filled, from three inputs: kind, style and side. Each
// case goes through model() and reads the result without building a view.
TEST_F(ChatRowTest, BubbleColoursByStyleSideAndKind) {
    struct Case {
        int64_t type;
        int64_t cellType;
        bool sent;
        ui::Color colour;
    };
    const auto white = ui::Color::whiteColor();
    // Text, image and voice share one rule: green or white by side in the chat, translucent white
    // or black by side in a call. The card kinds 8, 9 and 16 are plain white in the cases given,
    // whatever the style or side, so a sent transfer is not green.
    const std::vector<Case> cases = {
        {1, MVChatCellTypeChat, true, ui::Color::fromHex(0xBBEE77)},
        {1, MVChatCellTypeChat, false, white},
        {1, MVChatCellTypeCall, true, ui::Color::fromHex(0xFFFFFF, 0.6)},
        {1, MVChatCellTypeCall, false, ui::Color::fromHex(0x000000, 0.4)},
        {2, MVChatCellTypeChat, true, ui::Color::fromHex(0xBBEE77)},
        {3, MVChatCellTypeCall, false, ui::Color::fromHex(0x000000, 0.4)},
        {9, MVChatCellTypeCall, true, white},
        {9, MVChatCellTypeChat, true, white},
        {8, MVChatCellTypeChat, true, white},
        {16, MVChatCellTypeCall, false, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.cellType << " " << c.sent);
        EXPECT_EQ(model(message(c.type, "{}", c.sent), c.cellType)->contentViewColor, c.colour);
    }
}

TEST_F(ChatRowTest, TextColoursAndTheTranslatingLine) {
    auto colour = [&](int64_t type, int64_t cellType, bool sent) {
        // The cast is to a reference, so a model that is not a text model throws and fails the
        // test. The colour is returned by value, which matters because the temporary model is
        // released when this statement ends.
        return dynamic_cast<MVChatTextCellModel&>(*model(message(type, "hi", sent), cellType)).textColor;
    };
    // The text colour follows how light the bubble is. A sent call bubble is translucent white and
    // takes dark text; a received one is translucent black and takes white text. Type 101 is red
    // in both styles.
    EXPECT_EQ(colour(1, MVChatCellTypeChat, false), ui::Color::fromHex(0x222222));
    EXPECT_EQ(colour(1, MVChatCellTypeCall, true), ui::Color::fromHex(0x222222));
    EXPECT_EQ(colour(1, MVChatCellTypeCall, false), ui::Color::fromHex(0xFFFFFF));
    EXPECT_EQ(colour(101, MVChatCellTypeChat, true), ui::Color::fromHex(0xF44F44));
    EXPECT_EQ(colour(101, MVChatCellTypeCall, false), ui::Color::fromHex(0xF44F44));

    auto m = message(1, "hi", false);
    m->isTranslating = true;
    auto cellModel = model(m);
    EXPECT_EQ(cellModel->bottomTitle, "翻译中...");
    // The height is kept in a variable now because the same model is refilled below and then
    // measured again without the line.
    const double translating = MVChatCellHelper::cellHeightWithCellModel(*cellModel);
    m->isTranslating = false;
    // Changing the message does not change the model. It has to be filled again before its
    // bottomTitle and height follow the new isTranslating value.
    cellModel->setWithMessage(m, cellModel->sender(), MVChatCellTypeChat, false, false);
    EXPECT_FALSE(cellModel->bottomTitle);
    // The line under the bubble adds exactly 31. This holds only while neither height is lifted to
    // the phone minimum of 50; if the shorter one were, the difference would come out smaller.
    EXPECT_EQ(translating - MVChatCellHelper::cellHeightWithCellModel(*cellModel), 31);
}

// Covers the limit that the size rules receive as their maximum width. It depends on the screen's
// width and idiom as well as the style, and the function takes only the style as an argument.
TEST_F(ChatRowTest, MaximumBubbleWidthByDeviceAndStyle) {
    struct Case {
        double width;
        ui::UserInterfaceIdiom idiom;
        int64_t cellType;
        double expected;
    };
    // The limit does not grow evenly with the screen: 39 more points of width, from 375 to 414,
    // add 3. An unknown idiom is treated like a phone. The iPad value is (768 - 110) * 2 / 3,
    // about 438.67, which is not whole and is why the comparison below is one for doubles.
    const std::vector<Case> cases = {
        {375, ui::UserInterfaceIdiom::Phone, MVChatCellTypeChat, 275},
        {414, ui::UserInterfaceIdiom::Phone, MVChatCellTypeChat, 278},
        {375, ui::UserInterfaceIdiom::Phone, MVChatCellTypeCall, 315},
        {375, ui::UserInterfaceIdiom::Unknown, MVChatCellTypeChat, 275},
        {768, ui::UserInterfaceIdiom::Pad, MVChatCellTypeChat, (768.0 - 50 - 50 - 10) * 2 / 3},
    };
    for (const auto& c : cases) {
        // The function reads the shared screen at the moment it is called, so size and idiom must
        // both be in place first. SetUp of the next test restores them.
        ui::Screen::main().setSize({c.width, 800});
        ui::Screen::main().setIdiom(c.idiom);
        EXPECT_DOUBLE_EQ(MVChatBaseCell::maxContentViewWidthWithCellType(c.cellType), c.expected) << c.width;
    }
}

TEST_F(ChatRowTest, ImageBubbleSizes) {
    struct Case {
        ui::Size thumb;
        bool pad;
        ui::Size expected;
    };
    // On a phone the longer side is brought down to 120: 300x200 is scaled by 0.4 to 120x80. A
    // shorter side that would fall under 48 is lifted to it: 77x200 scales to 46.2x120 and becomes
    // 48x120. On an iPad the limit is 180, so 300x200 becomes 180x120. Sizes within the limit stay
    // as they are, as 60x60 does, while a side that is tiny, zero or negative gives the 40x40
    // square.
    const std::vector<Case> cases = {
        {{10, 300}, false, {40, 40}},     {{60, 60}, false, {60, 60}},    {{100, 1000}, false, {48, 120}},
        {{1000, 100}, false, {120, 48}},  {{300, 200}, false, {120, 80}}, {{200, 300}, false, {80, 120}},
        {{300, 200}, true, {180, 120}},   {{0, 0}, false, {40, 40}},      {{-5, 400}, false, {40, 40}},
        {{1000, 999}, false, {120, 120}}, {{90, 200}, false, {54, 120}},  {{77, 200}, false, {48, 120}},
    };
    for (const auto& c : cases) {
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        auto size = MVChatImageContentView::icImageSizeWithImageSize(c.thumb);
        // The sizes are compared exactly, so the result must be whole: 1000x999 scales to
        // 120x119.88 and has to come out as 120x120.
        EXPECT_EQ(size.width, c.expected.width) << c.thumb.width << "x" << c.thumb.height;
        EXPECT_EQ(size.height, c.expected.height) << c.thumb.width << "x" << c.thumb.height;
    }
    // Through the row: the thumbnail of the message's image decides, whatever the maximum width.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
    auto image = model(message(2, json{{"tiny", {{"w", 300}, {"h", 200}, {"url", "t.jpg"}}}}.dump(), true));
    auto size = MVChatBaseCell::chatContentViewSizeWithCellModel(*image);
    EXPECT_EQ(size.width, 120);
    EXPECT_EQ(size.height, 80);
    // The row adds 13 points of margin to the 80 of the bubble. The sum of 93 is above the phone
    // minimum of 50, so nothing lifts it.
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*image), 80 + 13);
}

TEST_F(ChatRowTest, VoiceBubbleWidthFollowsTheClipLength) {
    struct Case {
        json duration;
        double width;
    };
    // The width runs from 70 at zero seconds to the maximum at sixty: 70 + (275 - 70) * 30 / 60 is
    // 172.5, which becomes 173. Longer clips stay at 275, and a negative or non-numeric duration
    // counts as zero.
    const std::vector<Case> cases = {{0, 70}, {30, 173}, {60, 275}, {600, 275}, {-30, 70}, {"bad", 70}};
    for (const auto& c : cases) {
        auto voice = model(message(3, json{{"duration", c.duration}, {"url", "v.aac"}}.dump(), false));
        auto size = MVChatContentViewHelper::contentViewSizeWithCellModel(*voice, 275);
        EXPECT_EQ(size.width, c.width) << c.duration;
        EXPECT_EQ(size.height, 35);
    }
}

// Rebuilds the bubble's size from the text measurements, so the padding numbers here must match
// the label gaps checked in TextBubbleGapsTranslationAndNotesMark. One message and one model are
// reused, with a refill after each change.
TEST_F(ChatRowTest, TextBubbleGrowsWithTranslationAndNotesMark) {
    const auto font = ui::Font::systemFontOfSize(15);
    const std::string shortText = "hi";
    const std::string longText = "a much longer translation of the greeting";
    auto m = message(1, shortText, true);
    // The translation is present but not yet switched on, so the first size must come from the
    // short text alone.
    m->translatedText = longText;
    auto cellModel = model(m);
    auto plain = MVChatContentViewHelper::contentViewSizeWithCellModel(*cellModel, 275);
    // The text may use 243 points: the maximum of 275 less 32 of side padding. The bubble then
    // adds the same 32 to the measured width, and 20 to the height.
    auto o = UILabelQBAdditions::calculateSizeWithText(shortText, font, 243);
    EXPECT_EQ(plain.width, std::ceil(o.width + 32));
    EXPECT_EQ(plain.height, std::ceil(o.height + 20));

    m->isShowTranslatedText = true;
    cellModel->setWithMessage(m, cellModel->sender(), MVChatCellTypeChat, false, false);
    auto shown = MVChatContentViewHelper::contentViewSizeWithCellModel(*cellModel, 275);
    auto t = UILabelQBAdditions::calculateSizeWithText(longText, font, 243);
    EXPECT_EQ(shown.width, std::ceil(t.width + 32));
    // The height counts 20 twice: once as the padding of the plain bubble and once for the space
    // that separates the two texts. The width takes the wider text, here the translation.
    EXPECT_EQ(shown.height, std::ceil(o.height + 20 + 20 + t.height));
    EXPECT_LE(shown.width, 275);

    // A narrower translation keeps the text's width.
    m->content = longText;
    m->translatedText = shortText;
    cellModel->setWithMessage(m, cellModel->sender(), MVChatCellTypeChat, false, false);
    // The texts have swapped places, so t, measured from the long text, now describes the
    // original. The bubble must not shrink to the width of the translation.
    EXPECT_EQ(MVChatContentViewHelper::contentViewSizeWithCellModel(*cellModel, 275).width, std::ceil(t.width + 32));

    m->isShowTranslatedText = false;
    m->content = shortText;
    m->setIsAppendNote(true);
    cellModel->setWithMessage(m, cellModel->sender(), MVChatCellTypeChat, false, false);
    // The notes mark takes 11 points from the text and gives them to the bubble: the text wraps at
    // 275 - 32 - 11 = 232, and 11 is added after measuring. Wrapping at 243 here could push a full
    // line past the maximum.
    EXPECT_EQ(MVChatContentViewHelper::contentViewSizeWithCellModel(*cellModel, 275).width,
              std::ceil(UILabelQBAdditions::calculateSizeWithText(shortText, font, 232).width + 32 + 11));
}

// Feeds the measuring code broken UTF-8, one unbroken run of 200000 letters, thousands of line
// breaks and no text at all. Exact sizes do not matter here, just that the bounds hold.
TEST_F(ChatRowTest, HostileTextStaysWithinTheBubble) {
    for (const std::string& content : {std::string("\xff\xfe bad bytes \xc3"), std::string(200000, 'w'),
                                       std::string("line\n", 3) + std::string(5000, '\n'), std::string()}) {
        auto m = message(1, content, false);
        // Two bytes of a three-byte UTF-8 character, so the translation is cut off in the middle
        // of a character.
        m->translatedText = std::string("\xe4\xbd", 2);
        m->isShowTranslatedText = true;
        auto size = MVChatContentViewHelper::contentViewSizeWithCellModel(*model(m), 275);
        EXPECT_LE(size.width, 275);
        // Both paddings are counted because the translation is shown, so the height is at least 20
        // + 20 even when both texts measure nothing.
        EXPECT_GE(size.height, 40);
        // An infinite height would pass the lower bound above, so it needs a check of its own.
        EXPECT_TRUE(std::isfinite(size.height));
    }
}

TEST_F(ChatRowTest, InvitationAndTeacherCards) {
    auto group = json{{"name", "English Club"}, {"avatar", "g.jpg"}};
    auto received = message(4, group.dump(), false);
    received->peerUser = MVUserModel::create();
    received->peerUser->name = "Ann";
    auto inviteModel = model(received);
    // This is a reference into the model, so the shared pointer must stay in a named variable for
    // as long as the reference is read.
    auto& invite = dynamic_cast<MVChatCardCellModel&>(*inviteModel);
    EXPECT_EQ(invite.title, "邀请你加入群");
    EXPECT_EQ(invite.imageUrl, "g.jpg");
    EXPECT_EQ(invite.brief, "Ann邀请你加入\"English Club\",点击加入");

    // Has to be set before the model is filled, because the sentence is put together during the
    // fill.
    account->nameValue = "Me";
    auto mineModel = model(message(7, group.dump(), true));
    auto& mine = dynamic_cast<MVChatCardCellModel&>(*mineModel);
    EXPECT_EQ(mine.brief, "Me邀请你加入\"English Club\",点击加入");

    // A name that looks like a placeholder is shown as it is, never filled.
    received->peerUser->name = "%@%@";
    EXPECT_EQ(dynamic_cast<MVChatCardCellModel&>(*model(received)).brief, "%@%@邀请你加入\"English Club\",点击加入");
}

TEST_F(ChatRowTest, TransferCardShowsTheSendersPictureWhenTheTransferCarriesNone) {
    auto sender = MVUserModel::create();
    sender->avatarThumbUrl = "https://demo.test/files/teacher_3001.png";
    struct Case {
        std::string content;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {json{{"amount", "10"}, {"avatar", "https://demo.test/own.png"}}.dump(), "https://demo.test/own.png"},
        {json{{"amount", "10"}}.dump(), sender->avatarThumbUrl},
        {json{{"amount", "10"}, {"avatar", ""}}.dump(), sender->avatarThumbUrl},
        {"not json \xff", sender->avatarThumbUrl},
    };
    for (const auto& c : cases)
        for (bool sent : {false, true}) {
            auto row = model(message(9, c.content, sent), MVChatCellTypeChat, false, sender);
            EXPECT_EQ(dynamic_cast<MVChatTransferCellModel&>(*row).imageUrl, c.expected) << c.content;
        }
    // Nobody's picture known: nothing to show, and no crash.
    auto bare = model(message(9, "{}", false));
    const auto& none = dynamic_cast<MVChatTransferCellModel&>(*bare).imageUrl;
    EXPECT_TRUE(!none || none->empty());
}

// Most cards ignore their content when it comes to size and take the width they are offered. The
// link card is the one here whose height varies with its title, between 154 and 190.
TEST_F(ChatRowTest, CardBubblesTakeTheFullWidthAndFixedHeights) {
    auto link = model(message(16, json{{"title", "T"}}.dump(), false));
    auto linkSize = MVChatContentViewHelper::contentViewSizeWithCellModel(*link, 275);
    EXPECT_EQ(linkSize.width, 275);
    EXPECT_LE(linkSize.height, 190);
    EXPECT_GE(linkSize.height, 124 + 30);
    // A long title is capped at two lines' worth.
    std::string longTitle(2000, 'x');
    auto longLink = model(message(16, json{{"title", longTitle}}.dump(), false));
    EXPECT_EQ(MVChatContentViewHelper::contentViewSizeWithCellModel(*longLink, 275).height, 190);

    auto transfer = model(message(9, json{{"amount", "10"}}.dump(), true));
    EXPECT_EQ(MVChatContentViewHelper::contentViewSizeWithCellModel(*transfer, 275).width, 275);
    EXPECT_EQ(MVChatContentViewHelper::contentViewSizeWithCellModel(*transfer, 275).height, 90);
    auto& transferModel = dynamic_cast<MVChatTransferCellModel&>(*transfer);
    EXPECT_EQ(transferModel.comment, "转账给对方");
    EXPECT_EQ(transferModel.footText, "禾鸥转账");
    EXPECT_EQ(dynamic_cast<MVChatTransferCellModel&>(*model(message(9, "{}", false))).comment, "转账给你");

    auto share = model(message(17, "{}", false));
    // The offered width of 100 is smaller than the result, which shows that the check-in share has
    // a fixed size of 248x135 and does not shrink to the limit.
    auto shareSize = MVChatContentViewHelper::contentViewSizeWithCellModel(*share, 100);
    EXPECT_EQ(shareSize.width, 248);
    EXPECT_EQ(shareSize.height, 135);

    auto card = model(message(8, "{}", false));
    EXPECT_EQ(MVChatContentViewHelper::contentViewSizeWithCellModel(*card, 275).width, 275);
    // The day count is a JSON number and the minutes a string; both must reach the text unchanged.
    // The two sentences are built from these fields only when the message brings no description of
    // its own, as the titled case below shows.
    auto checkIn = model(message(5, json{{"cn", 3}, {"callee", "Amy"}, {"mins", "20"}}.dump(), false));
    auto& checkInModel = dynamic_cast<MVChatCheckInCellModel&>(*checkIn);
    EXPECT_EQ(checkInModel.title, "连续打卡3天");
    EXPECT_EQ(checkInModel.brief, "我和Amy老师练了20分钟，感觉太棒了！");
    auto titled = model(message(5, json{{"title", "T"}, {"description", "D"}}.dump(), false));
    EXPECT_EQ(dynamic_cast<MVChatCheckInCellModel&>(*titled).brief, "D");
    // Unreadable content gives the streak text with blanks, never a crash.
    auto broken = model(message(5, "not json", false));
    EXPECT_EQ(dynamic_cast<MVChatCheckInCellModel&>(*broken).title, "连续打卡天");
}

// The row is the bubble plus 13, plus 22 for the name line and 31 for the bottom line when they
// show, and then a minimum that depends on the device. Other tests rely on the same 13 and 31.
TEST_F(ChatRowTest, RowHeightAddsNameLineAndBottomLineWithAMinimum) {
    auto voice = model(message(3, json{{"duration", 3}}.dump(), false));
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*voice), 50); // 35 + 13, raised to the minimum
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    // The model was not filled again, so the minimum must be looked up at the time of measuring
    // and not stored in the model.
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*voice), 60);
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);

    auto received = message(9, "{}", false, MVChatTypeGroup);
    auto named = model(received, MVChatCellTypeChat, true);
    EXPECT_TRUE(MVChatBaseCell::showsNameLine(*named));
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*named), 90 + 22 + 13);
    // Set straight on the model, which shows that the height goes by the model's bottomTitle and
    // not by the message behind it: 125 grows to 156.
    named->bottomTitle = "翻译中...";
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*named), 90 + 22 + 31 + 13);

    // My own messages never show the name line, even where the host asks for names.
    auto mine = model(message(9, "{}", true, MVChatTypeGroup), MVChatCellTypeChat, true);
    EXPECT_FALSE(MVChatBaseCell::showsNameLine(*mine));
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*mine), 90 + 13);

    const std::string oneLine = "12:30";
    // A tip row follows its own rule: the text measured at size 13 and a width of 273, plus 16. No
    // margin of 13 and no 50 point minimum enter the sum.
    EXPECT_EQ(MVChatCellHelper::cellHeightWithCellModel(*model(message(102, oneLine, false))),
              std::ceil(UILabelQBAdditions::calculateHeightWithText(oneLine, ui::Font::systemFontOfSize(13), 273)) +
                  16);
}

TEST_F(ChatRowTest, RowFillFlagsAndSendState) {
    auto teacher = MVUserModel::create();
    teacher->identityType = 2;
    auto student = MVUserModel::create();
    student->identityType = 1;
    auto vipMessage = message(1, "hi", false, MVChatTypeGroup);
    vipMessage->isVip = true;
    // The teacher flag wins over the VIP mark, since this message has both. The last argument
    // picks the language: true gives the plain image name and false the one ending in _en. A
    // student without the mark gets no flag at all.
    EXPECT_EQ(MVChatBaseCell::statusFlagImageName(*model(vipMessage, 0, true, teacher), true), "icon_teacher_flag");
    EXPECT_EQ(MVChatBaseCell::statusFlagImageName(*model(message(1, "hi", false), 0, true, teacher), false),
              "icon_teacher_flag_en");
    EXPECT_EQ(MVChatBaseCell::statusFlagImageName(*model(vipMessage, 0, true, student), false), "icon_vip_en");
    EXPECT_FALSE(MVChatBaseCell::statusFlagImageName(*model(message(1, "hi", false), 0, true, student), true));
    EXPECT_EQ(MVChatBaseCell::ownerFlagImageName(false), "icon_group_owner_en");

    struct Case {
        bool sent;
        int64_t status;
        std::optional<std::pair<bool, bool>> look; // spinner, resend
    };
    // For sent messages 0 shows the spinner, 1 shows neither view and 2 shows the resend button.
    // Received messages show neither, even with status 2. No value at all, as for status 7, is
    // different from two false values: it tells the row to leave both views as they are.
    const std::vector<Case> cases = {
        {true, 0, std::pair{true, false}}, {true, 1, std::pair{false, false}},  {true, 2, std::pair{false, true}},
        {true, 7, std::nullopt},           {false, 0, std::pair{false, false}}, {false, 2, std::pair{false, false}},
    };
    for (const auto& c : cases) {
        auto m = message(1, "hi", c.sent);
        m->sendStatus = c.status;
        auto look = MVChatBaseCell::sendStateLook(*m);
        // An assertion, so that a mismatch ends the test here and the lines below cannot read an
        // empty expected value.
        ASSERT_EQ(look.has_value(), c.look.has_value()) << c.status;
        if (look) {
            EXPECT_EQ(look->spinner, c.look->first) << c.sent << c.status;
            EXPECT_EQ(look->resend, c.look->second) << c.sent << c.status;
        }
    }
}

TEST_F(ChatRowTest, MaskAndOutlineBySideStyleAndTransfer) {
    struct Case {
        bool right;
        int64_t cellType;
        bool gray;
        const char* mask;
        const char* outline;
    };
    // The mask depends on the side alone. The gray flag matters just for the right side of cell
    // type 0; a left bubble keeps its usual outline with or without it. Cell type 1 has no
    // outline, given as an empty name, but still has its mask.
    const std::vector<Case> cases = {
        {true, 0, false, "icon_chat_right_mask", "icon_chat_right_stroke"},
        {true, 0, true, "icon_chat_right_mask", "icon_chat_right_gray_stroke"},
        {false, 0, true, "icon_chat_left_mask", "icon_chat_left_stroke"},
        {false, 0, false, "icon_chat_left_mask", "icon_chat_left_stroke"},
        {true, 1, false, "icon_chat_right_mask", ""},
        {false, 1, false, "icon_chat_left_mask", ""},
    };
    for (const auto& c : cases) {
        auto stroke = MVChatBaseCell::strokeWithCellType(c.right, c.cellType, c.gray);
        EXPECT_EQ(stroke.maskImage, c.mask);
        EXPECT_EQ(stroke.outlineImage, c.outline);
    }
}

// The second argument switches the notes item on and the third is the name offered for "@". The
// order is part of the check, because the menu shows the items in this order.
TEST_F(ChatRowTest, MenuItemsByTypeEditionAndChat) {
    auto titles = [](const std::vector<MVChatMenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.title);
        return out;
    };
    using V = std::vector<std::string>;
    auto text = message(1, "hi", false);
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*text, false, std::nullopt)), (V{"翻译", "复制", "删除"}));
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*text, true, std::nullopt)),
              (V{"添加到笔记", "翻译", "复制", "删除"}));
    // The same message now has its translation showing, so the first item must offer to hide it;
    // the rest of the menu stays the same.
    text->isShowTranslatedText = true;
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*text, false, std::nullopt)),
              (V{"隐藏翻译", "复制", "删除"}));
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*message(2, "{}", true), true, std::nullopt)),
              (V{"添加到笔记", "删除"}));
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*message(2, "{}", true), false, std::nullopt)), (V{"删除"}));
    auto groupVoice = message(3, "{}", false, MVChatTypeGroup);
    // A voice message gets no notes item even with the switch on, unlike text and image. The "@"
    // item comes last, which the next line relies on when it takes back().
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*groupVoice, true, "Ann")), (V{"删除", "@Ann"}));
    EXPECT_EQ(MVChatBaseCell::menuItemsWithMessage(*groupVoice, true, "Ann").back().action, MVChatMenuAction::At);
    // Never "@" on my own group messages, nor in one-to-one chats.
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*message(3, "{}", true, MVChatTypeGroup), true, "Me")),
              (V{"删除"}));
    EXPECT_EQ(titles(MVChatBaseCell::menuItemsWithMessage(*message(3, "{}", false), true, "Ann")), (V{"删除"}));
}

TEST_F(ChatRowTest, TapRoutingByMessageType) {
    // Image, voice and transfer each have an action of their own, and the other tappable cards
    // share Content. The check-in, type 5, is a card too but has no tap, and an unlisted type such
    // as 24 does nothing.
    const std::vector<std::pair<int64_t, MVChatTapAction>> cases = {
        {1, MVChatTapAction::None},     {5, MVChatTapAction::None},     {101, MVChatTapAction::None},
        {102, MVChatTapAction::None},   {2, MVChatTapAction::Image},    {3, MVChatTapAction::Voice},
        {9, MVChatTapAction::Transfer}, {4, MVChatTapAction::Content},  {8, MVChatTapAction::Content},
        {10, MVChatTapAction::Content}, {17, MVChatTapAction::Content}, {23, MVChatTapAction::Content},
        {24, MVChatTapAction::None},
    };
    for (const auto& [type, action] : cases)
        EXPECT_EQ(MVChatBaseCell::tapActionWithMessageType(type), action) << type;
}

TEST_F(ChatRowTest, OnlyWebAddressesAreFollowedFromText) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/a?b=1", true},
        {"HTTP://example.com", true},
        {"http://", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"example.com", false},
        {"moravin://open", false},
        {"http:example.com", false},
        {"https://a b", false},
        {"", false},
        {":", false},
    };
    for (const auto& [address, followed] : cases)
        EXPECT_EQ(MVChatTextContentView::isFollowableLink(address), followed) << address;
}

TEST_F(ChatRowTest, VoiceStateFollowsThePlayerOnlyForItsOwnClip) {
    struct Case {
        std::optional<std::string> clip;
        std::optional<std::string> player;
        int64_t playerState;
        int64_t current;
        int64_t expected;
    };
    // A state the table does not know, 9, keeps the current value of 1. Another clip in the player
    // means idle whatever it is doing. Two missing addresses must not count as the same clip, or a
    // bubble without an address would light up with the player.
    const std::vector<Case> cases = {
        {"a", "a", QBLAudioPlayerStateBuffering, 2, MVChatVoiceStateLoading},
        {"a", "a", QBLAudioPlayerStatePlaying, 2, MVChatVoiceStatePlaying},
        {"a", "a", QBLAudioPlayerStatePaused, 1, MVChatVoiceStateIdle},
        {"a", "a", QBLAudioPlayerStateStopped, 1, MVChatVoiceStateIdle},
        {"a", "a", 9, 1, 1},
        {"a", "b", QBLAudioPlayerStatePlaying, 1, MVChatVoiceStateIdle},
        {std::nullopt, std::nullopt, QBLAudioPlayerStatePlaying, 1, MVChatVoiceStateIdle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVChatVoiceContentView::voiceStateFor(c.clip, c.player, c.playerState, c.current), c.expected);
}

TEST_F(ChatRowTest, VoiceButtonTitlesAndLooks) {
    // Up to and including 60 the title is plain seconds; above that it splits into minutes and
    // seconds without a leading zero: 75 = 1 * 60 + 15 gives 1'15''.
    const std::vector<std::pair<int64_t, std::string>> titles = {{0, "0''"},    {59, "59''"},   {60, "60''"},
                                                                 {61, "1'1''"}, {75, "1'15''"}, {3600, "60'0''"}};
    for (const auto& [seconds, title] : titles)
        EXPECT_EQ(MVVoiceButton::titleWithDuration(seconds), title);

    using Look = MVVoiceButton::Look;
    EXPECT_EQ(MVVoiceButton::lookFor("a", "a", QBLAudioPlayerStateBuffering), Look::Loading);
    EXPECT_EQ(MVVoiceButton::lookFor("a", "a", QBLAudioPlayerStatePlaying), Look::Playing);
    EXPECT_EQ(MVVoiceButton::lookFor("a", "a", QBLAudioPlayerStatePaused), Look::Rest);
    // No look at all means that the button keeps the one it has, which is different from Rest, the
    // answer for another clip or a missing address.
    EXPECT_EQ(MVVoiceButton::lookFor("a", "a", 0), std::nullopt);
    EXPECT_EQ(MVVoiceButton::lookFor("a", "other", QBLAudioPlayerStatePlaying), Look::Rest);
    EXPECT_EQ(MVVoiceButton::lookFor(std::nullopt, std::nullopt, QBLAudioPlayerStatePlaying), Look::Rest);

    auto button = ui::View::create<MVVoiceButton>();
    // The button is made in code here and not loaded from a nib, so the test makes this call
    // itself before it uses the button.
    button->awakeFromNib();
    button->setWithDuration(75, "v.aac");
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "1'15''");
    EXPECT_FALSE(button->isPlay());
    EXPECT_FALSE(button->voiceImageView()->isHidden());
    EXPECT_TRUE(button->activityIndicatorView()->isHidden());
}

// Keeps the value passed with each tap in order of arrival, so a test can compare the whole
// history at once.
struct RecordingVoiceDelegate : MVVoiceButtonDelegate {
    std::vector<bool> taps;
    void voiceButtonClickedWithIsPlay(bool isPlay) override { taps.push_back(isPlay); }
};

// Follows one button through loading, playing, paused and replaced, then checks what destroying a
// button does to the player. The steps build on each other, because the player is shared and keeps
// its clip from one step to the next.
TEST_F(ChatRowTest, VoiceButtonFollowsTheSharedPlayer) {
    constexpr char kA[] = "https://media.example/a.aac";
    constexpr char kB[] = "https://media.example/b.aac";
    auto engine = std::make_shared<platform::FakeMediaEngine>();
    // Put in place before the player is asked to play, so the clips are opened by the fake engine
    // and the test decides when they become ready.
    platform::MediaEngine::setShared(engine);
    auto player = MVAudioPlayer::sharedInstance();
    auto delegate = std::make_shared<RecordingVoiceDelegate>();
    auto button = ui::View::create<MVVoiceButton>();
    button->awakeFromNib();
    button->setDelegate(delegate);
    button->setWithDuration(8, kA);

    button->clicked();
    EXPECT_EQ(player->audioUrl(), kA);
    EXPECT_TRUE(button->isPlay());
    // Until the engine reports the clip ready, the button counts as playing but shows the spinner
    // in place of the voice image.
    EXPECT_FALSE(button->activityIndicatorView()->isHidden());
    EXPECT_TRUE(button->voiceImageView()->isHidden());
    // Plays the part of the engine finishing its loading. The change reaches the button once
    // pending work has run, hence runUntilIdle before the checks.
    engine->lastItem()->becomeReady(8);
    runUntilIdle();
    EXPECT_TRUE(button->voiceImageView()->isAnimating());
    EXPECT_TRUE(button->activityIndicatorView()->isHidden());

    button->clicked(); // pauses
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_FALSE(button->isPlay());
    EXPECT_FALSE(button->voiceImageView()->isAnimating());
    // The delegate is told the state from before the tap: false for the tap that started the clip
    // and true for the one that paused it.
    EXPECT_EQ(delegate->taps, (std::vector<bool>{false, true}));

    // Another clip anywhere puts the button to rest; removing the button then leaves that clip playing.
    button->clicked();
    runUntilIdle();
    EXPECT_TRUE(button->isPlay());
    player->playOrPauseCommonAudioUrl(kB, 8);
    EXPECT_FALSE(button->isPlay());
    // Drops the last reference held here so that the button is destroyed. Its clip is no longer
    // the player's, so it must not stop what is playing now.
    button.reset();
    EXPECT_EQ(player->audioUrl(), kB);

    // Removing a button while its own clip plays stops the player.
    auto second = ui::View::create<MVVoiceButton>();
    second->awakeFromNib();
    second->setWithDuration(8, kB);
    // The new button was never tapped. It takes the playing state from the shared player while
    // being set up, because its address is the one already playing.
    EXPECT_TRUE(second->isPlay());
    second.reset();
    EXPECT_FALSE(player->audioUrl());
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
}

} // namespace
