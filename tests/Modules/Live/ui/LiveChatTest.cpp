// The live room's chat panel and its rows on a phone window: row kinds and heights, menus, the person sheet and
// removal, following new rows, hidden comments, images, and hostile system lines.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveChatCell.h"
#include "LiveUI/MVLiveChatViewController.h"
#include "support/Screenshots.h"
#include "support/TitleContrast.h"

#include "Account/MVAccountManager.h"
#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatSafeHtml.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Live/MVLiveBaseSession.h"
#include "MainStores/MVNewerGuideManager.h"
#include "Note/MVMyNoteManager.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "ui/MenuController.h"
#include "ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Posts chat lines as group notifications and checks the rows a live room's panel makes of them.
// The session's chat list takes the lines in and stores a measured height on each; the panel's
// table draws them as cells. Tests reach a cell through row(), call its handlers as a tap would,
// and look for the sheets, screens, toasts and requests that follow. Who is signed in matters
// twice, for how chatLine() builds a line and for what the panel offers, so a test switches the
// account before it makes its lines.
constexpr int64_t kChatLiveId = 88;
constexpr int64_t kChatOwner = 3100;
constexpr int64_t kChatAssistant = 5001;
constexpr int64_t kChatViewer = 5002;

// A live with its three roles told apart by id: the owner, one assistant, and anybody else as a
// plain viewer.
std::shared_ptr<MVLiveModel> makeChatLive() {
    auto live = MVLiveModel::create();
    live->liveId = kChatLiveId;
    live->ownerId = kChatOwner;
    live->assistants = {kChatAssistant};
    auto owner = MVUserModel::create();
    owner->mid = kChatOwner;
    owner->name = "Lily";
    live->owner = owner;
    return live;
}

// Names by id, with Amy for an id that is neither the owner's nor the assistant's. That is also
// the name SetUp gives the signed-in account.
std::string chatNameOf(int64_t id) {
    switch (id) {
    case kChatOwner:
        return "Lily";
    case kChatAssistant:
        return "Tom";
    default:
        return "Amy";
    }
}

// Counts up so that lines differ in id, since they share one creation time. SetUp sets it back to
// 1 for each test.
int64_t chatNextId = 1;

// Builds a line as it would be received. It asks the account service who is signed in, so SetUp
// must have installed the account, and a line made before switching accounts carries the wrong
// side's peerId.
std::shared_ptr<MVChatMessage> chatLine(int64_t sender, int64_t type, std::string content) {
    auto message = MVChatMessage::create();
    message->chatType = MVChatTypeLiveGroup;
    message->messageType = type;
    message->senderId = sender;
    // Lines of others name their sender; the signed-in user's own carry none.
    message->peerId = sender == QBAccountService::shared()->mid() ? 0 : sender;
    message->dialogId = kChatLiveId;
    message->messageId = chatNextId++;
    message->createTime = 1700000000;
    message->content = std::move(content);
    auto user = MVUserModel::create();
    user->mid = sender;
    user->name = chatNameOf(sender);
    message->peerUser = user;
    return message;
}

// An image line's content: the small picture with its size, which decides the thumbnail's shape,
// and the original, whose address is the one the photo browser gets. Both addresses are on the
// loopback host.
std::string chatImageContent(int w, int h, const std::string& name) {
    return json{{"tiny", {{"w", w}, {"h", h}, {"url", "http://127.0.0.1:1/t/" + name}}},
                {"origin", {{"url", "http://127.0.0.1:1/o/" + name}}}}
        .dump();
}

// Hands over the lines in one notification, so several at once arrive as one batch and not as
// separate messages.
void deliverChat(std::vector<std::shared_ptr<MVChatMessage>> messages) {
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification,
                                                       std::make_shared<MVChatManager::Messages>(std::move(messages)));
}

class LiveChatTest : public LiveUITest {
protected:
    // The base sets up the room, window, driver and account used here. The account is installed
    // before the session and panel are made, and the closing layout gives the table its real width
    // before lines are measured for it.
    void SetUp() override {
        LiveUITest::SetUp();
        chatNextId = 1;
        // The application's account names the signed-in user; the fake answers who that is.
        MVAccountManager::sharedManager()->setName("Amy");
        QBAccountService::install(account);
        account->midValue = kChatViewer;
        session = MVLiveBaseSession::initWithLive(makeChatLive());
        panel = MVLiveChatViewController::initWithLiveSession(session);
        panel->addViewControllerToParentViewController(room, room->view());
        driver->settle();
        window->layoutIfNeeded();
    }

    // The panel goes before the session it was made with, and both before the base takes down the
    // room around them.
    void TearDown() override {
        panel.reset();
        session.reset();
        LiveUITest::TearDown();
    }

