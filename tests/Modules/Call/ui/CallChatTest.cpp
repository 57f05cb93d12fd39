// The chat, the course photos and the whiteboard picture over a running call: which messages the call's chat
// lists, following new messages near the bottom, older pages that keep the rows still, the compose bar, the rows'
// actions, the course photos' remembered page, the whiteboard shown and removed, and pictures of each.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "CallUI/MVCallController.h"
#include "CallUI/MVCallScreens.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Base/Services/QBAccountService.h"
#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallSessionContext.h"
#include "Call/MVCallStatus.h"
#include "Call/MVRtcAgoraKit.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatSessionSingle.h"
#include "Chat/MVChatTableHelper.h"
#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"
#include "MainStores/MVNewerGuideManager.h"
#include "Note/MVMyNoteManager.h"
#include "People/MVUserModel.h"
#include "Push/Xpns/MVPushMessage.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/kits/Analytics.h"
#include "ui/Image.h"
#include "ui/Pasteboard.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The two user ids and the room id of the test call. The room must match in the incoming call's
// push data and in the whiteboard notices, because a notice for another room is ignored.
constexpr int64_t kChatCallMe = 6100;
constexpr int64_t kChatCallPeer = 6200;
constexpr int64_t kChatCallRoom = 88;
// The fake clock starts at this second and message times are offsets from it. Stored history lies
// before it, so a message stamped at or after it sorts to the end of the chat.
constexpr int64_t kChatCallT0 = 1700000000;

// A phone whose call requests are recorded, not sent, but the ring acknowledgement an incoming call waits for.
class ChatCallContext : public MVCallSessionContext {
public:
    // The callback is what would issue the request, so leaving it uncalled keeps a path off the
    // network. The path is recorded first in either case, and sent therefore lists requests in the
    // order the session made them, rtc/ringack among them.
    void send(std::string_view path, const std::function<std::shared_ptr<QBRequestHandle>()>& start) override {
        sent.emplace_back(path);
        // answered() waits for the ringing state, which needs the reply to this request. The
        // returned handle is kept so that it lives as long as the context.
        if (path == "rtc/ringack")
            handles.push_back(start());
    }
    std::shared_ptr<MVRtcKit> rtcKitWithType(const std::optional<std::string>&,
                                             std::weak_ptr<MVRtcKitDelegate> delegate) override {
        // The requested kit type is ignored and the Agora kit is made for each call, whichever
        // side started it.
        return MVRtcAgoraKit::create(std::move(delegate));
    }
    int64_t accountMid() const override { return kChatCallMe; }
    // The role follows the edition under test, so the same tests run as teacher in one build and
    // as student in the others.
    bool isTeacher() const override { return kTestEdition == TestEdition::Teacher; }
    void setIsBusy(bool) override {}
    void updateProfile() override {}
    double studentBalance() const override { return 100; }
    void playRingingWithVibrate(bool) override {}
    void stopRinging() override {}
    std::shared_ptr<MVCallScreen> showCall(const std::shared_ptr<MVCallSession>& session) override {
        // If the fixture has already let go of the window, lock() yields null and the controller
        // is shown with a null window.
        return showCallController(session, window.lock());
    }
    void hideCall(const std::shared_ptr<MVCallScreen>& screen) override { hideCallController(screen); }
    void showRecharge() override {}
    void callDidSettle(MVCallSettlement, const nlohmann::json&) override {}
    void showToast(const std::string&) override {}

    // Weak, because the fixture owns the window. A session holding this context then can't keep
    // the window alive after TearDown.
    std::weak_ptr<ui::Window> window;
    std::vector<std::string> sent;
    std::vector<std::shared_ptr<QBRequestHandle>> handles;
};

// Builds a message of the conversation with the peer. The peer id is the same whoever sends it, so
// both directions land in one conversation, and the sender alone decides whether a row is mine.
std::shared_ptr<MVChatMessage> chatMessage(int64_t id, int64_t time, int64_t type, int64_t sender) {
    auto m = MVChatMessage::create();
    m->chatType = MVChatTypeSingle;
    m->messageType = type;
    m->senderId = sender;
    m->peerId = kChatCallPeer;
    m->messageId = id;
    // Local and service id are the same here, so ids must be unique within a test. Sending again
    // can replace the message id, as the resend test shows with 7001.
    m->localId = id;
    m->createTime = time;
    m->content = type == MVChatMessageTypeImage
                     ? json{{"tiny", {{"url", "http://img/" + std::to_string(id) + "_t.jpg"}, {"w", 200}, {"h", 150}}},
                            {"origin", {{"url", "http://img/" + std::to_string(id) + ".jpg"}}}}
                           .dump()
                     : "call note " + std::to_string(id) + " with a few words";
    return m;
}

// Stored messages a few seconds apart, every third one mine.
void storeTexts(int count, int64_t firstId = 1000) {
    std::vector<std::shared_ptr<MVChatMessage>> stored;
    // For a count of 30 this gives ids 1000 to 1029 at times T0 - 1000 to T0 - 971, oldest first.
    // Messages 0, 3, 6 and so on are mine, the rest are the peer's.
    for (int i = 0; i < count; ++i)
        stored.push_back(chatMessage(firstId + i, kChatCallT0 - 1000 + i, MVChatMessageTypeText,
                                     i % 3 == 0 ? kChatCallMe : kChatCallPeer));
    // The size check proves that the store took each message. ASSERT_EQ returns from this helper
    // only, so on a mismatch the calling test is marked failed but runs on.
    ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), static_cast<size_t>(count));
}

ui::ImageRef solidImage(int width, int height, ui::Rgba8 colour) {
    // The cast comes before the multiplication, so the pixel count is computed in size_t and not
    // in int. The height must be at least 2, since the loop below writes to rows 1 and height - 2.
    std::vector<ui::Rgba8> pixels(static_cast<size_t>(width) * height, colour);
    // A white frame, so that the picture's edges show.
    for (int x = 0; x < width; ++x)
        for (int y : {0, 1, height - 2, height - 1})
            pixels[static_cast<size_t>(y) * width + x] = {255, 255, 255, 255};
    return ui::Image::fromPixels(width, height, pixels);
}

