// The chat bar and the one-to-one and group chat screens, driven through the window against the loopback fake:
// modes and the hold-to-record sequence, session binding, insets and scrolling, paging that keeps the view in
// place, recording, row and menu answers, appearing and leaving, and the group's mentions and membership.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/NotificationRecorder.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "ChatUI/MVChatGroupController.h"

#include "ChatGroup/MVSelectReplyControllerDelegate.h"
#include "ChatUI/MVChatInputBarView.h"
#include "ChatUI/MVChatScreens.h"
#include "ChatUI/MVChatSingleController.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBNotice.h"
#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatSessionBase.h"
#include "Chat/MVChatTableHelper.h"
#include "ChatRows/MVChatBaseCell.h"
#include "ChatRows/MVChatCellHelper.h"
#include "ChatRows/MVChatContentView.h"
#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVNewerGuideManager.h"
#include "Media/MVVoiceModel.h"
#include "MediaUI/MVAudioRecorder.h"
#include "Note/MVMyNoteManager.h"
#include "People/MVUserInfoManager.h"
#include "RoutingUI/MVLinkMessageWebViewController.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/NotificationCenter.h"
#include "platform/kits/Permissions.h"
#include "ui/GestureRecognizer.h"
#include "ui/MenuController.h"
#include "ui/Pasteboard.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

std::shared_ptr<MVChatMessage> message(int64_t id, int64_t time, int64_t type = MVChatMessageTypeText,
                                       int64_t chatType = MVChatTypeSingle, int64_t sender = kPeer) {
    auto m = MVChatMessage::create();
    m->chatType = chatType;
    m->messageType = type;
    m->senderId = sender;
    // A group message of mine has no peer: that is what puts it on my side.
    m->peerId = chatType == MVChatTypeSingle ? kPeer : (sender == kMe ? 0 : sender);
    m->dialogId = chatType == MVChatTypeSingle ? 0 : kGroup;
    m->messageId = id;
    m->localId = id;
    m->createTime = time;
    m->content = type == MVChatMessageTypeImage
                     ? json{{"tiny", {{"url", "http://img/" + std::to_string(id) + "_t.jpg"}, {"w", 200}, {"h", 150}}},
                            {"origin", {{"url", "http://img/" + std::to_string(id) + ".jpg"}}}}
                           .dump()
                     : "message " + std::to_string(id) + " with a few words in it";
    return m;
}

// What the bar tells its screen, in order.
struct BarListener : MVChatInputBarViewDelegate {
    std::vector<std::string> calls;
    void takePhotoClicked() override { calls.push_back("photo"); }
    void addImageClicked() override { calls.push_back("image"); }
    void sendBounusClicked() override { calls.push_back("bounus"); }
    void didStartRecord() override { calls.push_back("start"); }
    void finishRecord() override { calls.push_back("finish"); }
    void cancelRecord() override { calls.push_back("cancel"); }
};

class ChatScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The screens read the account manager, which installs itself as the account service when made: made
        // first, the fake takes its place back (else the signed-in id reads 0: my rows go to the left and the
        // chat store opens another account's file).
        MVAccountManager::sharedManager();
        QBAccountService::install(account);
        account->midValue = kMe;
        account->nameValue = "Me";
        clock().set(static_cast<double>(kT0));
        registerChatScreens();
        auto permissions = platform::PermissionsStandIn::installed();
        for (auto kind : {platform::PermissionKind::Microphone, platform::PermissionKind::Camera,
                          platform::PermissionKind::PhotoLibrary})
            permissions->setAuthorizationStatus(kind, platform::PermissionStatus::Authorized);
        service->on(apiPath("im/opensinglechat"), FakeReply::envelope());
        service->on(apiPath("im/history/msgs"),
                    FakeReply::envelope(
                        {{"ent", {{"items", json::array()}, {"more", false}}}, {"ext", {{"users", json::array()}}}}));
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        root = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        peer = MVUserModel::create();
        peer->mid = kPeer;
        peer->name = "Lily";
        MVChatManager::sharedManager();
    }

    void TearDown() override {
        MVChatGroupController::setMembershipCheck({});
        driver.reset();
        window.reset();
        navigation.reset();
        root.reset();
        ShellTest::TearDown();
    }

    // Stored one-to-one messages, a second apart (one time tip heads them all).
    static void store(int count, int64_t firstId = 1000, int64_t chatType = MVChatTypeSingle) {
        Messages stored;
        for (int i = 0; i < count; ++i)
            stored.push_back(message(firstId + i, kT0 - 1000 + i, MVChatMessageTypeText, chatType,
                                     i % 3 == 0 ? kMe : (chatType == MVChatTypeSingle ? kPeer : 77)));
        ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), static_cast<size_t>(count));
    }

    template <class T> std::shared_ptr<T> open(std::shared_ptr<T> screen) {
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }

    std::shared_ptr<MVChatSingleController> openSingle() {
        return open(std::make_shared<MVChatSingleController>(peer));
    }

    // The rows on screen, by message id, with their place in the window.
    std::vector<std::pair<int64_t, double>> rowsOnScreen(MVChatBaseController& screen) {
        window->layoutIfNeeded();
        std::vector<std::pair<int64_t, double>> rows;
        auto& table = *screen.tableView();
        for (auto path : table.indexPathsForVisibleRows()) {
            auto m = screen.currectMessageList()[static_cast<size_t>(path.row)];
            if (m->localType != MVChatMessageLocalTypeMessage)
                continue;
            double y = table.rectForRowAtIndexPath(path).minY() - table.contentOffset().y;
            rows.emplace_back(m->messageId, y);
        }
        return rows;
    }

    // Older messages as the history service lists them, before every stored one.
    static json olderServiceItems(int count) {
        json items = json::array();
        for (int i = 0; i < count; ++i)
            items.push_back({{"ctype", MVChatTypeSingle},
                             {"mtype", MVChatMessageTypeText},
                             {"uid", kPeer},
                             {"peerid", kPeer},
                             {"msgid", 900 + i},
                             {"ct", kT0 - 5000 + i * 30},
                             {"content", "an older word from the service " + std::to_string(i)}});
        return items;
    }

    // The screen's pixels in the rectangle, at scale 1.
    std::vector<uint8_t> screenPixels(const ui::Rect& rect) {
        window->layoutIfNeeded();
        auto surface = ui::renderScreen(rect, {1, ui::Color::whiteColor()});
        cairo_surface_flush(surface.get());
        const auto* data = cairo_image_surface_get_data(surface.get());
        const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface.get())) *
                             static_cast<size_t>(cairo_image_surface_get_height(surface.get()));
        return {data, data + bytes};
    }

    // The first message on screen with the table at its top, and the pixels from it down to the bar (the
    // scroll indicator's edge left out; a time tip above it goes when the rows above come within the tip
    // interval).
    struct TopOfScreen {
        int64_t id = 0;
        double y = 0;
        ui::Rect region;
        std::vector<uint8_t> pixels;
    };
    TopOfScreen topOfScreen(MVChatBaseController& screen) {
        auto& table = *screen.tableView();
        table.setContentOffset({0, -table.contentInset().top});
        driver->settle();
        const auto rows = rowsOnScreen(screen);
        if (rows.empty())
            return {};
        const double barTop = screen.composeBarView()->convertRectTo(screen.composeBarView()->bounds(), nullptr).minY();
        const double tableTop = table.convertRectTo(table.bounds(), nullptr).minY();
        TopOfScreen top{rows.front().first, rows.front().second, {}, {}};
        top.region = {0, tableTop + top.y, window->bounds().width() - 10, barTop - tableTop - top.y};
        top.pixels = screenPixels(top.region);
        return top;
    }

    // From further down, a flick that ends at the top, where older messages load.
    void flickToTop(MVChatBaseController& screen) {
        auto& table = *screen.tableView();
        table.setContentOffset({0, -table.contentInset().top + 300});
        driver->settle();
        ASSERT_TRUE(driver->drag(screen.tableView(), {0, 420}, {.steps = 6, .seconds = 0.1})) << driver->lastError();
    }

    void expectStill(MVChatBaseController& screen, const TopOfScreen& top) {
        ASSERT_NE(top.id, 0);
        auto after = rowsOnScreen(screen);
        std::map<int64_t, double> now(after.begin(), after.end());
        ASSERT_TRUE(now.count(top.id)) << top.id;
        EXPECT_DOUBLE_EQ(now[top.id], top.y) << top.id;
        EXPECT_TRUE(screenPixels(top.region) == top.pixels);
    }

    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }

    // The row of the message, scrolled into view.
    std::shared_ptr<MVChatBaseCell> cellOf(MVChatBaseController& screen, int64_t messageId) {
        const auto& list = screen.currectMessageList();
        auto it = std::ranges::find_if(list, [&](const auto& m) { return m->messageId == messageId; });
        if (it == list.end())
            return nullptr;
        const ui::IndexPath path{0, static_cast<long>(it - list.begin())};
        screen.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        driver->settle();
        return std::dynamic_pointer_cast<MVChatBaseCell>(screen.tableView()->cellForRowAtIndexPath(path));
    }

    // One sync page from the service, as a chat notice brings it.
    void syncFromService(const json& msgs, const json& users = json::array()) {
        service->enqueue(apiPath("im/sync_msgs"),
                         FakeReply::envelope(
                             {{"ent", {{"msgs", msgs}, {"more", false}, {"bmsgid", 0}}}, {"ext", {{"users", users}}}}));
        auto manager = MVChatManager::sharedManager();
        const auto before = service->requestsTo(apiPath("im/sync_msgs")).size();
        manager->getMessages();
        ASSERT_TRUE(loop().runUntil([&] {
            return service->requestsTo(apiPath("im/sync_msgs")).size() > before && !manager->isGettingMessages;
        }));
        driver->settle();
    }

    void shoot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name)));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> root;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVUserModel> peer;
};

} // namespace