    // A table holds cells just for the rows on screen, so the row is scrolled into view first,
    // with a layout before and after to have the cells made. This moves the list; a test about the
    // scroll position must not call it. The result is null if there is no such cell.
    std::shared_ptr<MVLiveChatCell> row(size_t index) {
        auto table = panel->tableView();
        table->layoutIfNeeded();
        table->scrollToRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(index), 0),
                                      ui::TableViewScrollPosition::None, false);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVLiveChatCell>(
            table->cellForRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(index), 0)));
    }

    // The session's own list, not a copy: it grows as lines are delivered, and its index equals
    // the table row.
    const MVChatSessionBase::Messages& rows() const { return panel->chatSession()->chatMessageList; }

    // Titles of the newest action sheet still alive, top to bottom; empty when there is none,
    // which is how a test recognises that no sheet was shown.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        return titles;
    }

    // The assertions leave just this helper when they fail; the calling test is marked as failed
    // but goes on with its next line.
    void tapText(const std::string& text) {
        auto button = driver->findViewWithText<ui::Button>(text);
        ASSERT_TRUE(button) << "no button " << text;
        ASSERT_TRUE(driver->tap(button)) << driver->lastError();
        driver->settle();
    }

    // A screen may be presented by the panel, the room or the navigation controller around it, so
    // all three are asked, and the first that has one answers.
    std::shared_ptr<ui::ViewController> presented() const {
        for (const auto& host :
             {std::static_pointer_cast<ui::ViewController>(panel), std::static_pointer_cast<ui::ViewController>(room),
              std::static_pointer_cast<ui::ViewController>(navigation)})
            if (auto shown = host->presentedViewController())
                return shown;
        return nullptr;
    }

    // The screen shown inside a presented navigation controller.
    std::shared_ptr<ui::ViewController> presentedScreen() const {
        // Null when nothing is presented and also when something other than a navigation
        // controller is, such as an alert.
        auto shown = std::dynamic_pointer_cast<ui::NavigationController>(presented());
        return shown && !shown->viewControllers().empty() ? shown->viewControllers().front() : nullptr;
    }

    // Does nothing when no screen is up, so a loop can call it after cases that opened none.
    void dismissPresented() {
        if (auto shown = presented())
            shown->dismissViewControllerAnimated(false);
        driver->settle();
    }

    void removeOnce(bool refused);

    std::shared_ptr<MVLiveBaseSession> session;
    std::shared_ptr<MVLiveChatViewController> panel;
};

// The lowest shown part of the row's content, in the content view's coordinates.
double lowestShownEdge(ui::View& content) {
    double lowest = 0;
    // Walks down the tree adding up origins, since a frame is relative to its parent: a label at y
    // 10 and 20 high, in a view at y 30, ends at 60. A hidden or flat view is skipped with its
    // children, because collapsed parts must not count towards the height.
    std::function<void(ui::View&, ui::Point)> walk = [&](ui::View& view, ui::Point origin) {
        for (const auto& child : view.subviews()) {
            if (child->isHidden() || child->frame().height() <= 0)
                continue;
            const auto frame = child->frame();
            lowest = std::max(lowest, origin.y + frame.maxY());
            // A control's own parts (a button's picture) are drawn as the control decides.
            if (!std::dynamic_pointer_cast<ui::Control>(child))
                walk(*child, {origin.x + frame.minX(), origin.y + frame.minY()});
        }
    };
    walk(content, {0, 0});
    return lowest;
}

} // namespace

// The height is fixed at 70 and the width follows the aspect, kept within 42 and 115. 700x350
// would give 140 and is cut to 115, 100x1000 would give 7 and is raised to 42, 400x400 gives 70.
// Sizes from a message may be nonsense: 0x0 counts as square, a height of 0 as endlessly wide, and
// a negative width falls to the lower bound.
TEST(LiveChatCellSizes, ThumbnailsKeepTheirAspectWithinTheBounds) {
    struct Case {
        double w, h, width;
    } const cases[] = {
        {700, 350, 115}, {100, 1000, 42}, {400, 400, 70}, {60, 20, 115}, {10, 100, 42},
        {50, 0, 115},    {0, 0, 70},      {0, 50, 42},    {-5, 40, 42},  {1e300, 1e-300, 115},
    };
    for (const auto& c : cases) {
        const auto size = MVLiveChatCell::imageViewSizeWithImageSize({c.w, c.h});
        EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, 70) << c.w << "x" << c.h;
    }
}

// The order of the actions is compared too, as it is the order in the menu. Adding to the notes is
// for students; translating and copying need text, so an image offers the note at most and a
// system line nothing.
TEST(LiveChatCellMenus, WhatALongPressOffersByKindAndEdition) {
    using A = MVLiveChatMenuAction;
    struct Case {
        int64_t type;
        bool translated;
        bool student;
        std::vector<A> actions;
    } const cases[] = {
        {MVChatMessageTypeText, false, true, {A::Note, A::Translate, A::Copy}},
        {MVChatMessageTypeText, true, true, {A::Note, A::HideTranslatedText, A::Copy}},
        {MVChatMessageTypeText, false, false, {A::Translate, A::Copy}},
        {MVChatMessageTypeText, true, false, {A::HideTranslatedText, A::Copy}},
        {MVChatMessageTypeImage, false, true, {A::Note}},
        {MVChatMessageTypeImage, false, false, {}},
        {MVChatMessageTypeLiveHtml, false, true, {}},
        {MVChatMessageTypeLiveHtml, false, false, {}},
    };
    for (const auto& c : cases) {
        MVChatMessage message;
        message.messageType = c.type;
        message.isShowTranslatedText = c.translated;
        EXPECT_EQ(MVLiveChatCell::menuActionsWithMessage(message, c.student), c.actions)
            << c.type << " translated " << c.translated << " student " << c.student;
    }
}