// A purchase with the given number of course photos, each with its own address. Zero leaves the
// picture list empty, which is the case where the photo button must stay hidden.
std::shared_ptr<MVCourseDealInfoModel> dealWithPhotos(int64_t dealId, int photos) {
    auto deal = MVCourseDealInfoModel::create();
    deal->dealId = dealId;
    deal->left = 7200;
    deal->courseInfo = MVCourseInfoModel::create();
    for (int i = 0; i < photos; ++i) {
        auto image = MVImageModel::create();
        image->oriUrl = "http://img/course_" + std::to_string(i) + ".jpg";
        deal->courseInfo->mvImages.push_back(image);
    }
    return deal;
}

// Fixture for one call at a time. A test first stores its messages and sets its replies, then
// starts the call with talking() or answered(). Both put the call into session, which TearDown and
// whiteBoardNotice() rely on.
class CallChatTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Made first, the account manager takes the account service's place; the fake goes back in.
        MVAccountManager::sharedManager();
        QBAccountService::install(account);
        account->midValue = kChatCallMe;
        account->nameValue = "Me";
        // The clock has to be set before any call starts, as the tests place their messages
        // relative to this moment.
        clock().set(static_cast<double>(kChatCallT0));
        registerCallScreens();
        service->on(apiPath("im/opensinglechat"), FakeReply::envelope());
        // By default the service has no older messages and says so with more set to false, so
        // paging ends once the local store is used up. A test that needs older messages registers
        // its own reply for the same path before starting the call.
        service->on(apiPath("im/history/msgs"),
                    FakeReply::envelope(
                        {{"ent", {{"items", json::array()}, {"more", false}}}, {"ext", {{"users", json::array()}}}}));
        // Each sent message gets this id from the service. That is why the resent row is later
        // listed as 7001.
        service->on(apiPath("im/sinchat"), FakeReply::envelope({{"msgid", 7001}, {"ct", kChatCallT0}}));
        window = testing_support::makePhoneWindow();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        context = std::make_shared<ChatCallContext>();
        context->window = window;
        MVChatManager::sharedManager();
        auto& analytics = platform::Analytics::shared();
        // The analytics log is shared by the whole process. Clearing it here keeps events of an
        // earlier test out of eventTexts().
        analytics.reset();
        analytics.startWithAppKey("calls", 1, std::nullopt);
    }
    void TearDown() override {
        // Hanging up can hide the call screen through the context, so it happens while window and
        // context still exist. Tests that ended or released the call themselves pass this check
        // without a second hang-up.
        if (session && !session->isEnded())
            session->hangUp();
        // The session is released before the window and context it works with, and the base
        // fixture is torn down last.
        session.reset();
        driver.reset();
        window.reset();
        context.reset();
        ShellTest::TearDown();
    }

    static std::shared_ptr<MVUserModel> peer() {
        auto user = MVUserModel::create();
        user->mid = kChatCallPeer;
        user->name = "Lily";
        return user;
    }

    // A call of mine that is talking, its screen in the in-call state.
    std::shared_ptr<MVCallController> talking(int64_t callType = MVCallTypeFreeTalk,
                                              std::shared_ptr<MVCourseDealInfoModel> deal = nullptr) {
        // Replaces the session of an earlier call, so a test that makes several calls hangs up the
        // previous one first.
        session = MVCallSession::session(context);
        session->callerStartCallWithUser(peer(), callType, 1, deal);
        auto screen = std::dynamic_pointer_cast<MVCallController>(session->callController());
        // ASSERT_TRUE can't be used in a function that returns a value. The failure is recorded
        // here and null is returned, which the caller's own ASSERT_TRUE then turns into a stop.
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        // No real connection is made, so the test reports it by hand. The status goes first, so
        // that the screen already finds a talking session when it is told of the connection, and
        // settle() then lets layout and animations finish.
        session->setStatus(MVCallStatusTalking);
        screen->callSessionDidConnectedWithSession(*session);
        driver->settle();
        return screen;
    }

    // An incoming call answered and talking: the callee's side.
    std::shared_ptr<MVCallController> answered() {
        // The reply has to be queued before the push is delivered, because handling the push sends
        // the acknowledgement.
        service->enqueue(apiPath("rtc/ringack"), FakeReply::envelope());
        session = MVCallSession::session(context);
        // The push data of an incoming call, with the peer as caller and this account as callee.
        // The callee id and the notice's mid both have to be the account's own.
        json data = {{"room", {{"id", kChatCallRoom}, {"caller", kChatCallPeer}, {"callee", kChatCallMe}}},
                     {"sdk", {{"stype", "agora"}, {"ver", "4.0"}}},
                     {"caller", {{"id", kChatCallPeer}, {"name", "Lily"}}},
                     {"calltype", MVCallTypeFreeTalk},
                     {"peer_video", true},
                     {"openvideo", true}};
        auto notice =
            MVPushMessage::modelFromResponseJSONDictionary({{"type", 1001}, {"mid", kChatCallMe}, {"data", data}});
        session->calleeReceiveCallWithPushMessage(*notice);
        // The acknowledgement is answered through the run loop, so ringing isn't reached at once.
        // Answering has to wait for it.
        EXPECT_TRUE(loop().runUntil([&] { return session->status() == MVCallStatusRinging; }));
        auto screen = std::dynamic_pointer_cast<MVCallController>(session->callController());
        if (!screen)
            return nullptr;
        // Answered without my own video, so my picture is off until a test turns it on. The two
        // steps after it report the connection by hand, as in talking().
        screen->answerWithEnableVideo(false);
        session->setStatus(MVCallStatusTalking);
        screen->callSessionDidConnectedWithSession(*session);
        driver->settle();
        return screen;
    }

    // Hands the notice straight to the session, so a call must have been started. A notice with an
    // address shows the picture, and one with an empty address for the same room removes it.
    void whiteBoardNotice(int64_t room, const std::string& url) {
        auto notice = MVPushMessage::modelFromResponseJSONDictionary(
            {{"type", 1008}, {"mid", kChatCallMe}, {"data", {{"room", {{"id", room}}}, {"url", url}}}});
        session->handlePushMessage(*notice);
        driver->settle();
    }

    // Pages the browser over as a swipe would.
    static void turnToPage(QBLPhotoBrowser& browser, size_t page) {
        // Depth-first search that tests a view before its subviews and returns the first scroll
        // view it meets. The lambda calls itself, so it needs a std::function captured by
        // reference.
        std::function<std::shared_ptr<ui::ScrollView>(const std::shared_ptr<ui::View>&)> find =
            [&](const std::shared_ptr<ui::View>& view) -> std::shared_ptr<ui::ScrollView> {
            if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(view))
                return scroll;
            for (const auto& sub : view->subviews())
                if (auto found = find(sub))
                    return found;
            return nullptr;
        };
        auto pages = find(browser.view());
        ASSERT_TRUE(pages);
        // Page n begins n widths from the left, so page 3 of a 390 pt wide browser is at offset
        // 1170. The check after it proves that the browser derived its current page from the
        // offset, which is what it remembers on closing.
        pages->setContentOffset({pages->bounds().width() * static_cast<double>(page), 0}, false);
        ASSERT_EQ(browser.currentIndex(), page);
    }

    // Ids in list order, so front() is the oldest listed message and back() the newest.
    static std::vector<int64_t> listedIds(MVCallController& screen) {
        std::vector<int64_t> ids;
        for (const auto& m : screen.chatPanel()->currectMessageList())
            ids.push_back(m->messageId);
        return ids;
    }

    // The distance from the visible bottom of the chat list to the end of its content.
    static double distanceToEnd(MVCallController& screen) {
        // The bottom inset is covered and doesn't count as visible. With 1000 pt of content,
        // offset 500, height 600 and inset 190 the visible bottom is at 910, so 90 pt are left.
        // Zero means the last row just shows in full.
        auto& table = *screen.icvTableView();
        return table.contentSize().height -
               (table.contentOffset().y + table.bounds().height() - table.contentInset().bottom);
    }

    std::vector<uint8_t> screenPixels(const ui::Rect& rect) {
        // Pending layout is done first, otherwise the picture could show the rows' old places.
        window->layoutIfNeeded();
        auto surface = ui::renderScreen(rect, {1, ui::Color::whiteColor()});
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(surface.get());
        const auto* data = cairo_image_surface_get_data(surface.get());
        const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface.get())) *
                             static_cast<size_t>(cairo_image_surface_get_height(surface.get()));
        // The bytes are copied out because the surface is freed on return. Two results can be
        // compared only when taken from rectangles of the same size.
        return {data, data + bytes};
    }

    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            // An alert that is closing may still be in the view tree, so it is left out. What
            // remains are the alerts the user could still answer.
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }

    static std::vector<std::string> eventTexts() {
        std::vector<std::string> texts;
        for (const auto& event : platform::Analytics::shared().events())
            texts.push_back(event.name + " " + event.attributes.value("tag", std::string()));
        return texts;
    }

    void shoot(const std::string& name) {
        driver->settle();
        window->layoutIfNeeded();
        // The edition is part of the file name, so the runs of the three editions don't overwrite
        // each other's pictures, as in call_chat_teacher.png.
        const std::string edition = forEdition<std::string>("teacher", "student", "kids");
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("call_" + name + "_" + edition + ".png")));
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<ChatCallContext> context;
    // The call in progress. Tests use it to hang up and to report time changes, and a null value
    // tells TearDown that there is nothing left to end.
    std::shared_ptr<MVCallSession> session;
};

} // namespace