// --- the bar ---

TEST_F(ChatScreensTest, BarModesPanelAndMentionsEndInTheDocumentedState) {
    auto screen = openSingle();
    auto bar = screen->composeBarView();
    if (bar->isVoiceMode()) // the kids edition starts in voice mode
        bar->showVoiceButton(false);
    ASSERT_FALSE(bar->isVoiceMode());
    EXPECT_FALSE(bar->isInputTextViewHeightFixed());

    // Switch: voice mode fixes the text height and shows the keyboard images; the same mode again changes nothing.
    ASSERT_TRUE(driver->tap(bar->bnSwitch())) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(bar->isVoiceMode());
    EXPECT_TRUE(bar->myInputTextView()->isHidden());
    EXPECT_TRUE(bar->isInputTextViewHeightFixed());
    EXPECT_EQ(bar->inputTextViewHeightConstraint()->constant(), bar->inputTextViewMinHeight());
    bar->showVoiceButton(true);
    EXPECT_TRUE(bar->isVoiceMode());

    // The panel button in voice mode: text mode and the panel open in one tap, with the keyboard button up.
    ASSERT_TRUE(driver->tap(bar->bnMore())) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(bar->isVoiceMode());
    EXPECT_TRUE(bar->isShowCustomInputView());
    EXPECT_FALSE(bar->bnText()->isHidden());
    EXPECT_FALSE(bar->isInputTextViewHeightFixed());

    // A mention with the panel open: text mode, panel closed, keyboard up.
    bar->inputAtString("Lily");
    driver->settle();
    EXPECT_FALSE(bar->isShowCustomInputView());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_TRUE(bar->bnText()->isHidden());
    // And from voice mode.
    bar->showVoiceButton(true);
    bar->inputAtString("Tom");
    driver->settle();
    EXPECT_FALSE(bar->isVoiceMode());
    EXPECT_TRUE(bar->isFirstResponder());

    // The transfer button shows only in a one-to-one chat.
    EXPECT_FALSE(bar->bnBounus()->isHidden());
    bar->setShowBounusButton(false);
    EXPECT_TRUE(bar->bnBounus()->isHidden());
    EXPECT_TRUE(bar->bounusLabel()->isHidden());
    bar->setShowSwitchButton(false);
    EXPECT_EQ(bar->bnSwitchWidthCt()->constant(), MVChatInputBarView::kSwitchWidthHidden);
    EXPECT_TRUE(bar->bnSwitch()->isHidden());
}

TEST_F(ChatScreensTest, HoldToRecordReportsEveryReleaseAndTurnsTheBackSwipeOffOnlyWhileHeld) {
    auto screen = openSingle();
    auto bar = screen->composeBarView();
    auto listener = std::make_shared<BarListener>();
    bar->setDelegate(listener);
    bar->showVoiceButton(true);
    driver->settle();
    const auto& swipe = navigation->interactivePopGestureRecognizer();
    ASSERT_TRUE(swipe);
    auto frame = bar->bnVoice()->convertRectTo(bar->bnVoice()->bounds(), nullptr);
    ui::Point inside{frame.midX(), frame.midY()};
    ui::Point outside{frame.midX(), frame.minY() - 150};

    struct Case {
        const char* name;
        std::vector<ui::Point> moves;
        ui::Point release;
        const char* last;
    } cases[] = {
        {"release inside", {}, inside, "finish"},
        {"out and back in", {outside, inside}, inside, "finish"},
        {"released outside", {outside}, outside, "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener->calls.clear();
        ASSERT_TRUE(driver->touchDown(inside));
        driver->runUntilIdle();
        EXPECT_EQ(listener->calls, std::vector<std::string>{"start"});
        EXPECT_FALSE(swipe->isEnabled());
        EXPECT_EQ(bar->bnVoice()->titleForState(ui::ControlStateNormal).value_or(""), "松开结束");
        ASSERT_TRUE(bar->recordingHintView());
        for (auto point : c.moves) {
            ASSERT_TRUE(driver->touchMove(point));
            driver->runUntilIdle();
        }
        EXPECT_EQ(bar->recordingHintView()->status(), c.release.y == outside.y ? 1 : 0);
        ASSERT_TRUE(driver->touchUp(c.release));
        driver->runUntilIdle();
        EXPECT_EQ(listener->calls.back(), c.last);
        EXPECT_TRUE(swipe->isEnabled());
        EXPECT_EQ(bar->bnVoice()->titleForState(ui::ControlStateNormal).value_or(""), "按住说话");
        EXPECT_FALSE(bar->recordingHintView());
    }

    // Refused microphone: no recording starts, the release is still reported, the swipe stays on.
    platform::PermissionsStandIn::installed()->setAuthorizationStatus(platform::PermissionKind::Microphone,
                                                                      platform::PermissionStatus::Denied);
    listener->calls.clear();
    ASSERT_TRUE(driver->touchDown(inside));
    driver->runUntilIdle();
    EXPECT_TRUE(swipe->isEnabled());
    ASSERT_TRUE(driver->touchUp(inside));
    driver->runUntilIdle();
    EXPECT_EQ(listener->calls, std::vector<std::string>{"finish"});
}

// --- the screen ---

TEST_F(ChatScreensTest, SingleScreenBindsItsSessionTitleReportAndLeavesTheSessionWhenGone) {
    peer->alias = "Teacher Lily";
    store(3);
    std::weak_ptr<MVChatSessionBase> session;
    {
        auto screen = openSingle();
        session = screen->chatSession();
        ASSERT_TRUE(session.lock());
        ASSERT_EQ(session.lock()->delegates().size(), 1u);
        EXPECT_EQ(session.lock()->delegates()[0].lock().get(), static_cast<MVChatSessionBaseDelegate*>(screen.get()));
        EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "Teacher Lily");
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/opensinglechat")).size() == 1; }));
        EXPECT_EQ(service->requestsTo(apiPath("im/opensinglechat"))[0].json.value_or(json())["touid"], kPeer);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 4); // three rows and a time tip
        // A short conversation whose top shows asks for older messages at once.
        EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/history/msgs")).size() == 1; }));
        EXPECT_FALSE(screen->showUserName());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    ASSERT_TRUE(session.lock());
    EXPECT_TRUE(session.lock()->delegates().empty() || !session.lock()->delegates()[0].lock());
}