// Each kind of row shows its parts, and the height the chat core measured is the height the row is drawn at.
TEST_F(LiveChatTest, RowKindsAndTheirMeasuredHeightsAsDrawn) {
    // A translation shows only when the text is there and the flag is set. The lines below turn on
    // one feature each, so a part that shows in the wrong row can be told by its index.
    auto translated = chatLine(kChatViewer, MVChatMessageTypeText, "How are you today?");
    translated->translatedText = "你今天好吗？";
    translated->isShowTranslatedText = true;
    auto translating = chatLine(kChatViewer, MVChatMessageTypeText, "Translate me please");
    translating->isTranslating = true;
    auto noted = chatLine(kChatViewer, MVChatMessageTypeText, "A line worth keeping in the notes");
    noted->setIsAppendNote(true);
    auto failed = chatLine(kChatViewer, MVChatMessageTypeText, "This one did not go out");
    failed->sendStatus = MVChatSendStatusFailed;
    // Sent under the owner's id but carrying its own name: the row shows that name, yet keeps the
    // owner's mark, which goes by the sender.
    auto system = chatLine(
        kChatOwner, MVChatMessageTypeLiveHtml,
        json{{"name", "系统"}, {"html", "<b>欢迎</b> <font color='#ff0'>Amy</font> 进入直播间"}, {"detail", false}}
            .dump());
    // Two words without a break, the second far wider than a row, so the measuring and the drawing
    // must agree on lines broken inside a word.
    auto longText = chatLine(kChatAssistant, MVChatMessageTypeText, std::string(60, 'w') + " " + std::string(400, 'x'));
    auto picture = chatLine(kChatViewer, MVChatMessageTypeImage, chatImageContent(700, 350, "a.png"));
    // A picture with no known size that also failed: it gets the square thumbnail and the image's
    // own resend button, not the text's.
    auto failedPicture = chatLine(kChatViewer, MVChatMessageTypeImage, chatImageContent(0, 0, "b.png"));
    failedPicture->sendStatus = MVChatSendStatusFailed;
    deliverChat({chatLine(kChatOwner, MVChatMessageTypeText, "Hello everyone"),
                 chatLine(kChatAssistant, MVChatMessageTypeText, "Hi"), translated, translating, noted, failed, system,
                 longText, picture, failedPicture});
    ASSERT_EQ(rows().size(), 10u);

    // What row i must show, in the order the lines were delivered above; the two lists have to be
    // changed together.
    struct Expect {
        const char* flag; // none: no mark
        bool text, divider, indicator, note, resend, image;
        double imageWidth;
    } const expects[] = {
        {"icon_live_chat_anchor_flag_cn", true, false, false, false, false, false, 0},
        {"icon_live_chat_assistant_flag_cn", true, false, false, false, false, false, 0},
        {nullptr, true, true, false, false, false, false, 0},
        {nullptr, true, false, true, false, false, false, 0},
        {nullptr, true, false, false, true, false, false, 0},
        {nullptr, true, false, false, false, true, false, 0},
        {"icon_live_chat_anchor_flag_cn", true, false, false, false, false, false, 0},
        {"icon_live_chat_assistant_flag_cn", true, false, false, false, false, false, 0},
        {nullptr, false, false, false, false, false, true, 115},
        {nullptr, false, false, false, false, true, true, 70},
    };
    // Run once in each orientation, with the width the table should then have. Parts that do not
    // show must also have their constraint at 0, otherwise a hidden part would still take up space
    // and push the rest down.
    auto check = [&](double rowWidth) {
        for (size_t i = 0; i < rows().size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i) + " at " + std::to_string(rowWidth));
            const auto& e = expects[i];
            auto cell = row(i);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->bounds().width(), rowWidth);
            if (e.flag) {
                auto mark = QBSkin::sharedManager()->imageForKey(e.flag);
                EXPECT_EQ(cell->flagImageView()->image(), mark);
                EXPECT_EQ(cell->flagImageViewLeftCt()->constant(), 7);
                EXPECT_EQ(cell->flagImageViewWidthCt()->constant(), mark->size().width);
            } else {
                EXPECT_TRUE(cell->flagImageView()->isHidden());
                EXPECT_EQ(cell->flagImageViewLeftCt()->constant(), 0);
                EXPECT_EQ(cell->flagImageViewWidthCt()->constant(), 0);
            }
            EXPECT_EQ(!cell->contentTextOriginalLabel()->isHidden(), e.text);
            EXPECT_EQ(!cell->contentTextLineView()->isHidden(), e.divider);
            EXPECT_EQ(cell->contentTextLineViewHeightCt()->constant(), e.divider ? 20 : 0);
            EXPECT_EQ(!cell->contentTextTranslatedFlagView()->isHidden(), e.indicator);
            EXPECT_EQ(cell->contentTextTranslatedFlagViewHeightCt()->constant(), e.indicator ? 25 : 0);
            EXPECT_EQ(!cell->contentTextNoteAppendFlagView()->isHidden(), e.note);
            EXPECT_EQ(cell->contentTextNoteAppendFlagViewWidthCt()->constant(), e.note ? 13 : 0);
            const bool textResend = e.resend && e.text;
            EXPECT_EQ(!cell->contentTextResendButton()->isHidden(), textResend);
            EXPECT_EQ(cell->contentTextResendButtonWidthCt()->constant(), textResend ? 20 : 0);
            EXPECT_EQ(!cell->contentImageResendButton()->isHidden(), e.resend && e.image);
            EXPECT_EQ(!cell->contentImageImageView()->isHidden(), e.image);
            EXPECT_EQ(cell->contentImageImageViewWidthCt()->constant(), e.imageWidth);
            EXPECT_EQ(cell->contentImageImageViewHeightCt()->constant(), e.image ? 70 : 0);
            EXPECT_EQ(cell->contentImageImageViewTopCt()->constant(), e.image ? 5 : 0);
            // Measured once by the chat core; drawn at that height; the parts shown end inside it.
            const double measured = rows()[i]->liveChatCellHeight;
            EXPECT_GT(measured, 20);
            EXPECT_EQ(cell->bounds().height(), measured);
            cell->layoutIfNeeded();
            // The height is the lowest visible edge plus a margin of 5, and 5 more under a
            // picture, rounded up. A text ending at 43.2 needs 49; a picture ending at 100 needs
            // 110.
            EXPECT_EQ(std::ceil(lowestShownEdge(*cell->contentView()) + 5 + (e.image ? 5 : 0)), measured);
        }
    };
    const double width = ui::Screen::main().size().width;
    check(width);
    EXPECT_EQ(row(1)->nameLabel()->text(), "Tom");
    EXPECT_EQ(row(6)->nameLabel()->text(), "系统");
    // The tags are gone and the text between them is kept with its spaces.
    EXPECT_EQ(row(6)->contentTextOriginalLabel()->text(), "欢迎 Amy 进入直播间");
    EXPECT_EQ(row(2)->contentTextTranslatedLabel()->text(), "你今天好吗？");
    EXPECT_EQ(row(3)->contentTextTranslatedButton()->titleForState(ui::ControlStateNormal).value_or(""), "翻译中...");
    const double portraitLong = rows()[7]->liveChatCellHeight;
    EXPECT_FALSE(screenshot("live_chat_portrait").empty());

    // Turned: every row measured again 100 points narrower than the screen, and drawn so.
    rotate(ui::InterfaceOrientationLandscapeRight);
    EXPECT_EQ(ui::Screen::main().size().width, 667);
    EXPECT_EQ(panel->tableView()->bounds().width(), 567);
    check(567);
    // The stored height has to be replaced after turning: in the wider list the long line takes
    // fewer rows of text, so an unchanged value means the portrait height was kept.
    EXPECT_LT(rows()[7]->liveChatCellHeight, portraitLong);
    EXPECT_FALSE(screenshot("live_chat_landscape").empty());
}