// The call's chat is the ordinary conversation with the peer, but lists only its texts and pictures.
TEST_F(CallChatTest, OnlyTextsAndPicturesOfTheConversationAreListed) {
    // One message of each type, all from the peer, so that the type alone decides whether a
    // message is listed.
    const struct {
        int64_t type;
        bool listed;
    } cases[] = {{MVChatMessageTypeText, true},        {MVChatMessageTypeImage, true},
                 {MVChatMessageTypeVoice, false},      {MVChatMessageTypeUserCard, false},
                 {MVChatMessageTypeCard, false},       {MVChatMessageTypeTransfer, false},
                 {MVChatMessageTypeCourseCard, false}, {MVChatMessageTypeLink, false}};
    std::vector<std::shared_ptr<MVChatMessage>> stored;
    std::vector<int64_t> expected;
    int64_t id = 2000;
    for (const auto& c : cases) {
        // The id's last two digits become seconds: 2000 is stored at T0 - 600 and 2007 at T0 -
        // 593. Time order and id order agree, so the expected ids are in list order.
        stored.push_back(chatMessage(id, kChatCallT0 - 600 + id % 100, c.type, kChatCallPeer));
        if (c.listed)
            expected.push_back(id);
        ++id;
    }
    // The messages are stored before the call starts, so the chat finds them when it opens.
    ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), stored.size());
    auto screen = talking();
    ASSERT_TRUE(screen && screen->chatPanel()->chatSession());
    EXPECT_EQ(listedIds(*screen), expected);
    // The ordinary conversation keeps everything, its time tip too.
    const auto& all = screen->chatPanel()->chatSession()->chatMessageList;
    // Strictly more than was stored, because the conversation adds its time tip to the eight
    // messages. The call's list filters a view of it and must not remove anything from the
    // conversation itself.
    EXPECT_GT(all.size(), stored.size());
    EXPECT_TRUE(std::ranges::any_of(all, [](const auto& m) { return m->localType != MVChatMessageLocalTypeMessage; }));
    EXPECT_EQ(screen->icvTableView()->numberOfRowsInSection(0), static_cast<long>(expected.size()));

    // Row models: the call style, kept by row id, the sender mine or the peer.
    auto first = screen->chatPanel()->cellModelWithIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cellType(), MVChatCellTypeCall);
    // Asking again returns the same object, so a row's model is kept and not rebuilt on each
    // request.
    EXPECT_EQ(screen->chatPanel()->cellModelWithIndex(0), first);
    // An index just past the last row gives null instead of reading beyond the list.
    EXPECT_FALSE(screen->chatPanel()->cellModelWithIndex(expected.size()));
}