// A failed send is toasted by the chat screen showing its session; once the screen has left the window, by the
// shell's notice over whatever screen is up.
TEST_F(ChatScreensTest, ASessionsFailureIsToastedByTheScreenShowingIt) {
    std::vector<std::string> presented;
    QBNotice::install({.showText = [&](const std::string& text) { presented.push_back(text); }});
    service->on(apiPath("im/sinchat"), FakeReply::envelope({}, -2, "发送失败"));
    auto screen = openSingle();
    auto session = screen->chatSession();
    ASSERT_TRUE(session);
    auto sendAndFail = [&] {
        session->sendTextWithContent("hello", false, {});
        auto message = session->chatMessageList.back();
        return loop().runUntil([&] { return message->sendStatus == MVChatSendStatusFailed; });
    };

    ASSERT_TRUE(sendAndFail());
    EXPECT_EQ(lastToast(), "发送失败");
    EXPECT_TRUE(presented.empty());

    navigation->popViewControllerAnimated(false);
    driver->settle();
    ASSERT_TRUE(sendAndFail());
    EXPECT_EQ(presented, std::vector<std::string>{"发送失败"});
}

// The tab bar's chat badge takes the chat manager's unread total when linked, and each change after.
TEST_F(ChatScreensTest, TheTabBarsChatBadgeFollowsTheChatCount) {
    auto chat = MVChatManager::sharedManager();
    chat->setBadge(3);
    auto badges = MVBadgeManager::sharedManager();
    ASSERT_FALSE(badges->hasChatBadgeSource());
    EXPECT_EQ(badges->chatBadge(), 0);

    testing_support::NotificationRecorder posts({kMVBadgeManagerChatBadgeChangedNotification});
    installChatBadge();
    EXPECT_EQ(badges->chatBadge(), 3);
    chat->setBadge(5);
    chat->setBadge(5);
    EXPECT_EQ(badges->chatBadge(), 5);
    chat->setBadge(0);
    EXPECT_EQ(badges->chatBadge(), 0);
    std::vector<int64_t> posted;
    for (const auto& n : posts.notifications())
        posted.push_back(*std::static_pointer_cast<int64_t>(n.object));
    EXPECT_EQ(posted, (std::vector<int64_t>{3, 5, 0}));
}

TEST_F(ChatScreensTest, InsetsFollowTheBarAndNewMessagesPullOnlyWithinEightyPointsOfTheEnd) {
    store(40);
    auto screen = openSingle();
    auto& table = *screen->tableView();
    auto bar = screen->composeBarView();
    EXPECT_EQ(table.contentInset().top, 64);
    EXPECT_EQ(table.scrollIndicatorInsets().bottom, bar->frame().height());
    EXPECT_EQ(table.contentInset().bottom, bar->frame().height() + 15);
    // The first appearance ends at the last row.
    const double end = table.contentSize().height - table.bounds().height() + table.contentInset().bottom;
    EXPECT_DOUBLE_EQ(table.contentOffset().y, end);

    // The keyboard raises the bar: the insets follow and the table stays at its end.
    if (bar->isVoiceMode())
        bar->showVoiceButton(false);
    bar->becomeFirstResponder();
    driver->showKeyboard(260);
    driver->settle();
    EXPECT_DOUBLE_EQ(table.scrollIndicatorInsets().bottom, table.bounds().height() - bar->frame().minY());
    EXPECT_DOUBLE_EQ(table.contentInset().bottom, table.scrollIndicatorInsets().bottom + 15);
    const double endWithKeyboard = table.contentSize().height - table.bounds().height() + table.contentInset().bottom;
    EXPECT_DOUBLE_EQ(table.contentOffset().y, endWithKeyboard);
    driver->hideKeyboard();
    driver->settle();

    auto arrive = [&](int64_t id, bool follow) {
        auto session = screen->chatSession();
        session->insertMessages({message(id, kT0 + id)}, true);
        screen->chatMessageListChangedWithShouldScrollToBottom(follow);
        driver->settle();
    };
    auto bottomGap = [&] {
        return table.contentSize().height -
               (table.contentOffset().y + table.bounds().height() - table.contentInset().bottom);
    };
    // 200 points above the end: the list grows under the reader, who stays put.
    table.setContentOffset({0, table.contentOffset().y - 200});
    const double reading = table.contentOffset().y;
    arrive(5000, true);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, reading);
    // Within 80 points: pulled to the new end.
    table.setContentOffset(
        {0, table.contentSize().height - table.bounds().height() + table.contentInset().bottom - 60});
    arrive(5001, true);
    EXPECT_NEAR(bottomGap(), 0, 0.5);
    // Near the end but the session says not to follow.
    const double before = table.contentOffset().y;
    arrive(5002, false);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, before);
}

TEST_F(ChatScreensTest, OnePageLoadsAtATimeAndAFailedOneLetsGoOfTheFlag) {
    const std::string history = apiPath("im/history/msgs");
    service->on(history, FakeReply::envelope({}, -1, "busy"));
    // Held, so the reply cannot end the load before the second trigger.
    service->enqueue(history, FakeReply::envelope({}, -1, "busy").heldUntilReleased());
    auto screen = openSingle();
    ASSERT_TRUE(screen->tableView()->tableHeaderView());
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(history).size() == 1; }));
    // One page at a time: while the request is out, another trigger asks nothing.
    screen->loadMoreIfNeeded();
    loop().runUntilIdle();
    EXPECT_EQ(service->requestsTo(history).size(), 1u);
    EXPECT_TRUE(screen->isLoadingHistory());
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return !screen->isLoadingHistory(); }));
    // The failed page let go of the flag: the next trigger asks again.
    screen->loadMoreIfNeeded();
    EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(history).size() == 2; }));
    ASSERT_TRUE(loop().runUntil([&] { return !screen->isLoadingHistory(); }));
}