// The senders' names keep the header's contrast rule over any frame of the video (the room's backdrop stands in
// for it): red, green or white, the first line at rest included.
TEST_F(LiveChatTest, TheSendersNamesStandOutFromEveryFrameOfTheVideo) {
    deliverChat({chatLine(kChatViewer, MVChatMessageTypeText, "Hello Lily!"),
                 chatLine(kChatOwner, MVChatMessageTypeText, "Welcome to the room!")});
    ASSERT_EQ(rows().size(), 2u);
    struct Frame {
        const char* name;
        ui::Color colour;
    };
    for (const auto& frame : {Frame{"red", ui::Color::rgba(1, 0, 0, 1)}, Frame{"green", ui::Color::rgba(0, 1, 0, 1)},
                              Frame{"white", ui::Color::whiteColor()}}) {
        SCOPED_TRACE(frame.name);
        // The colour stands behind the names as the video would. It is set and settled before the
        // screenshot, because the contrast is measured from the drawn picture.
        room->view()->setBackgroundColor(frame.colour);
        driver->settle();
        const auto shot = testing_support::screenshotPath(std::string("live_chat_names_over_") + frame.name + ".png");
        for (size_t i = 0; i < rows().size(); ++i) {
            auto cell = row(i);
            ASSERT_TRUE(cell);
            auto contrast = home_test::contrastUnder(*driver, *cell->nameLabel(), shot);
            ASSERT_TRUE(contrast);
            // The least contrast allowed between a name and what lies under it, as a ratio.
            EXPECT_GE(*contrast, 3.0) << cell->nameLabel()->text();
        }
    }
}

// A reused row shows nothing of the message it showed before.
TEST_F(LiveChatTest, AReusedRowForgetsThePreviousMessage) {
    // Turns on as many text parts as one line can have: the translation, the note mark and the
    // resend button. The image set into the same cell afterwards has none of them, so anything
    // left over comes from this line.
    auto failed = chatLine(kChatOwner, MVChatMessageTypeText, "x");
    failed->sendStatus = MVChatSendStatusFailed;
    failed->setIsAppendNote(true);
    failed->isShowTranslatedText = true;
    failed->translatedText = "y";
    auto cell = MVLiveChatCell::cell();
    cell->setCellWithMessage(failed);
    auto picture = chatLine(kChatViewer, MVChatMessageTypeImage, chatImageContent(10, 100, "c.png"));
    // Set by hand because this message does not pass through the chat core. With 2, an ordinary
    // viewer's value, the cell shows no role mark.
    picture->liveChatSenderIdentifier = 2;
    cell->setCellWithMessage(picture);
    EXPECT_TRUE(cell->flagImageView()->isHidden());
    EXPECT_TRUE(cell->contentTextOriginalLabel()->text().empty());
    EXPECT_TRUE(cell->contentTextTranslatedLabel()->text().empty());
    EXPECT_TRUE(cell->contentTextResendButton()->isHidden());
    EXPECT_TRUE(cell->contentImageResendButton()->isHidden());
    EXPECT_TRUE(cell->contentImageNoteAppendFlagView()->isHidden());
    // Widths and heights must return to 0 as well; hiding the views alone would leave gaps in the
    // reused row. The 42 is the new picture's own width, 10x100 raised to the lower bound.
    EXPECT_EQ(cell->contentTextResendButtonWidthCt()->constant(), 0);
    EXPECT_EQ(cell->contentTextLineViewHeightCt()->constant(), 0);
    EXPECT_EQ(cell->contentImageImageViewWidthCt()->constant(), 42);
}