// A message coming in follows to the bottom only while the end of the list is less than 80 pt below what shows.
TEST_F(CallChatTest, ANewMessageScrollsToItOnlyWithin80PointsOfTheBottom) {
    storeTexts(30);
    auto screen = talking();
    ASSERT_TRUE(screen);
    auto& table = *screen->icvTableView();
    // The 200 pt margin is more than the largest distance tried below, 150, so each start position
    // is a real scroll offset and not one above the top.
    ASSERT_GT(table.contentSize().height, table.bounds().height() + 200) << "enough rows to scroll";
    EXPECT_NEAR(distanceToEnd(*screen), 0, 0.5) << "opens at the last row";
    // Ids from 5000 and times from T0 on put each new message after all stored ones, at the end of
    // the list.
    int64_t next = 5000;
    // 79 and 80 lie on either side of the limit. The comparison is strict, so 79 follows and 80
    // stays.
    for (double distance : {0.0, 79.0, 80.0, 150.0}) {
        SCOPED_TRACE(distance);
        // The offset at which the last row just shows. With content 1000, height 600 and bottom
        // inset 190 it is 590. It is worked out anew each time, since the row added in the
        // previous round made the content longer.
        const double end = table.contentSize().height - table.bounds().height() + table.contentInset().bottom;
        table.setContentOffset({0, end - distance}, false);
        driver->settle();
        // Read after settling, so that any correction of the offset by the table itself isn't
        // taken for a reaction to the new message.
        const double before = table.contentOffset().y;
        screen->chatPanel()->chatSession()->addMessages(
            {chatMessage(next, kChatCallT0 + next - 5000, MVChatMessageTypeText, kChatCallPeer)});
        driver->settle();
        EXPECT_EQ(listedIds(*screen).back(), next);
        if (distance < MVCallChatPanel::kFollowDistance)
            EXPECT_NEAR(distanceToEnd(*screen), 0, 0.5) << "follows to the new row";
        else
            EXPECT_DOUBLE_EQ(table.contentOffset().y, before) << "stays where the user scrolled";
        ++next;
    }
}

// Paging up keeps the rows that showed where they were, to the pixel; the loading header goes once the service
// has no more.
TEST_F(CallChatTest, OlderPagesKeepTheRowsOnScreenStill) {
    storeTexts(70);
    auto screen = talking();
    ASSERT_TRUE(screen);
    auto& table = *screen->icvTableView();
    // Seventy texts are more than the first page holds, so there is something left to load and the
    // loading header is up.
    ASSERT_TRUE(screen->chatPanel()->chatSession()->hasMore());
    ASSERT_TRUE(table.tableHeaderView());
    EXPECT_DOUBLE_EQ(table.tableHeaderView()->frame().height(), MVCallChatPanel::kLoadingHeaderHeight);
    // Null as the target gives window coordinates, which is what the screen rendering takes.
    const auto tableRect = table.convertRectTo(table.bounds(), nullptr);
    // The limit of six rounds makes the test fail at the checks below, rather than loop forever,
    // if hasMore() never turns false.
    for (int page = 0; page < 6 && screen->chatPanel()->chatSession()->hasMore(); ++page) {
        SCOPED_TRACE(page);
        // The top of the content is at minus the top inset and not at zero.
        table.setContentOffset({0, -table.contentInset().top}, false);
        driver->settle();
        const size_t count = screen->chatPanel()->currectMessageList().size();
        // Below the header and its spinner, which reaches a little further down; the scroll indicator's edge
        // left out.
        const double header = (table.tableHeaderView() ? table.tableHeaderView()->frame().height() : 0) + 30;
        const ui::Rect region{tableRect.minX(), tableRect.minY() + header, tableRect.width() - 10,
                              tableRect.height() - header};
        const auto pixels = screenPixels(region);
        // Called directly, this is the event that loads the next older page. The pixels before it
        // were taken with the list already resting at its top.
        screen->chatPanel()->scrollViewDidScrollToTop(table);
        ASSERT_TRUE(loop().runUntil([&] { return !screen->chatPanel()->isLoadingHistory(); }));
        driver->settle();
        EXPECT_GT(screen->chatPanel()->currectMessageList().size(), count);
        // Rows put in above push the old ones down, so the offset must grow by the same height:
        // 1000 pt of older rows need 1000 pt more offset, less the header's height if it goes.
        // Comparing inside EXPECT_TRUE avoids printing whole pixel buffers on failure.
        EXPECT_TRUE(screenPixels(region) == pixels) << "the rows stay still";
    }
    EXPECT_FALSE(screen->chatPanel()->chatSession()->hasMore());
    EXPECT_FALSE(table.tableHeaderView()) << "the loading header goes with the last page";
    // The first stored id is at the front, so paging reached the oldest message and skipped no
    // page at that end.
    EXPECT_EQ(listedIds(*screen).front(), 1000);
}