// Scrolling up to the top loads the store's older page above what is shown; the rows that were on screen keep
// their place.
TEST_F(ChatScreensTest, OlderPagesLoadAboveWithoutMovingWhatIsOnScreen) {
    store(75);
    const json items = olderServiceItems(6);
    service->on(apiPath("im/history/msgs"), FakeReply::envelope({{"ent", {{"items", items}, {"more", false}}},
                                                                 {"ext", {{"users", json::array()}}}}));
    auto screen = openSingle();
    auto& table = *screen->tableView();
    auto session = screen->chatSession();
    auto messageCount = [&] {
        return std::ranges::count_if(screen->currectMessageList(),
                                     [](const auto& m) { return m->localType == MVChatMessageLocalTypeMessage; });
    };
    ASSERT_EQ(messageCount(), 30);
    ASSERT_TRUE(table.tableHeaderView());
    const double barTop = screen->composeBarView()->convertRectTo(screen->composeBarView()->bounds(), nullptr).minY();

    // The top as the scroll will leave it, taken before the drag, then back below the header.
    const double top = -table.contentInset().top;
    table.setContentOffset({0, top});
    const auto rows = rowsOnScreen(*screen);
    const double below = table.contentInset().top + MVChatBaseController::kHeaderHeight;
    ASSERT_FALSE(rows.empty());
    table.setContentOffset({0, top + 300});
    driver->settle();
    EXPECT_EQ(messageCount(), 30);

    // A flick down to the top: the scroll ends there and the store's older page comes in above.
    ASSERT_TRUE(driver->drag(screen->tableView(), {0, 420}, {.steps = 6, .seconds = 0.1})) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return messageCount() > 30 && !screen->isLoadingHistory(); }));
    driver->settle();
    EXPECT_GT(messageCount(), 50);
    // The same rows at the same places.
    auto after = rowsOnScreen(*screen);
    std::map<int64_t, double> now(after.begin(), after.end());
    for (auto [id, y] : rows) {
        if (y < below || y > barTop)
            continue;
        ASSERT_TRUE(now.count(id)) << id;
        EXPECT_DOUBLE_EQ(now[id], y) << id;
    }
}

// Paged up to the first message: the store's pages, then its last one together with the service's page in
// the same scroll, a message coming in while the service is asked. Each time the rows that were on screen
// stay where they were, to the pixel, while waiting and after.
TEST_F(ChatScreensTest, PagingUpThroughTheStoreAndTheServiceKeepsTheRowsOnScreenStill) {
    store(75);
    const std::string history = apiPath("im/history/msgs");
    service->on(history, FakeReply::envelope({{"ent", {{"items", olderServiceItems(6)}, {"more", false}}},
                                              {"ext", {{"users", json::array()}}}})
                             .heldUntilReleased());
    auto screen = openSingle();
    auto& table = *screen->tableView();
    bool askedService = false;
    for (int page = 0; page < 4 && screen->chatSession()->hasMore(); ++page) {
        SCOPED_TRACE(page);
        const auto top = topOfScreen(*screen);
        const size_t count = screen->currectMessageList().size();
        flickToTop(*screen);
        if (screen->isLoadingHistory()) {
            // The store ran out in this scroll: its last page is in and the service is asked.
            askedService = true;
            ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(history).size() == 1; }));
            screen->chatSession()->addMessages({message(5000, kT0 + 900)});
            driver->settle();
            shoot("chat_paging_waiting.png");
            EXPECT_TRUE(screenPixels(top.region) == top.pixels) << "while the service is asked";
            service->releaseHeld();
        }
        ASSERT_TRUE(loop().runUntil(
            [&] { return screen->currectMessageList().size() != count && !screen->isLoadingHistory(); }));
        driver->settle();
        expectStill(*screen, top);
    }
    EXPECT_TRUE(askedService);
    EXPECT_FALSE(screen->chatSession()->hasMore());
    EXPECT_FALSE(table.tableHeaderView());
    EXPECT_EQ(screen->currectMessageList()[1]->messageId, 900);
}

// The store's last page comes in and the service's fails: the table has the store's rows, the rows on screen
// stay, the header stays for the next try, and the next flick asks again.
TEST_F(ChatScreensTest, AFailedServicePageLeavesTheStorePageShownInPlace) {
    store(40);
    const std::string history = apiPath("im/history/msgs");
    service->on(history, FakeReply::envelope({}, -1, "busy"));
    auto screen = openSingle();
    auto& table = *screen->tableView();
    const auto top = topOfScreen(*screen);
    const size_t count = screen->currectMessageList().size();
    flickToTop(*screen);
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(history).size() == 1; }));
    ASSERT_TRUE(loop().runUntil([&] { return !screen->isLoadingHistory(); }));
    driver->settle();
    EXPECT_GT(screen->currectMessageList().size(), count);
    EXPECT_EQ(table.numberOfRowsInSection(0), static_cast<long>(screen->currectMessageList().size()));
    expectStill(*screen, top);
    EXPECT_TRUE(table.tableHeaderView());
    flickToTop(*screen);
    EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(history).size() == 2; }));
    ASSERT_TRUE(loop().runUntil([&] { return !screen->isLoadingHistory(); }));
}

TEST_F(ChatScreensTest, RecordingsUnderOneSecondAreDroppedAndLongerOnesSentInWholeSeconds) {
    auto screen = openSingle();
    auto session = screen->chatSession();
    service->on(apiPath("upload/voice"), FakeReply::envelope({{"url", "http://v/1.aac"}}));
    struct Case {
        double seconds;
        bool sent;
    } cases[] = {{0.9, false}, {1.7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const size_t rows = session->chatMessageList.size();
        screen->didStartRecord();
        driver->advance(c.seconds);
        screen->finishRecord();
        driver->runUntilIdle();
        if (c.sent) {
            ASSERT_GT(session->chatMessageList.size(), rows);
            auto voice = session->chatMessageList.back();
            EXPECT_EQ(voice->messageType, MVChatMessageTypeVoice);
            ASSERT_TRUE(voice->mvVoice());
            EXPECT_EQ(voice->mvVoice()->duration, 1);
        } else {
            EXPECT_EQ(session->chatMessageList.size(), rows);
            EXPECT_EQ(lastToast(), "录音太短");
        }
    }
    // The level runs 0..20.
    screen->didStartRecord();
    screen->composeBarView()->showVoiceButton(true);
    screen->audioRecorderCurrentMeters(*MVAudioRecorder::sharedInstance(), 0.5, 0.37);
    screen->cancelRecord();
    driver->runUntilIdle();
}

TEST_F(ChatScreensTest, RowAndMenuAnswers) {
    Messages stored = {message(1, kT0 - 500, MVChatMessageTypeImage), message(2, kT0 - 490),
                       message(3, kT0 - 480, MVChatMessageTypeImage), message(4, kT0 - 470),
                       message(5, kT0 - 460, MVChatMessageTypeImage)};
    MVChatTableHelper::addMessages(stored);
    auto screen = openSingle();
    const auto& list = screen->currectMessageList();
    auto find = [&](int64_t id) {
        for (const auto& m : list)
            if (m->messageId == id)
                return m;
        return std::shared_ptr<MVChatMessage>();
    };
    // The browser opens at the image's place among images only.
    auto [urls, index] = screen->imageUrlsWithMessage(*find(5));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://img/1.jpg", "http://img/3.jpg", "http://img/5.jpg"}));
    EXPECT_EQ(index, 2u);

    auto cell = MVChatLeftCell::cell();
    screen->copyAtCell(*cell, "copied words");
    EXPECT_EQ(ui::Pasteboard::general().string(), "copied words");

    const size_t before = list.size();
    screen->deleteAtCell(*cell, find(4));
    EXPECT_FALSE(find(4));
    EXPECT_LT(list.size(), before);

    // The first translate opens the language screen and translates nothing until it closes with a language.
    ASSERT_TRUE(MVNewerGuideManager::sharedManager()->showLanguageSettingWhenTranslate());
    screen->translateAtCell(*cell, find(2));
    driver->settle();
    EXPECT_FALSE(MVNewerGuideManager::sharedManager()->showLanguageSettingWhenTranslate());
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(service->requestsTo(apiPath("im/translate")).empty());

    // Resend asks first.
    screen->resendClickedAtCell(*cell, find(2));
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("重新发送？"));
}