// Who gets the sheet, and what it offers: nobody removes themself, and an assistant is not offered the owner.
TEST_F(LiveChatTest, TheNameSheetByWhoTapsWhom) {
    // An empty sheet means no choice is offered and the person's page opens directly, as for a
    // viewer. The owner and the assistant get a sheet whose second entry depends on whom they
    // tapped.
    struct Case {
        const char* name;
        int64_t signedIn;
        int64_t sender;
        std::vector<std::string> sheet; // empty: the page opens at once
    } const cases[] = {
        {"viewer on the owner", kChatViewer, kChatOwner, {}},
        {"viewer on himself", kChatViewer, kChatViewer, {}},
        {"owner on himself", kChatOwner, kChatOwner, {"查看详情", "取消"}},
        {"owner on a viewer", kChatOwner, kChatViewer, {"查看详情", "移出直播间", "取消"}},
        {"owner on his assistant", kChatOwner, kChatAssistant, {"查看详情", "移出直播间", "取消"}},
        {"assistant on a viewer", kChatAssistant, kChatViewer, {"查看详情", "移出直播间", "取消"}},
        {"assistant on the owner", kChatAssistant, kChatOwner, {"查看详情", "取消"}},
        {"assistant on himself", kChatAssistant, kChatAssistant, {"查看详情", "取消"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The account changes before the line is built and tapped, while session and panel stay
        // those of SetUp. What the sheet offers must therefore follow the account at the time of
        // the tap.
        account->switchTo(c.signedIn);
        deliverChat({chatLine(c.sender, MVChatMessageTypeText, "hello")});
        auto cell = row(rows().size() - 1);
        cell->onName();
        driver->settle();
        EXPECT_EQ(sheetTitles(), c.sheet);
        if (!c.sheet.empty())
            tapText("查看详情");
        // With or without a sheet the case ends on the person's page. It is dismissed so that the
        // next case does not find this one's screen.
        auto page = presentedScreen();
        ASSERT_TRUE(page) << "the person's page did not open";
        dismissPresented();
    }
}

TEST_F(LiveChatTest, SystemLinesOpenAPageOnlyWhenTheyAllowIt) {
    // The detail flag in the line's content decides; the sender is the same both times, so the
    // difference cannot come from who wrote it.
    for (bool detail : {false, true}) {
        deliverChat({chatLine(kChatViewer, MVChatMessageTypeLiveHtml,
                              json{{"name", "Amy"}, {"html", "hi"}, {"detail", detail}}.dump())});
        row(rows().size() - 1)->onName();
        driver->settle();
        EXPECT_EQ(presentedScreen() != nullptr, detail);
        dismissPresented();
    }
}

// The owner removes a viewer after confirming; the toast tells what the service answered, and the list stays.
TEST_F(LiveChatTest, AnAcceptedRemovalIsToasted) {
    removeOnce(false);
}

TEST_F(LiveChatTest, ARefusedRemovalShowsTheServicesWords) {
    removeOnce(true);
}

// Goes the whole way from the name to the service: sheet, confirmation, request, answer, toast.
// The two outcomes differ in the answer alone, so everything up to the request must be the same
// for both.
void LiveChatTest::removeOnce(bool refused) {
    account->switchTo(kChatOwner);
    deliverChat({chatLine(kChatViewer, MVChatMessageTypeText, "hello")});
    // The answer waits until the alert has closed: a toast it brings lasts two seconds of a clock that settling
    // moves.
    service->on(apiPath("ugc/livecast/kick"),
                (refused ? FakeReply::envelope({}, 5, "不能移出") : FakeReply::envelope({})).heldUntilReleased());
    row(0)->onName();
    driver->settle();
    tapText("移出直播间");
    // The question names the person, so the owner sees whom the confirmation will shut out for
    // good.
    EXPECT_TRUE(driver->findViewWithText("移出后Amy将永远不能加入该直播间，确认移出？"));
    tapText("确认移出");
    // The request must have arrived before held answers are released, since a release affects
    // those already waiting.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/livecast/kick")).size() == 1; }));
    service->releaseHeld();
    const std::string toast = refused ? "不能移出" : "移出成功";
    // Toasts go to the process's first window, which an earlier test may have left behind.
    auto toastShown = [&] {
        // Looks through the windows of the process instead of this test's own, and compares the
        // text, so that another toast still showing does not count.
        for (const auto& shown : ui::Window::windows())
            for (const auto& view : driver->findViews<QBToastView>(shown))
                if (view->textLabel()->text() == toast)
                    return true;
        return false;
    };
    EXPECT_TRUE(loop().runUntil(toastShown)) << lastToast();
    const auto sent = service->requestsTo(apiPath("ugc/livecast/kick"));
    ASSERT_EQ(sent.size(), 1u);
    // 5002 is the viewer's id: the person removed is the line's sender, not the signed-in owner.
    EXPECT_NE(sent[0].body.find("\"opuid\":5002"), std::string::npos) << sent[0].body;
    EXPECT_EQ(rows().size(), 1u);
}

// A reader near the end follows new rows; one who scrolled back more than 100 points stays where he is.
TEST_F(LiveChatTest, NewRowsAreFollowedOnlyNearTheEnd) {
    std::vector<std::shared_ptr<MVChatMessage>> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(chatLine(kChatViewer, MVChatMessageTypeText, "line " + std::to_string(i)));
    deliverChat(many);
    driver->settle();
    auto table = panel->tableView();
    // One point of tolerance keeps rounding in the content height from deciding the result.
    auto atEnd = [&] { return table->contentOffset().y + table->bounds().height() >= table->contentSize().height - 1; };
    EXPECT_TRUE(atEnd());
    const double end = table->contentOffset().y;
    // 150 points short of the end is beyond the limit of 100, so the new line must leave the
    // offset exactly as it was.
    table->setContentOffset({0, end - 150}, false);
    deliverChat({chatLine(kChatViewer, MVChatMessageTypeText, "far back")});
    driver->settle();
    EXPECT_EQ(table->contentOffset().y, end - 150);
    // Worked out afresh, because the line just added made the content taller. 60 points short is
    // within the limit, so the next line pulls the list to its end.
    table->setContentOffset({0, table->contentSize().height - table->bounds().height() - 60}, false);
    deliverChat({chatLine(kChatViewer, MVChatMessageTypeText, "near")});
    driver->settle();
    EXPECT_TRUE(atEnd());
}

namespace {

// Counts the rows the panel's list asks for, passing every question on to the panel.
class LiveChatCountedRows : public ui::TableViewDataSource {
public:
    explicit LiveChatCountedRows(std::shared_ptr<MVLiveChatViewController> panel) : panel_(std::move(panel)) {}
    long numberOfRowsInSection(ui::TableView& table, long section) override {
        return panel_->numberOfRowsInSection(table, section);
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        ++made;
        return panel_->cellForRowAtIndexPath(table, path);
    }
    size_t made = 0;

private:
    std::shared_ptr<MVLiveChatViewController> panel_;
};

} // namespace

TEST_F(LiveChatTest, ABurstOfLinesFillsTheShownRowsOnceAtTheNextLayout) {
    std::vector<std::shared_ptr<MVChatMessage>> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(chatLine(kChatViewer, MVChatMessageTypeText, "line " + std::to_string(i)));
    deliverChat(first);
    driver->settle();
    auto table = panel->tableView();
    auto rowsSource = std::make_shared<LiveChatCountedRows>(panel);
    // Exchanged before the layout, so the cells made for the new source are done with before
    // counting begins.
    table->setDataSource(rowsSource);
    window->layoutIfNeeded();
    const size_t shown = table->visibleCells().size();
    ASSERT_GT(shown, 0u);

    std::vector<std::shared_ptr<MVChatMessage>> burst;
    for (int i = 0; i < 10; ++i)
        burst.push_back(chatLine(kChatViewer, MVChatMessageTypeText, "burst " + std::to_string(i)));
    rowsSource->made = 0;
    deliverChat(burst);
    // Delivering must create no cells at all: the table already knows its 20 + 10 rows, but
    // filling them waits for the layout. Filling at each line would make up to ten times the
    // visible rows for this burst.
    EXPECT_EQ(rowsSource->made, 0u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 30);
    window->layoutIfNeeded();
    EXPECT_GT(rowsSource->made, 0u);
    // One pass over the visible rows, with two to spare for rows that show in part at the edges
    // after the scroll to the end.
    EXPECT_LE(rowsSource->made, shown + 2);
    driver->settle();
    EXPECT_GE(table->contentOffset().y + table->bounds().height(), table->contentSize().height - 1);
}

TEST_F(LiveChatTest, TextSentWhileCommentsAreHiddenIsSentAndToasted) {
    service->on(apiPath("im/group/chat"), FakeReply::envelope({{"msgid", 9000}, {"ct", 1700000001}}));
    // Hiding the comments hides their view but does not stop the chat: the text must still be sent
    // and listed, and the toast is what tells the writer why it does not appear.
    panel->setIsShowChatView(false);
    EXPECT_TRUE(panel->maskView()->isHidden());
    panel->inputWrapperViewSubmitWithText(*panel->inputBarView(), "hi there");
    EXPECT_EQ(lastToast(), "发布成功，但您已经隐藏了评论");
    // Checked without waiting for the service: the line is in the list as soon as it is submitted.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->content.value_or(""), "hi there");
    panel->setIsShowChatView(true);
    EXPECT_FALSE(panel->maskView()->isHidden());
}

TEST_F(LiveChatTest, TheThirdOfFiveImagesOpensTheBrowserAtIndexTwo) {
    std::vector<std::shared_ptr<MVChatMessage>> list;
    for (int i = 0; i < 5; ++i) {
        // Images take the even rows 0, 2, 4, 6 and 8 with text between them, so row 4 is the third
        // image. This separates a row's number from the picture's place in the browser.
        list.push_back(
            chatLine(kChatViewer, MVChatMessageTypeImage, chatImageContent(100, 100, std::to_string(i) + ".png")));
        list.push_back(chatLine(kChatViewer, MVChatMessageTypeText, "between"));
    }
    deliverChat(list);
    auto [urls, index] = panel->imageUrlsWithMessage(*rows()[4]);
    EXPECT_EQ(urls.size(), 5u);
    EXPECT_EQ(index, 2u);
    // The browser is given the originals, not the thumbnails the rows show.
    EXPECT_EQ(urls[2], "http://127.0.0.1:1/o/2.png");
    row(4)->onImage();
    ASSERT_TRUE(panel->photoBrowserHelper());
    EXPECT_EQ(panel->photoBrowserHelper()->urls()->size(), 5u);
    auto helper = panel->photoBrowserHelper();
    // Opening another picture reuses the helper made for the first one.
    row(6)->onImage();
    EXPECT_EQ(panel->photoBrowserHelper(), helper) << "the helper is made once";
}

TEST_F(LiveChatTest, OnlyAFailedRowAsksToResend) {
    auto sent = chatLine(kChatViewer, MVChatMessageTypeText, "sent");
    auto failed = chatLine(kChatViewer, MVChatMessageTypeText, "failed");
    failed->sendStatus = MVChatSendStatusFailed;
    deliverChat({sent, failed});
    // The handler is called directly, as if the button had been pressed, so the check covers the
    // panel's own decision and not just the hidden button.
    row(0)->onResend();
    driver->settle();
    EXPECT_FALSE(driver->findViewWithText("重新发送？"));
    row(1)->onResend();
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("重新发送？"));
    tapText("取消");
    // Cancelling leaves the line failed, so it can be offered for resending again.
    EXPECT_EQ(failed->sendStatus, MVChatSendStatusFailed);
}

TEST_F(LiveChatTest, TheMenuCopiesTranslatesAndAddsToTheNotes) {
    // Contains a tag and an entity on purpose. A system line would have them interpreted; a line
    // typed by a person must show the same characters it was sent with.
    auto text = chatLine(kChatViewer, MVChatMessageTypeText, "Good <b>morning</b> &amp; hi");
    text->translatedText = "早上好";
    text->isShowTranslatedText = true;
    deliverChat({text});
    auto cell = row(0);
    // A person's own words are never read as markup.
    EXPECT_EQ(cell->contentTextOriginalLabel()->text(), "Good <b>morning</b> &amp; hi");
    cell->showMenu();
    auto& menu = ui::MenuController::shared();
    // The translation is showing, so the menu offers to hide it instead of to translate.
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"添加到笔记", "隐藏翻译", "复制"}));
    EXPECT_TRUE(menu.performItem("复制"));
    EXPECT_EQ(ui::Pasteboard::general().string().value_or(""), text->copyText());

    // The line joins the draft note of the conversation with the live's owner and is marked as added.
    cell->showMenu();
    EXPECT_TRUE(menu.performItem("添加到笔记"));
    driver->settle();
    const auto& drafts = MVMyNoteManager::sharedManager()->draftNoteList;
    ASSERT_EQ(drafts.size(), 1u);
    // The note belongs to the one-to-one conversation with the owner although the line was said in
    // the room's group. The chat type and title must agree with that.
    EXPECT_EQ(drafts.front()->chatId, kChatOwner);
    EXPECT_EQ(drafts.front()->chatType, MVChatTypeSingle);
    EXPECT_EQ(drafts.front()->title, "我和Lily的上课笔记");
    EXPECT_EQ(drafts.front()->content, text->appendNoteText());
    EXPECT_TRUE(text->isAppendNote());
    EXPECT_FALSE(presentedScreen());

    // The first translation asks for the language; the next ones go straight to the service.
    text->isShowTranslatedText = false;
    MVNewerGuideManager::sharedManager()->setShowLanguageSettingWhenTranslate(true);
    panel->translateAtCell(*cell, text);
    driver->settle();
    // The flag is cleared as soon as the picker has been shown, whatever is chosen there, so the
    // question comes once.
    EXPECT_FALSE(MVNewerGuideManager::sharedManager()->showLanguageSettingWhenTranslate());
    auto picker = std::dynamic_pointer_cast<MVPlaceholderViewController>(presentedScreen());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->className(), "MVLanguageSettingViewController");
    dismissPresented();
}