// The store's last page goes in while the service is asked, and a message arrives meanwhile: the rows that
// showed stay where they were, the new one at the bottom moves nothing.
TEST_F(CallChatTest, AMessageArrivingDuringTheServicePageMovesNothing) {
    storeTexts(25);
    // Four messages known to the service but not to the store, ids 900 to 903. They are older than
    // the stored texts, which start at T0 - 1000, so they belong at the very top.
    json older = json::array();
    for (int i = 0; i < 4; ++i)
        older.push_back({{"ctype", MVChatTypeSingle},
                         {"mtype", MVChatMessageTypeText},
                         {"uid", kChatCallPeer},
                         {"peerid", kChatCallPeer},
                         {"msgid", 900 + i},
                         {"ct", kChatCallT0 - 5000 + i * 30},
                         {"content", "an older word " + std::to_string(i)}});
    const std::string history = apiPath("im/history/msgs");
    // The reply is held back until released, which gives the test a moment between request and
    // answer to let a message in. It replaces the default empty page and must be set before the
    // call starts.
    service->on(history,
                FakeReply::envelope({{"ent", {{"items", older}, {"more", false}}}, {"ext", {{"users", json::array()}}}})
                    .heldUntilReleased());
    auto screen = talking();
    ASSERT_TRUE(screen);
    auto& table = *screen->icvTableView();
    const auto tableRect = table.convertRectTo(table.bounds(), nullptr);
    // Pages that come from the store alone finish at once and skip the branch below. The flag
    // proves that the service was asked at some point, so the test can't pass without trying its
    // main case.
    bool askedService = false;
    for (int page = 0; page < 4 && screen->chatPanel()->chatSession()->hasMore(); ++page) {
        SCOPED_TRACE(page);
        table.setContentOffset({0, -table.contentInset().top}, false);
        driver->settle();
        const double header = (table.tableHeaderView() ? table.tableHeaderView()->frame().height() : 0) + 30;
        const ui::Rect region{tableRect.minX(), tableRect.minY() + header, tableRect.width() - 10,
                              tableRect.height() - header};
        const auto pixels = screenPixels(region);
        screen->chatPanel()->scrollViewDidScrollToTop(table);
        if (screen->chatPanel()->isLoadingHistory()) {
            askedService = true;
            // Waits until the request has really gone out, so that the new message falls between
            // question and answer. It also demands exactly one request, as a second would keep the
            // count from being 1.
            ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(history).size() == 1; }));
            // Time T0 + 900 makes it the newest message. The list rests at its top, far from the
            // end, so it must not scroll down to it.
            screen->chatPanel()->chatSession()->addMessages(
                {chatMessage(5000, kChatCallT0 + 900, MVChatMessageTypeText, kChatCallPeer)});
            driver->settle();
            EXPECT_TRUE(screenPixels(region) == pixels) << "while the service is asked";
            // Without the release the load would never finish and the wait below would time out.
            service->releaseHeld();
        }
        ASSERT_TRUE(loop().runUntil([&] { return !screen->chatPanel()->isLoadingHistory(); }));
        driver->settle();
        EXPECT_TRUE(screenPixels(region) == pixels) << "the rows stay still";
    }
    EXPECT_TRUE(askedService);
    EXPECT_FALSE(table.tableHeaderView());
    // Both ends are checked: the service's oldest message came in at the top, and the one that
    // arrived during the request wasn't lost when the page was merged.
    EXPECT_EQ(listedIds(*screen).front(), 900);
    EXPECT_EQ(listedIds(*screen).back(), 5000);
}

// Return sends the text from the call; the bar opens over the call and hides the info, and closes back.
TEST_F(CallChatTest, TheComposeBarOpensOverTheCallAndSendsFromTheCall) {
    auto deal = dealWithPhotos(41, 2);
    auto screen = talking(MVCallTypeCourse, deal);
    ASSERT_TRUE(screen);
    screen->updateNavbarPhotoButtonVisibility();
    ASSERT_TRUE(screen->bnPhoto());
    EXPECT_FALSE(screen->bnPhoto()->isHidden()) << "in the call with course photos";
    // The two gaps with the bar closed. The same values are checked again at the end, to show that
    // closing the bar restores the layout completely.
    EXPECT_DOUBLE_EQ(screen->inCallViewTopGap(), 221);
    EXPECT_DOUBLE_EQ(screen->icvTableViewBottomGap(), 190);

    screen->onChat();
    EXPECT_FALSE(screen->chatPanel()->composeBarView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->inCallViewTopGap(), 30);
    // The gap changes at once, but the info view fades out, so its alpha and hidden state are
    // checked only after the animation has run.
    driver->settle();
    EXPECT_TRUE(screen->bnPhoto()->isHidden()) << "not while the bar shows";
    EXPECT_DOUBLE_EQ(screen->infoView()->alpha(), 0);
    EXPECT_TRUE(screen->infoView()->isHidden());
    EXPECT_TRUE(screen->containerView()->isHidden());
    const double barTop = screen->chatPanel()->composeBarView()->frame().minY();
    // The chat list ends 15 pt above the compose bar. In a view 844 pt high with the bar's top at
    // 700, the gap is 844 - 700 + 15 = 159.
    EXPECT_DOUBLE_EQ(screen->icvTableViewBottomGap(), screen->view()->bounds().height() - barTop + 15);

    screen->chatPanel()->composeBarView()->textView()->setText("Hello from the call");
    screen->chatPanel()->inputBarViewSubmitWithText(*screen->chatPanel()->composeBarView(), "Hello from the call");
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/sinchat")).empty(); }));
    const auto request = service->requestsTo(apiPath("im/sinchat")).front();
    // The body may be JSON or form text, and the check below accepts either spelling. What counts
    // is that the message is sent with scene 2.
    const std::string body = request.json ? request.json->dump() : request.body;
    EXPECT_NE(body.find("scene"), std::string::npos);
    EXPECT_TRUE(body.find("\"scene\":2") != std::string::npos || body.find("scene=2") != std::string::npos) << body;
    EXPECT_EQ(screen->chatPanel()->currectMessageList().back()->content, "Hello from the call");

    // Giving up the focus closes the bar. The hidden flags and gaps are back immediately, while
    // the alpha is checked after settling, since the info view fades in.
    screen->chatPanel()->composeBarView()->resignFirstResponder();
    EXPECT_TRUE(screen->chatPanel()->composeBarView()->isHidden());
    EXPECT_FALSE(screen->infoView()->isHidden());
    EXPECT_FALSE(screen->bnPhoto()->isHidden());
    EXPECT_DOUBLE_EQ(screen->inCallViewTopGap(), 221);
    EXPECT_DOUBLE_EQ(screen->icvTableViewBottomGap(), 190);
    driver->settle();
    EXPECT_DOUBLE_EQ(screen->infoView()->alpha(), 1);
    const auto events = eventTexts();
    // This event is expected only in the student and kids editions.
    if (kTestEdition != TestEdition::Teacher)
        EXPECT_NE(std::ranges::find(events, "s_call_page 发送消息"), events.end());
}