TEST_F(ChatScreensTest, AppearingForbidsBadgesClearsThemAndLeavingSavesTheDraft) {
    store(2);
    auto screen = openSingle();
    auto session = screen->chatSession();
    EXPECT_TRUE(session->forbidBadgeIncrease);
    auto bar = screen->composeBarView();
    bar->showVoiceButton(false);
    ASSERT_TRUE(driver->type(bar->myInputTextView(), "hello"));
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_FALSE(session->forbidBadgeIncrease);
    EXPECT_EQ(MVChatManager::sharedManager()->draftWithChatId(kPeer, MVChatTypeSingle), "hello");

    // Opening again shows the draft; leaving empty clears it.
    auto again = openSingle();
    EXPECT_EQ(again->composeBarView()->myInputTextView()->text(), "hello");
    EXPECT_EQ(again->composeBarView()->isVoiceMode(), kTestEdition == TestEdition::Kids);
    again->composeBarView()->myInputTextView()->setText("");
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_FALSE(MVChatManager::sharedManager()->draftWithChatId(kPeer, MVChatTypeSingle));
}

// --- the group screen ---

TEST_F(ChatScreensTest, GroupScreenTitleMembershipAndMentions) {
    bool member = true;
    MVChatGroupController::setMembershipCheck([&](int64_t) { return member; });
    auto screen =
        open(std::make_shared<MVChatGroupController>(json{{"dialog_id", kGroup}, {"name", "Book Club"}, {"uid", 77}}));
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "Book Club");
    ASSERT_TRUE(screen->bnGroup());
    EXPECT_FALSE(screen->bnGroup()->isHidden());
    EXPECT_TRUE(screen->showUserName());
    EXPECT_TRUE(screen->isGroupOwnerWithMessage(*message(1, kT0, 1, MVChatTypeGroup, 77)));
    EXPECT_FALSE(screen->isGroupOwnerWithMessage(*message(2, kT0, 1, MVChatTypeGroup, 78)));
    EXPECT_TRUE(screen->composeBarView()->bnBounus()->isHidden());

    // Another group's update changes nothing; this group's hides the button at once.
    member = false;
    auto post = [](int64_t dialogId) {
        auto detail = std::make_shared<MVChatGroupDetailSummary>();
        detail->dialogId = dialogId;
        platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerChatGroupUpdatedNotification, detail);
    };
    post(kGroup + 1);
    EXPECT_FALSE(screen->bnGroup()->isHidden());
    post(kGroup);
    EXPECT_TRUE(screen->bnGroup()->isHidden());

    // Mentions: a long press on my own avatar does nothing; A by long press, B by the picker, then the text.
    auto a = MVUserModel::create();
    a->mid = 77;
    a->name = "Anna";
    auto b = MVUserModel::create();
    b->mid = 78;
    b->name = "Ben";
    auto mine = MVChatRightCell::cell();
    auto theirs = MVChatLeftCell::cell();
    screen->avatarLongPressAtCell(*mine, a);
    screen->atUserAtCell(*mine, a);
    EXPECT_TRUE(screen->atUsers().empty());
    screen->avatarLongPressAtCell(*theirs, a);
    screen->controllerSelectedUser(b);
    driver->settle();
    ASSERT_EQ(screen->atUsers().size(), 2u);
    EXPECT_EQ(screen->atUsers()[0], a);
    EXPECT_EQ(screen->atUsers()[1], b);
    EXPECT_NE(screen->composeBarView()->myInputTextView()->text().find("Anna"), std::string::npos);
    screen->inputBarViewSubmitWithText(*screen->composeBarView(), "hi both");
    EXPECT_TRUE(screen->atUsers().empty());
    auto sent = screen->chatSession()->chatMessageList.back();
    EXPECT_EQ(sent->content, "hi both");
    screen->cancelClickedWithController();
    EXPECT_TRUE(screen->atUsers().empty());
}

// Stands in for the member picker, which lives above the chat screens and opens by class name.
class StandInPicker : public MVViewController, public MVSelectReplyPicker {
public:
    void setDelegate(std::weak_ptr<MVSelectReplyControllerDelegate> delegate) override { delegate_ = delegate; }
    std::shared_ptr<MVSelectReplyControllerDelegate> delegate() const { return delegate_.lock(); }

private:
    std::weak_ptr<MVSelectReplyControllerDelegate> delegate_;
};