// What the service writes into a system line is shown as text, bounded, whatever it holds; nothing named in
// it is fetched.
TEST_F(LiveChatTest, HostileSystemLinesBecomePlainText) {
    // 300000 bytes of opening tags with none closed. A cleaner that went one call deeper for each
    // tag could run out of stack here, and one that cut the line carelessly could leave part of a
    // tag.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<b>";
    nested += "deep";
    // One mebibyte of a single letter, with no tag and no space to cut at, so the limit itself has
    // to act.
    std::string huge(1 << 20, 'a');
    // An address on the fake service, so that a fetch made while showing the line would appear in
    // its log.
    const std::string picture = service->url("/img/tracker.png");
    const std::string lines[] = {
        "<script>alert(1)</script>safe",
        "<img src='" + picture + "'>pic<iframe src='" + picture + "'></iframe>",
        nested,
        huge,
        std::string("bad \xff\xfe bytes <b>\xc3</b>"),
    };
    // The last line holds bytes that are not UTF-8, and a strict dump would throw on them. With
    // the replace handler they become replacement characters and the line can be delivered.
    for (const auto& html : lines)
        deliverChat({chatLine(kChatOwner, MVChatMessageTypeLiveHtml,
                              json{{"name", "sys"}, {"html", html}, {"detail", true}}.dump(
                                  -1, ' ', false, json::error_handler_t::replace))});
    ASSERT_EQ(rows().size(), 5u);
    EXPECT_EQ(row(0)->contentTextOriginalLabel()->text(), "safe");
    EXPECT_EQ(row(1)->contentTextOriginalLabel()->text(), "pic");
    // Longer than a line may be: cut, and no tag of it left as markup.
    EXPECT_EQ(row(2)->contentTextOriginalLabel()->text().find("<b>"), std::string::npos);
    EXPECT_LE(row(2)->contentTextOriginalLabel()->text().size(), MVChatSafeHtml::kMaxBytes);
    EXPECT_LE(row(3)->contentTextOriginalLabel()->text().size(), MVChatSafeHtml::kMaxBytes);
    // A height of 0 would hide the row, and one without bound would break the scrolling of the
    // whole list, so both ends are checked.
    for (size_t i = 0; i < rows().size(); ++i) {
        EXPECT_GT(rows()[i]->liveChatCellHeight, 0) << i;
        EXPECT_LT(rows()[i]->liveChatCellHeight, 1e6) << i;
    }
    driver->settle();
    // Checked after settling, when a fetch started by the rows would have had time to reach the
    // service.
    EXPECT_TRUE(service->requestsTo("/img/tracker.png").empty());
}