// The rows' actions: resend from the call, copy, delete, the first translation's language picker, the notes'
// stand-in, and the pictures of the chat in a browser at the tapped one.
TEST_F(CallChatTest, TheRowsActionsWorkOverTheCall) {
    // The voice message isn't listed, so the rows are 3000, 3002 and 3003. In the steps below
    // rows[0] and rows[2] are pictures and rows[1] is my text.
    std::vector<std::shared_ptr<MVChatMessage>> stored = {
        chatMessage(3000, kChatCallT0 - 50, MVChatMessageTypeImage, kChatCallPeer),
        chatMessage(3001, kChatCallT0 - 40, MVChatMessageTypeVoice, kChatCallPeer),
        chatMessage(3002, kChatCallT0 - 30, MVChatMessageTypeText, kChatCallMe),
        chatMessage(3003, kChatCallT0 - 20, MVChatMessageTypeImage, kChatCallMe)};
    // Set before storing, so the call opens with a message that has already failed and can be
    // resent.
    stored[2]->sendStatus = MVChatSendStatusFailed;
    ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), stored.size());
    auto screen = talking();
    ASSERT_TRUE(screen);
    // A bare cell that is in no table. It only fills the delegate methods' parameter, and the
    // message passed along decides which row is acted on.
    auto cell = std::make_shared<MVChatLeftCell>();
    const auto rows = screen->chatPanel()->currectMessageList();
    ASSERT_EQ(rows.size(), 3u);

    screen->chatPanel()->copyAtCell(*cell, "copied words");
    EXPECT_EQ(ui::Pasteboard::general().string(), "copied words");

    // The second picture of the chat opens on the second page.
    screen->chatPanel()->imageClickedAtCell(*cell, rows[2]);
    driver->settle();
    ASSERT_TRUE(screen->chatPanel()->photoBrowserHelper()->browser());
    // The browser gets the originals of the chat's pictures and skips the text between them, so
    // 3003 is the third row but page index 1.
    EXPECT_EQ(screen->chatPanel()->photoBrowserHelper()->urls(),
              (std::vector<std::string>{"http://img/3000.jpg", "http://img/3003.jpg"}));
    EXPECT_EQ(screen->chatPanel()->photoBrowserHelper()->browser()->initialPageIndex(), 1u);
    // The browser has to be gone before the next step, which presents a screen of its own.
    screen->chatPanel()->photoBrowserHelper()->dismiss();
    driver->settle();

    // The first translation asks for the language over the call.
    MVNewerGuideManager::sharedManager()->setShowLanguageSettingWhenTranslate(true);
    screen->chatPanel()->translateAtCell(*cell, rows[1]);
    driver->settle();
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_FALSE(MVNewerGuideManager::sharedManager()->showLanguageSettingWhenTranslate());
    presented->dismissViewControllerAnimated(false);
    driver->settle();
    EXPECT_FALSE(screen->view()->isHidden());
    // Presenting the picker must not leave the call screen detached, so its place directly in the
    // window is checked after the dismissal.
    EXPECT_EQ(screen->view()->superview(), window) << "the call screen is back over the window";

    // The line joins the draft note of the conversation with the peer and is marked as added.
    screen->chatPanel()->appendNoteAtCell(*cell, rows[1]);
    driver->settle();
    ASSERT_EQ(MVMyNoteManager::sharedManager()->draftNoteList.size(), 1u);
    EXPECT_EQ(MVMyNoteManager::sharedManager()->draftNoteList.front()->chatId, kChatCallPeer);
    EXPECT_EQ(MVMyNoteManager::sharedManager()->draftNoteList.front()->content, rows[1]->appendNoteText());
    EXPECT_TRUE(rows[1]->isAppendNote());
    EXPECT_FALSE(screen->presentedViewController());

    // Resend asks first and sends from the call.
    screen->chatPanel()->resendClickedAtCell(*cell, rows[1]);
    driver->settle();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().back()->titleLabel()->text(), "重新发送？");
    // The right button confirms. Nothing is sent until then, so the request awaited next comes
    // from the confirmation.
    alerts().back()->onRightButton(*alerts().back()->rightButton());
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/sinchat")).empty(); }));
    const auto request = service->requestsTo(apiPath("im/sinchat")).front();
    const std::string body = request.json ? request.json->dump() : request.body;
    EXPECT_TRUE(body.find("\"scene\":2") != std::string::npos || body.find("scene=2") != std::string::npos) << body;
    // The request arriving at the service isn't the end of sending. The status changes when the
    // reply has been handled, and only then does the row have its new id.
    ASSERT_TRUE(loop().runUntil([&] { return rows[1]->sendStatus == MVChatSendStatusSent; }));
    driver->settle();

    screen->chatPanel()->deleteAtCell(*cell, rows[0]);
    driver->settle();
    // 3000 is deleted and 3002 has become 7001. The resent row stays ahead of 3003, although the
    // reply gives it a later time.
    EXPECT_EQ(listedIds(*screen), (std::vector<int64_t>{7001, 3003})) << "the resent one has the service's id";
}