TEST_F(ChatScreensTest, TypingAtOpensThePickerAndItsPickTravelsWithTheNextText) {
    std::vector<std::shared_ptr<StandInPicker>> pickers;
    std::vector<json> pickerArguments;
    MVScreenRegistry::registerScreen("MVSelectReplyController", [&](const json& arguments) {
        pickerArguments.push_back(arguments);
        pickers.push_back(std::make_shared<StandInPicker>());
        return pickers.back();
    });
    service->on(apiPath("im/group/chat"), FakeReply::envelope({{"msgid", 9001}, {"ct", kT0}}));
    MVChatGroupController::setMembershipCheck([](int64_t) { return true; });
    auto screen = open(std::make_shared<MVChatGroupController>(json{{"dialog_id", kGroup}, {"name", "Book Club"}}));
    auto input = screen->composeBarView()->myInputTextView();
    const std::string space = "\u2005";

    // "@" goes in by the bar's hand and presents the picker, which answers the screen.
    ASSERT_TRUE(driver->type(input, "hi @"));
    driver->settle();
    ASSERT_EQ(pickers.size(), 1u);
    EXPECT_EQ(pickerArguments[0], json({{"dialog_id", kGroup}}));
    EXPECT_EQ(pickers[0]->delegate(), screen);
    EXPECT_TRUE(screen->presentedViewController());
    EXPECT_EQ(input->text(), "hi @");

    // A person without a name of their own writes nothing and is no mention; the "@" stays.
    auto nameless = MVUserModel::create();
    nameless->mid = 79;
    nameless->alias = "Remark only";
    pickers[0]->delegate()->controllerSelectedUser(nameless);
    driver->settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(input->text(), "hi @");
    EXPECT_TRUE(screen->atUsers().empty());
    screen->atUser(nameless);
    EXPECT_EQ(input->text(), "hi @");
    EXPECT_TRUE(screen->atUsers().empty());

    // The pick writes the person's own name, not the remark name, and goes with the next text only.
    ASSERT_TRUE(driver->type(input, "@"));
    driver->settle();
    ASSERT_EQ(pickers.size(), 2u);
    auto brian = MVUserModel::create();
    brian->mid = 78;
    brian->name = "Brian";
    brian->alias = "Bean";
    pickers[1]->delegate()->controllerSelectedUser(brian);
    driver->settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(input->text(), "hi @@Brian" + space);
    ASSERT_EQ(screen->atUsers().size(), 1u);
    screen->inputBarViewSubmitWithText(*screen->composeBarView(), input->text());
    EXPECT_TRUE(screen->atUsers().empty());
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/chat")).empty(); }));
    auto sent = service->requestsTo(apiPath("im/group/chat")).at(0).json.value_or(json::object());
    EXPECT_EQ(sent.value("at", json()), json::array({{{"id", 78}, {"name", "Brian"}}}));
    screen->inputBarViewSubmitWithText(*screen->composeBarView(), "no one");
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/group/chat")).size() == 2; }));
    sent = service->requestsTo(apiPath("im/group/chat")).at(1).json.value_or(json::object());
    EXPECT_EQ(sent.value("at", json()), json::array());

    // Cancelling leaves the "@" and mentions nobody.
    input->setText("");
    ASSERT_TRUE(driver->type(input, "@"));
    driver->settle();
    ASSERT_EQ(pickers.size(), 3u);
    pickers[2]->delegate()->cancelClickedWithController();
    driver->settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(input->text(), "@");
    EXPECT_TRUE(screen->atUsers().empty());
    MVScreenRegistry::registerScreen("MVSelectReplyController", {});
}

TEST_F(ChatScreensTest, RegistryOpensTheChatScreensFromWhatCallersPass) {
    struct Case {
        const char* name;
        const char* className;
        json arguments;
        bool made;
    } cases[] = {
        {"teacher page user", "MVChatSingleController", {{"user", {{"id", kPeer}, {"name", "Lily"}}}}, true},
        {"id only", "MVChatSingleController", {{"mid", kPeer}}, true},
        {"no person", "MVChatSingleController", json::object(), false},
        {"user not an object", "MVChatSingleController", {{"user", "42"}}, false},
        {"group", "MVChatGroupController", {{"dialog_id", kGroup}}, true},
        {"group without id", "MVChatGroupController", json::object(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = MVScreenRegistry::makeScreen(c.className, c.arguments);
        EXPECT_EQ(std::dynamic_pointer_cast<MVChatBaseController>(screen) != nullptr, c.made);
    }
}

TEST_F(ChatScreensTest, Screenshots) {
    // The keyboard up, the panel open, and a held record button with its hint floating over the chat.
    auto shootStates = [&](MVChatBaseController& screen, const std::string& name) {
        auto bar = screen.composeBarView();
        bar->showVoiceButton(false);
        bar->becomeFirstResponder();
        driver->showKeyboard(260);
        driver->settle();
        shoot("chat_" + name + "_keyboard.png");
        bar->onMore();
        driver->settle();
        shoot("chat_" + name + "_panel.png");
        bar->onText();
        driver->hideKeyboard();
        driver->settle();

        bar->showVoiceButton(true);
        driver->settle();
        shoot("chat_" + name + "_voice.png");
        auto frame = bar->bnVoice()->convertRectTo(bar->bnVoice()->bounds(), nullptr);
        ASSERT_TRUE(driver->touchDown({frame.midX(), frame.midY()}));
        driver->settle();
        ASSERT_TRUE(bar->recordingHintView());
        EXPECT_TRUE(driver->isVisibleOnScreen(bar->recordingHintView()->popView()));
        shoot("chat_" + name + "_recording.png");
        ASSERT_TRUE(driver->touchUp({frame.midX(), frame.midY() - 200}));
        driver->settle();
    };
    store(12);
    auto single = openSingle();
    shootStates(*single, "single");

    Messages groupRows;
    for (int i = 0; i < 8; ++i)
        groupRows.push_back(message(3000 + i, kT0 + i * 40, MVChatMessageTypeText, MVChatTypeGroup, i % 3 ? 77 : kMe));
    MVChatManager::sharedManager()->sessionGroupWithDialogId(kGroup)->insertMessages(groupRows, true);
    auto group =
        open(std::make_shared<MVChatGroupController>(json{{"dialog_id", kGroup}, {"name", "Book Club"}, {"uid", 77}}));
    // My messages on my side, the others' on theirs.
    for (auto& cell : group->tableView()->visibleCells()) {
        auto path = group->tableView()->indexPathForCell(*cell);
        ASSERT_TRUE(path);
        const auto& m = group->currectMessageList()[static_cast<size_t>(path->row)];
        if (m->localType != MVChatMessageLocalTypeMessage)
            continue;
        SCOPED_TRACE(m->messageId);
        EXPECT_EQ(dynamic_cast<MVChatRightCell*>(cell.get()) != nullptr, m->senderId == kMe);
    }
    shoot("chat_group.png");
    shootStates(*group, "group");
}

// --- rows that must not be mistaken for others ---

namespace {

json serviceMessage(int64_t msgid, int64_t time, int64_t mtype, const std::string& content) {
    return {{"ctype", MVChatTypeSingle}, {"mtype", mtype},    {"uid", kPeer},
            {"peerid", kPeer},           {"msgid", msgid},    {"ct", time},
            {"localid", msgid + 100},    {"content", content}};
}

json picture(int width, int height) {
    return {{"tiny", {{"url", "http://img/p_t.jpg"}, {"w", width}, {"h", height}}},
            {"origin", {{"url", "http://img/p.jpg"}}}};
}

} // namespace

TEST_F(ChatScreensTest, ANewPictureStoredInADeletedPicturesRowIdGetsItsOwnHeight) {
    service->on(apiPath("im/del/msg"), FakeReply::envelope());
    auto landscape = message(3, kT0 - 100, MVChatMessageTypeImage);
    landscape->content = picture(300, 200).dump();
    MVChatTableHelper::addMessages({message(1, kT0 - 300), message(2, kT0 - 200), landscape});
    auto screen = openSingle();
    auto shown = cellOf(*screen, 3);
    ASSERT_TRUE(shown);
    const int64_t freedRowId = shown->cellModel()->message()->dbId;

    // Deleted from its menu, then a portrait picture comes in with the next sync. The menu is opened as a long
    // press opens it (the press itself is the row view's test): here a refill by a picture coming in mid-press
    // could take the finger away under load.
    driver->settle();
    shown = cellOf(*screen, 3);
    ASSERT_TRUE(shown);
    shown->showMenu();
    ASSERT_TRUE(ui::MenuController::shared().performItem("删除"));
    driver->settle();
    syncFromService(json::array({serviceMessage(4, kT0 - 50, MVChatMessageTypeImage, picture(150, 300).dump())}));

    auto cell = cellOf(*screen, 4);
    ASSERT_TRUE(cell);
    const auto& portrait = cell->cellModel()->message();
    // The store hands the freed row id to the new message: the very case to get right.
    EXPECT_EQ(portrait->dbId, freedRowId);
    auto fresh = MVChatCellHelper::cellModelWithMessage(*portrait);
    fresh->setWithMessage(portrait, peer, MVChatCellTypeChat, false, false);
    const auto& list = screen->currectMessageList();
    const long row = std::ranges::find(list, portrait) - list.begin();
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, row}).height(),
              MVChatCellHelper::cellHeightWithCellModel(*fresh));
    // The whole bubble fits in its row.
    EXPECT_LE(cell->containerView()->frame().maxY(), cell->bounds().height());
}