// Album photos go out in the order chosen, one row each; choosing none sends nothing.
TEST_F(LiveChatTest, AlbumPhotosAreSentInTheChosenOrder) {
    const auto folder = sandboxRoot() / "PhotoLibrary";
    // The pictures are 1600x40 and 30x40. Their widths tell them apart, both as keys below and in
    // the shape of the thumbnails.
    auto library = testing_support::installPhotoLibrary(folder);
    for (int width : {1600, 30})
        testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                   testing_support::jpegWithExif(testing_support::quarteredImage(width, 40), {}));
    // Keyed by width, so that the choice below does not depend on the order in which the library
    // lists its photos.
    std::map<int, std::shared_ptr<QBLAsset>> assets;
    for (const auto& asset : library->fetchAssets({}))
        assets[asset->pixelWidth] = QBLAsset::initWithAsset(asset);
    ASSERT_EQ(assets.size(), 2u);

    panel->selectedAssetsArray({});
    driver->settle();
    EXPECT_TRUE(rows().empty());

    // Chosen narrow first, against the order in which the files were written, so the rows show the
    // order of choosing and not that of the library.
    panel->selectedAssetsArray({assets[30], assets[1600]});
    EXPECT_TRUE(loop().runUntil([&] { return rows().size() == 2; }));
    ASSERT_EQ(rows().size(), 2u);
    auto first = rows()[0]->mvImage();
    auto second = rows()[1]->mvImage();
    ASSERT_TRUE(first && second);
    // Compares the aspect ratios by cross-multiplying, which avoids a division: w1/h1 < w2/h2 is
    // the same as w1*h2 < w2*h1. The originals have 30/40 = 0.75 and 1600/40 = 40, far enough
    // apart to survive the shrinking to thumbnails.
    EXPECT_LT(first->thumbWidth * second->thumbHeight, second->thumbWidth * first->thumbHeight)
        << "the narrow picture was chosen first";
    EXPECT_EQ(rows()[0]->messageType, MVChatMessageTypeImage);
    EXPECT_EQ(rows()[0]->liveChatSenderIdentifier, 2);
}