// Closed on the fourth photo, the course photos open there again, in this call and the next on the purchase;
// with three photos left they open on the third.
TEST_F(CallChatTest, TheCoursePhotosOpenWhereTheyWereLeftForThePurchase) {
    auto screen = talking(MVCallTypeCourse, dealWithPhotos(77, 5));
    ASSERT_TRUE(screen);
    screen->onPhoto();
    driver->settle();
    auto helper = screen->coursePhotoBrowserHelper();
    ASSERT_TRUE(helper && helper->browser());
    EXPECT_EQ(helper->urls()->size(), 5u);
    EXPECT_EQ(helper->browser()->initialPageIndex(), 0u);
    // Index 3 is the fourth photo. Dismissing the browser is what stores the page under the
    // purchase's id.
    turnToPage(*helper->browser(), 3);
    helper->dismiss();
    driver->settle();
    EXPECT_EQ(MVAppConfigManager::sharedManager()->coursePhotoIndexForDealId(77), 3u);
    session->hangUp();
    driver->settle();

    // The remembered page is 3. With five photos it opens at 3, with three photos at the last
    // index, 2, and another purchase has nothing remembered and opens at 0.
    const struct {
        int64_t dealId;
        int photos;
        size_t page;
    } cases[] = {{77, 5, 3}, {77, 3, 2}, {78, 5, 0}};
    for (const auto& c : cases) {
        // The trace number joins purchase and photo count: 775, 773 and 785.
        SCOPED_TRACE(c.dealId * 10 + c.photos);
        screen = talking(MVCallTypeCourse, dealWithPhotos(c.dealId, c.photos));
        ASSERT_TRUE(screen);
        screen->onPhoto();
        driver->settle();
        helper = screen->coursePhotoBrowserHelper();
        ASSERT_TRUE(helper && helper->browser());
        EXPECT_EQ(helper->browser()->initialPageIndex(), c.page);
        // Hiding the call screen closes the browser.
        screen->showView(false);
        driver->settle();
        EXPECT_FALSE(helper->browser());
        // The call has to end here, since talking() in the next round starts a new one in its
        // place.
        session->hangUp();
        driver->settle();
    }

    // No photos: no button and nothing opens.
    screen = talking(MVCallTypeCourse, dealWithPhotos(79, 0));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->bnPhoto()->isHidden());
    screen->onPhoto();
    // The helper exists even without photos, so it is the missing browser that shows nothing was
    // opened.
    EXPECT_FALSE(screen->coursePhotoBrowserHelper()->browser());
}

// The whiteboard notice of this room covers the peer's video and the chat; removed, both come back. The callee
// sees the peer's picture in a corner and removes the whiteboard with a tap on it.
TEST_F(CallChatTest, TheWhiteboardCoversThePeersVideoUntilRemoved) {
    // The test needs the callee's side, where the peer's picture appears in the corner while a
    // whiteboard shows.
    auto screen = answered();
    ASSERT_TRUE(screen);
    screen->setIsPeerVideoOn(true);
    ASSERT_FALSE(screen->vvPeerVideoView()->isHidden());

    whiteBoardNotice(kChatCallRoom + 1, "http://img/board.png");
    EXPECT_TRUE(screen->whiteBoardImageView()->isHidden()) << "another room's notice";

    whiteBoardNotice(kChatCallRoom, "http://img/board.png");
    EXPECT_FALSE(screen->whiteBoardImageView()->isHidden());
    EXPECT_TRUE(screen->vvPeerVideoView()->isHidden());
    EXPECT_TRUE(screen->audioView()->isHidden());
    EXPECT_TRUE(screen->icvTableView()->isHidden());
    EXPECT_TRUE(screen->myVideoViewContainer()->isHidden());
    EXPECT_FALSE(screen->peerSquareHeadPicImageView()->isHidden());
    // The peer's video coming on again stays under the whiteboard, and so does the avatar without video.
    screen->setIsPeerVideoOn(true);
    // Turning the video on or off while the whiteboard is up changes what will show afterwards,
    // not what shows now. Both directions are tried because each would otherwise reveal a
    // different view.
    EXPECT_TRUE(screen->vvPeerVideoView()->isHidden());
    screen->setIsPeerVideoOn(false);
    EXPECT_TRUE(screen->audioView()->isHidden());
    // The video is left on, so that removing the whiteboard has to bring back the video and not
    // the avatar.
    screen->setIsPeerVideoOn(true);

    ASSERT_TRUE(driver->tap(screen->peerSquareHeadPicImageView()));
    // The tap only asks for the removal. The context records the request without sending it, so
    // the whiteboard goes when the notice with the empty address arrives below.
    EXPECT_EQ(context->sent.back(), "rtc/whiteboard/set");

    whiteBoardNotice(kChatCallRoom, "");
    EXPECT_TRUE(screen->whiteBoardImageView()->isHidden());
    EXPECT_FALSE(screen->vvPeerVideoView()->isHidden());
    EXPECT_FALSE(screen->icvTableView()->isHidden());
    EXPECT_TRUE(screen->peerSquareHeadPicImageView()->isHidden());
    EXPECT_TRUE(screen->audioView()->isHidden()) << "the peer's video shows instead";
}

// The chat screen is one of the conversation's delegates while it lives, and keeps the badge down while shown.
TEST_F(CallChatTest, TheScreenLeavesTheConversationWhenItGoes) {
    auto screen = talking();
    ASSERT_TRUE(screen);
    // Holding the conversation here lets it outlive the screen, so that its state can be checked
    // after the screen is gone.
    auto chat = screen->chatPanel()->chatSession();
    ASSERT_TRUE(chat);
    const auto delegates = [&] {
        // Only delegates that are still alive are counted. The last check of the test is stricter:
        // the list must be empty, so the screen has to remove its entry and not just leave an
        // expired one.
        return std::ranges::count_if(chat->delegates(), [](const auto& weak) { return !weak.expired(); });
    };
    EXPECT_EQ(delegates(), 1);
    EXPECT_TRUE(chat->forbidBadgeIncrease);
    screen->showView(false);
    EXPECT_FALSE(chat->forbidBadgeIncrease);
    // Shown again before hanging up, so that the badge flag is set once more and its clearing at
    // the end is due to the screen going away.
    screen->showView(true);
    session->hangUp();
    driver->settle();
    session.reset();
    // The local pointer alone would keep the screen alive, so it is dropped along with the session
    // before the checks.
    screen.reset();
    EXPECT_FALSE(chat->forbidBadgeIncrease);
    EXPECT_EQ(delegates(), 0);
    EXPECT_TRUE(chat->delegates().empty());
}