TEST_F(ChatScreensTest, GroupScreensAndInvitationCardsReadTheServicesGroupForm) {
    MVChatGroupController::setMembershipCheck([](int64_t) { return true; });
    // A group as the service describes it: the creator under "uid", the picture under "avatar".
    const json group = {{"dialogid", kGroup},
                        {"uid", 77},
                        {"ctype", MVChatTypeGroup},
                        {"gid", "1234"},
                        {"name", "Book Club"},
                        {"sign", "We read"},
                        {"avatar", "http://img/group_t.jpg"},
                        {"origavatar", "http://img/group.jpg"}};
    auto invite = message(10, kT0 - 10, MVChatMessageTypeGroupInvite);
    invite->content = group.dump();
    MVChatTableHelper::addMessages({invite});
    auto single = openSingle();
    auto inviteCell = cellOf(*single, 10);
    ASSERT_TRUE(inviteCell);
    auto card = std::dynamic_pointer_cast<MVChatCardContentView>(inviteCell->chatContentView());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->avatarImageView()->avatarUrl(), "http://img/group_t.jpg");
    EXPECT_NE(card->briefLabel()->text().find("Book Club"), std::string::npos);
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // Opened with that form, the group screen marks its creator's rows.
    MVChatManager::sharedManager()->sessionGroupWithDialogId(kGroup)->insertMessages(
        {message(3000, kT0, MVChatMessageTypeText, MVChatTypeGroup, 77),
         message(3001, kT0 + 1, MVChatMessageTypeText, MVChatTypeGroup, 78)},
        true);
    auto screen =
        std::dynamic_pointer_cast<MVChatGroupController>(MVScreenRegistry::makeScreen("MVChatGroupController", group));
    ASSERT_TRUE(screen);
    open(screen);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "Book Club");
    // Each row is read as soon as it is found: a reload while the next one is looked up may hand its view to
    // another row.
    auto owners = cellOf(*screen, 3000);
    ASSERT_TRUE(owners);
    EXPECT_FALSE(owners->ownerFlagImageView()->isHidden());
    auto others = cellOf(*screen, 3001);
    ASSERT_TRUE(others);
    EXPECT_TRUE(others->ownerFlagImageView()->isHidden());
}

TEST_F(ChatScreensTest, ALinkMessageOpensOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://a.example/page", true},      {"HTTP://a.example", true},
        {"javascript:alert(1)", false},        {"file:///etc/passwd", false},
        {"moravin-link://?json={}", false},    {"tel:10086", false},
        {"a.example/without-a-scheme", false}, {"https://", false},
    };
    Messages links;
    int64_t id = 20;
    for (const auto& c : cases) {
        auto link = message(id, kT0 - 100 + id, MVChatMessageTypeLink);
        link->content = json{{"title", "Read this"}, {"image_url", ""}, {"url", c.url}}.dump();
        links.push_back(link);
        ++id;
    }
    MVChatTableHelper::addMessages(links);
    auto screen = openSingle();
    id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto cell = cellOf(*screen, id++);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(cell->chatContentStrokeImageView())) << driver->lastError();
        driver->settle();
        auto page = std::dynamic_pointer_cast<MVLinkMessageWebViewController>(navigation->topViewController());
        EXPECT_EQ(page != nullptr, c.opens);
        if (page) {
            EXPECT_EQ(page->linkMessage().linkUrl, c.url);
            navigation->popViewControllerAnimated(false);
            driver->settle();
        }
        EXPECT_EQ(navigation->topViewController(), screen);
    }
}

TEST_F(ChatScreensTest, AJoinCardFromAPersonOpensTheGroupsPageInsteadOfAskingToJoin) {
    // Anyone can send a card with any action: joining is the person's own step on the group's page.
    auto card = message(40, kT0 - 5, 8);
    card->content = json{{"title", "Join us"}, {"action", {{"type", 9}, {"data", {{"dialog_id", 5}}}}}}.dump();
    MVChatTableHelper::addMessages({card});
    auto screen = openSingle();
    auto cell = cellOf(*screen, 40);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell->chatContentStrokeImageView())) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVChatGroupBriefController");
    EXPECT_EQ(page->arguments().value("dialog_id", int64_t{0}), 5);
    runUntilIdle();
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/askadd")).empty());
}

// --- avatars ---

TEST_F(ChatScreensTest, AChatOpenedFromATeacherPageShowsTheTeachersPicture) {
    // The person cache knows the teacher only from a chat reply that carried no picture.
    auto known = MVUserModel::create();
    known->mid = kPeer;
    known->name = "Lily";
    MVUserInfoManager::sharedManager()->updateUser(*known);
    MVChatTableHelper::addMessages({message(1, kT0 - 100)});
    // The teacher page hands over its teacher in the service's teacher form, the person under "user_info".
    const json teacher = {{"price", 1.5},
                          {"user_info", {{"id", kPeer}, {"name", "Lily"}, {"avatar", "http://img/lily_t.jpg"}}}};
    auto screen = std::dynamic_pointer_cast<MVChatSingleController>(
        MVScreenRegistry::makeScreen("MVChatSingleController", {{"user", teacher}, {"mid", kPeer}}));
    ASSERT_TRUE(screen);
    open(screen);
    auto cell = cellOf(*screen, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->avatarImageView()->avatarUrl(), "http://img/lily_t.jpg");
}

TEST_F(ChatScreensTest, RowsTakeAPictureThePersonCacheGetsAfterTheyWereFilled) {
    // Opened by id, on a person the cache has without a picture.
    auto known = MVUserModel::create();
    known->mid = kPeer;
    known->name = "Lily";
    MVUserInfoManager::sharedManager()->updateUser(*known);
    MVChatTableHelper::addMessages({message(1, kT0 - 100)});
    auto screen = std::dynamic_pointer_cast<MVChatSingleController>(
        MVScreenRegistry::makeScreen("MVChatSingleController", {{"mid", kPeer}}));
    ASSERT_TRUE(screen);
    open(screen);
    auto before = cellOf(*screen, 1);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->avatarImageView()->avatarUrl().value_or("").size());

    // The next sync's person list carries the picture.
    syncFromService(json::array({serviceMessage(2, kT0 - 50, MVChatMessageTypeText, "still there?")}),
                    json::array({{{"id", kPeer}, {"name", "Lily"}, {"avatar", "http://img/lily_t.jpg"}}}));
    for (int64_t id : {1, 2}) {
        auto cell = cellOf(*screen, id);
        ASSERT_TRUE(cell) << id;
        EXPECT_EQ(cell->avatarImageView()->avatarUrl(), "http://img/lily_t.jpg") << id;
    }
}