// A camera photo is saved to the album first and sent from there.
TEST_F(LiveChatTest, ACameraPhotoIsSavedThenSent) {
    // Must come first: the photo is written to the album before it is sent, and this puts the
    // album into the test's own folder.
    testing_support::installPhotoLibrary(sandboxRoot() / "PhotoLibrary");
    panel->takePhotoWithImage(testing_support::quarteredImage(60, 40));
    EXPECT_TRUE(loop().runUntil([&] { return rows().size() == 1; }));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->messageType, MVChatMessageTypeImage);
}

namespace {

// Counts both notices to the room, so that one sent twice is noticed as well as one left out.
struct RoomListener : MVLiveChatViewControllerDelegate {
    int became = 0;
    int resigned = 0;
    void chatViewControllerDidBecomeFirstResponder(ui::ViewController&) override { ++became; }
    void chatViewControllerDidResignFirstResponder(ui::ViewController&) override { ++resigned; }
};

} // namespace

// The bar shows only while the keyboard or the photo panel is up; the list sits above it, then returns to
// 75 points above the bottom, and the room is told both ways.
TEST_F(LiveChatTest, TheInputBarComesAndGoesWithTheKeyboardAndThePanel) {
    auto listener = std::make_shared<RoomListener>();
    panel->setDelegate(listener);
    EXPECT_TRUE(panel->inputBarView()->isHidden());
    // Negative because the constraint lifts the list's lower edge above the bottom: -75 leaves 75
    // points free below it.
    EXPECT_EQ(panel->chatViewBottomConstraint()->constant(), -75);

    panel->showKeyboard();
    driver->settle();
    EXPECT_FALSE(panel->inputBarView()->isHidden());
    EXPECT_EQ(listener->became, 1);
    // While typing, the list ends at the top of the bar, so the distance is the bar's own height
    // and no longer the fixed 75.
    EXPECT_EQ(panel->chatViewBottomConstraint()->constant(), -panel->inputBarView()->bounds().height());

    // From the keyboard to the photo panel: still typing, nothing told to the room.
    panel->inputBarView()->onMore();
    driver->settle();
    EXPECT_TRUE(panel->inputBarView()->isShowCustomInputView());
    EXPECT_EQ(listener->resigned, 0);
    EXPECT_FALSE(screenshot("live_chat_photo_panel").empty());
    EXPECT_FALSE(panel->inputBarView()->isHidden());

    panel->inputBarView()->hideKeyboardOrCustomInputViewIfNeeded();
    driver->settle();
    EXPECT_TRUE(panel->inputBarView()->isHidden());
    // One notice for the whole visit, although the keyboard and the panel were both up during it.
    EXPECT_EQ(listener->resigned, 1);
    EXPECT_EQ(panel->chatViewBottomConstraint()->constant(), -75);
    // Back at 0, so nothing of the keyboard's or the panel's height is left under the bar the next
    // time it opens.
    EXPECT_EQ(panel->bottomConstraint()->constant(), 0);
    EXPECT_EQ(panel->inputBarView()->cameraLabel()->text(), platform::localized("拍照_键盘"));
    EXPECT_EQ(panel->inputBarView()->photoLabel()->text(), "相册");
}