// Pictures looked at by eye: the chat over the call with texts and a picture, the compose bar open, the
// whiteboard over the peer's video.
TEST_F(CallChatTest, PicturesOfTheChatAndTheWhiteboard) {
    const auto photo = solidImage(200, 150, {230, 140, 40, 255})->pngData();
    const auto board = solidImage(300, 200, {250, 240, 200, 255})->pngData();
    ASSERT_TRUE(photo && board);
    // The fake service hands out the pictures by path, and the messages use its full address for
    // the same path, so loading runs through the ordinary image manager.
    service->on("/img/fox.png", FakeReply::bytes(*photo, "image/png"));
    service->on("/img/board.png", FakeReply::bytes(*board, "image/png"));
    std::vector<std::shared_ptr<MVChatMessage>> stored = {
        chatMessage(4000, kChatCallT0 - 50, MVChatMessageTypeText, kChatCallPeer),
        chatMessage(4001, kChatCallT0 - 40, MVChatMessageTypeText, kChatCallMe),
        chatMessage(4002, kChatCallT0 - 30, MVChatMessageTypeImage, kChatCallPeer),
        chatMessage(4003, kChatCallT0 - 20, MVChatMessageTypeText, kChatCallPeer)};
    // Replaces the generated content before storing, so that the screenshots show a readable
    // conversation.
    stored[0]->content = "Shall we read the fox story?";
    stored[1]->content = "Yes please, I like the fox.";
    stored[2]->content = json{{"tiny", {{"url", service->url("/img/fox.png")}, {"w", 200}, {"h", 150}}},
                              {"origin", {{"url", service->url("/img/fox.png")}}}}
                             .dump();
    stored[3]->content = "What colour is the fox?";
    ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), stored.size());
    auto screen = answered();
    ASSERT_TRUE(screen);
    screen->setIsPeerVideoOn(false);
    screen->callSessionTimeChangeWithSession(*session, 95);
    // The picture loads asynchronously. Waiting for it in the cache keeps the screenshot from
    // being taken before it is there.
    ASSERT_TRUE(loop().runUntil(
        [&] { return MVWebImageManager::sharedManager()->cachedImage(service->url("/img/fox.png")) != nullptr; }));
    shoot("chat");
    // No line of the chat covers the peer's face or name.
    const auto listTop = screen->icvTableView()->convertRectTo(screen->icvTableView()->bounds(), nullptr).minY();
    for (const auto& peerView : {std::static_pointer_cast<ui::View>(screen->avAvatarImageView()),
                                 std::static_pointer_cast<ui::View>(screen->avNameLabel())}) {
        ASSERT_FALSE(peerView->isHidden());
        // Both edges are in window coordinates, so the lower edge of the avatar and of the name
        // may at most touch the top of the chat list.
        EXPECT_LE(peerView->convertRectTo(peerView->bounds(), nullptr).maxY(), listTop);
    }

    screen->onChat();
    screen->chatPanel()->composeBarView()->textView()->setText("Orange!");
    shoot("chat_compose");
    // With one's own picture on, the chat opened over the call starts below it: no line goes under it.
    screen->setIsMyVideoOn(true);
    window->layoutIfNeeded();
    const auto& mine = screen->myVideoViewContainer();
    ASSERT_FALSE(mine->isHidden());
    const auto& list = screen->icvTableView();
    EXPECT_GE(list->convertRectTo(list->bounds(), nullptr).minY(), mine->convertRectTo(mine->bounds(), nullptr).maxY());
    // A list squeezed to nothing would also pass the position check above, so it must still have
    // some height.
    EXPECT_GT(list->bounds().height(), 0);
    shoot("chat_compose_own_video");
    // My picture and the compose bar are put away again, so the whiteboard is shot over the plain
    // call.
    screen->setIsMyVideoOn(false);
    screen->chatPanel()->composeBarView()->resignFirstResponder();
    driver->settle();

    screen->setIsPeerVideoOn(true);
    // A flat blue picture fills the video view, so the screenshot would show at once if the video
    // weren't covered by the whiteboard.
    screen->vvPeerVideoView()->layer().setContents(solidImage(160, 120, {40, 90, 160, 255}));
    whiteBoardNotice(kChatCallRoom, service->url("/img/board.png"));
    // The whiteboard view is shown before its picture has loaded, so the shot waits for the image
    // itself.
    ASSERT_TRUE(loop().runUntil([&] { return screen->whiteBoardImageView()->image() != nullptr; }));
    shoot("whiteboard");
}

// The callee's way to put a picture over the call: a one-photo picker whose choice goes to the room.
TEST_F(CallChatTest, TheCalleePutsAChosenPictureOverTheCall) {
    auto screen = answered();
    ASSERT_TRUE(screen);
    // Answering the call has already recorded requests and events. Both logs are emptied because
    // the checks below compare them whole.
    context->sent.clear();
    platform::Analytics::shared().reset();
    platform::Analytics::shared().startWithAppKey("calls", 1, std::nullopt);
    screen->pickWhiteBoardImage();
    driver->settle();
    auto navigation = std::dynamic_pointer_cast<MVNavigationController>(screen->presentedViewController());
    // The picker comes inside a navigation controller, as its first screen, so the presented
    // controller isn't the picker itself.
    ASSERT_TRUE(navigation && !navigation->viewControllers().empty());
    auto picker =
        std::dynamic_pointer_cast<QBAssetsMultiSelectionViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->tag(), MVCallController::kWhiteBoardPickerTag);
    auto image = MVImageModel::create();
    image->oriUrl = "http://img/course_2.jpg";
    // Reports the choice directly through the picker's delegate method instead of tapping through
    // the photo library. The request is recorded before the call returns, so it can be checked
    // without waiting, while the picker's closing needs settle().
    screen->assetsMultiSelectViewControllerWillCompleteWithImage(*picker, image);
    EXPECT_EQ(context->sent, std::vector<std::string>{"rtc/whiteboard/set"});
    driver->settle();
    EXPECT_FALSE(screen->presentedViewController()) << "the picker closes";
    // Only the teacher edition checks events here: opening the picker first, then sharing the
    // picture, in that order and with nothing in between.
    if (kTestEdition == TestEdition::Teacher)
        EXPECT_EQ(eventTexts(),
                  (std::vector<std::string>{"t_call_page 点击分享图片白板", "t_call_page 成功分享图片白板"}));
}