// In the student editions a picture's menu puts it into the conversation's draft note, and the row shows the mark.
TEST_F(ChatScreensTest, AddingAPictureToTheNotesMakesADraftAndMarksTheRow) {
    MVChatTableHelper::addMessages({message(1, kT0 - 300), message(2, kT0 - 200, MVChatMessageTypeImage)});
    auto screen = openSingle();
    auto cell = cellOf(*screen, 2);
    ASSERT_TRUE(cell);
    cell->showMenu();
    auto& menu = ui::MenuController::shared();
    const bool offered = std::ranges::count(menu.visibleItemTitles(), std::string("添加到笔记")) > 0;
    EXPECT_EQ(offered, MVAppConfigManager::isStudent());
    if (!offered) {
        menu.setMenuVisible(false);
        return;
    }
    ASSERT_TRUE(menu.performItem("添加到笔记"));
    driver->settle();
    const auto& drafts = MVMyNoteManager::sharedManager()->draftNoteList;
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts.front()->chatId, kPeer);
    ASSERT_EQ(drafts.front()->mvImages.size(), 1u);
    EXPECT_EQ(drafts.front()->mvImages.front()->oriUrl, "http://img/2.jpg");
    EXPECT_EQ(drafts.front()->content, "");
    cell = cellOf(*screen, 2);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->cellModel()->message()->isAppendNote());
    // The draft is in the account's file for the notes list to show.
    MVMyNoteManager::sharedManager()->saveToDiskImmediately();
    auto reread = MVMyNoteManager::modelFromDisk();
    ASSERT_EQ(reread->draftNoteList.size(), 1u);
    EXPECT_EQ(reread->draftNoteList.front()->title, drafts.front()->title);
    // The first message kept on this phone says where notes live; "立即查看" opens the notes list.
    ASSERT_TRUE(driver->findViewWithText("如何查看笔记？"));
    shoot("chat_single_note_tip.png");
    auto look = driver->findViewWithText<ui::Button>("立即查看");
    ASSERT_TRUE(look);
    ASSERT_TRUE(driver->tap(look)) << driver->lastError();
    driver->settle();
    auto notes = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(notes); // the notes list's own program is not linked here
    EXPECT_EQ(notes->className(), "MVStudentNoteController");
    EXPECT_TRUE(MVAppConfigManager::sharedManager()->hasShowAppendNoteTip());
    navigation->popViewControllerAnimated(false);
    driver->settle();
    shoot("chat_single_note_mark.png");
    // Never again: the next message kept shows no tip.
    cell = cellOf(*screen, 1);
    ASSERT_TRUE(cell);
    cell->showMenu();
    ASSERT_TRUE(ui::MenuController::shared().performItem("添加到笔记"));
    driver->settle();
    EXPECT_FALSE(driver->findViewWithText("如何查看笔记？"));
}

namespace {

// A group screen that counts how often it looks a sender up.
class CountingGroupController : public MVChatGroupController {
public:
    using MVChatGroupController::MVChatGroupController;
    std::shared_ptr<MVUserModel> peerUserWithMessage(const MVChatMessage& message) override {
        ++lookups;
        return MVChatGroupController::peerUserWithMessage(message);
    }
    int lookups = 0;
};

} // namespace

namespace {

// A group screen that counts the heights its table asks.
class MeasuredGroupController : public MVChatGroupController {
public:
    using MVChatGroupController::MVChatGroupController;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override {
        ++heights;
        return MVChatGroupController::heightForRowAtIndexPath(tableView, indexPath);
    }
    long heights = 0;
};

json groupPage(int64_t from, int64_t count) {
    json msgs = json::array();
    for (int64_t i = from; i < from + count; ++i)
        msgs.push_back({{"ctype", MVChatTypeGroup},
                        {"mtype", MVChatMessageTypeText},
                        {"uid", 1000 + i % 7},
                        {"peerid", 1000 + i % 7},
                        {"dialogid", kGroup},
                        {"msgid", 5000 + i},
                        {"ct", kT0 - 4000 + i},
                        {"content", "message " + std::to_string(i)}});
    return msgs;
}

} // namespace

// A page of a busy group's messages reaches the open screen as one change: the table measures its rows once
// per sync, not once per message, so a sync costs the same however many messages it brings.
TEST_F(ChatScreensTest, AGroupsSyncMeasuresItsRowsOncePerPage) {
    MVChatGroupController::setMembershipCheck([](int64_t) { return true; });
    auto screen = open(std::make_shared<MeasuredGroupController>(json{{"dialog_id", kGroup}, {"name", "Book Club"}}));
    syncFromService(groupPage(0, 120));
    ASSERT_GE(screen->currectMessageList().size(), 120u);
    int64_t next = 120;
    for (const int64_t page : {1, 60}) {
        SCOPED_TRACE(page);
        const auto rows = static_cast<long>(screen->currectMessageList().size());
        const auto onScreen = static_cast<long>(screen->tableView()->indexPathsForVisibleRows().size());
        screen->heights = 0;
        syncFromService(groupPage(next, page));
        next += page;
        EXPECT_EQ(screen->currectMessageList().size(), static_cast<size_t>(rows + page));
        // The rows already there keep their heights: only the page's own rows are measured, and the rows on
        // screen, which are filled again.
        EXPECT_GE(screen->heights, page);
        EXPECT_LE(screen->heights, page + onScreen);
    }
    // Still at the end, on the newest message.
    EXPECT_TRUE(cellOf(*screen, 5000 + next - 1));
}

// The table asks every row's height at each reload: a busy group's every new message must not read the stored
// record of each sender in the conversation, which only the rows shown need.
TEST_F(ChatScreensTest, AGroupsReloadLooksUpOnlyTheSendersOfTheRowsShown) {
    MVChatGroupController::setMembershipCheck([](int64_t) { return true; });
    auto screen = open(std::make_shared<CountingGroupController>(json{{"dialog_id", kGroup}, {"name", "Book Club"}}));
    json msgs = json::array(), users = json::array();
    for (int64_t i = 0; i < 200; ++i) {
        msgs.push_back({{"ctype", MVChatTypeGroup},
                        {"mtype", MVChatMessageTypeText},
                        {"uid", 1000 + i},
                        {"peerid", 1000 + i},
                        {"dialogid", kGroup},
                        {"msgid", 5000 + i},
                        {"ct", kT0 - 400 + i},
                        {"content", "message " + std::to_string(i)}});
        users.push_back({{"id", 1000 + i}, {"name", "Member " + std::to_string(i)}});
    }
    syncFromService(msgs, users);
    ASSERT_GE(screen->currectMessageList().size(), 200u);

    screen->lookups = 0;
    screen->tableView()->reloadData();
    driver->settle();
    const auto shown = static_cast<int>(screen->tableView()->indexPathsForVisibleRows().size());
    ASSERT_GT(shown, 0);
    EXPECT_GT(screen->lookups, 0);
    EXPECT_LE(screen->lookups, 2 * shown + 4);
    // The rows shown still name their senders.
    auto cell = cellOf(*screen, 5199);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), "Member 199");
}
