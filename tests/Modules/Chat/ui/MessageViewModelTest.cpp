// The messages tab's rows: the order of the sections and the fixed rows with their texts, the sort key, the
// actions of each row kind, marking everything read and the rebuild on the owners' notices.

#include "MessageTestSupport.h"

#include "ChatUI/MVMessageViewModel.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/kits/Analytics.h"
#include "support/PhoneWindow.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Counts the model's change calls, so a test can tell one rebuild from none or from two.
struct ViewModelCountingDelegate : MVMessageViewModelDelegate {
    int changes = 0;
    void messageViewModelChangedWithViewModel(MVMessageViewModel&) override { ++changes; }
};

class MessageViewModelTest : public MessageTabTest {
protected:
    void SetUp() override {
        MessageTabTest::SetUp();
        // The fixture keeps its own reference to the delegate, so the count can still be read
        // after the model is gone.
        delegate = std::make_shared<ViewModelCountingDelegate>();
        model = std::make_shared<MVMessageViewModel>(delegate);
    }

    void TearDown() override {
        // The model listens for notices as long as it lives, so it goes before the base tear-down
        // and cannot react to anything posted there.
        model.reset();
        MessageTabTest::TearDown();
    }

    // Flattens the sections into nested lists that compare in one step. The search and separator
    // rows appear as fixed marks, so their place is checked without relying on their titles.
    std::vector<std::vector<std::string>> titles() const {
        std::vector<std::vector<std::string>> result;
        for (const auto& section : model->sections()) {
            result.emplace_back();
            for (const auto& row : section)
                result.back().push_back(row->isSearchBarType()   ? "<search>"
                                        : row->isSeparatorType() ? "<separator>"
                                                                 : row->title);
        }
        return result;
    }

    // Returns the first match from the top, or null when no row has the title. Look the row up
    // again after a rebuild: the pointer keeps the found row alive even when the sections no
    // longer hold it.
    std::shared_ptr<MVMessageInfoViewModel> rowTitled(const std::string& title) const {
        for (const auto& section : model->sections())
            for (const auto& row : section)
                if (row->title == title)
                    return row;
        return nullptr;
    }

    std::shared_ptr<ViewModelCountingDelegate> delegate;
    std::shared_ptr<MVMessageViewModel> model;
};

using Titles = std::vector<std::vector<std::string>>;

TEST_F(MessageViewModelTest, NothingYetGivesTheSearchRowAndTheFollowedPodcastRow) {
    EXPECT_TRUE(model->sections().empty()) << "nothing is built before the screen asks";
    model->refreshData();
    EXPECT_EQ(delegate->changes, 1);
    EXPECT_EQ(titles(), (Titles{{"<search>"}, {"关注的播客"}}));
    auto podcastRow = model->infoModelAtIndexPath(1, 0);
    EXPECT_EQ(podcastRow->detail.string(), "点击查看关注播客");
    EXPECT_TRUE(podcastRow->timeString.empty());
    EXPECT_EQ(podcastRow->time, 0);
    for (const auto& run : podcastRow->detail.runs())
        EXPECT_EQ(run.attributes, ui::TextAttributes{}) << "the hint is not styled";
    EXPECT_FALSE(podcastRow->canEdit());
    // With one row in each of sections 0 and 1, these pairs step just outside each bound: section
    // -1, section 2, row 1 of a one-row section and row -1. Each must give null.
    for (auto [section, row] : std::vector<std::pair<long, long>>{{-1, 0}, {2, 0}, {1, 1}, {0, -1}})
        EXPECT_EQ(model->infoModelAtIndexPath(section, row), nullptr) << section << "," << row;
}

TEST_F(MessageViewModelTest, TopSectionReadsFeaturedPodcastJoinRequestsThenPinnedRowsByKey) {
    const int64_t featuredId = MVAppConfigManager::featuredPodcastUserId();
    addChat(10, "Older", 100);
    // The pinned rows' keys are 160 here, the later of 150 and 160, and 200 for the comments row,
    // the later of 120 and 200. So the comments row comes before this one, although its newest
    // notice is older than this chat's activity.
    pin(addChat(11, "Pinned", 150), 160);
    addChat(featuredId, "精选播客", 50);
    auto group = addChat(4242, "英语角", 300, 2, MVChatTypeGroup);
    addChat(4343, "Check-in", 250, 0, MVChatTypeGroup);
    groups->details[4242] = {"g1", MVChatTypeGroup, true};
    // Both groups have the same chat type in the list; the type in the detail decides which group
    // flag the row shows. The last field drives the mute flag.
    groups->details[4343] = {"g2", MVChatTypeCheckInGroup, false};
    // The join request's time of 400 is the latest of all, yet its row stays third, behind the
    // podcast row at 90: the fixed rows do not take part in the sort.
    groups->ask = FakeGroupSource::Ask{"小红", "英语角", 400};
    groups->asks = 3;
    review->notice = FakeReviewSource::Notice{"小明", "赞了你的播客", 120};
    review->unread = 4;
    review->pinned = true;
    review->pinTime = 200;
    podcast->text = "Alice 发布了新播客";
    podcast->at = 90;
    podcast->unread = 7;

    model->refreshData();
    // The unpinned rows follow the separator by falling key: 300, 250, 100.
    EXPECT_EQ(titles(), (Titles{{"<search>"},
                                {"精选播客", "关注的播客", "群通知", "评论", "Pinned"},
                                {"<separator>"},
                                {"英语角", "Check-in", "Older"}}));

    auto featured = rowTitled("精选播客");
    EXPECT_TRUE(featured->canEdit());
    // The featured conversation can be edited, but deleting is the one action it offers; the
    // comments row below allows pinning too.
    EXPECT_TRUE(featured->canOnlyDelete());

    auto ask = rowTitled("群通知");
    EXPECT_EQ(ask->detail.string(), "小红请求加入“英语角”");
    EXPECT_EQ(ask->badge, 3);
    EXPECT_EQ(ask->time, 400);
    EXPECT_FALSE(ask->canEdit());
    // Names are filled in as they are, never read as a format.
    groups->ask = FakeGroupSource::Ask{"%@%@", "%@", 400};
    // Changing the fake's field posts no notice, so the row shows the new names only after an
    // explicit reload.
    model->reloadData();
    EXPECT_EQ(rowTitled("群通知")->detail.string(), "%@%@请求加入“%@”");
    groups->ask = FakeGroupSource::Ask{"小红", "英语角", 400};
    model->reloadData();

    auto comments = rowTitled("评论");
    EXPECT_EQ(comments->detail.string(), "小明赞了你的播客");
    // A single run means that the name and the text share one colour, unlike the podcast hint,
    // which has no styling at all.
    ASSERT_EQ(comments->detail.runs().size(), 1u);
    EXPECT_EQ(comments->detail.runs()[0].attributes.color, ui::Color::fromHex(0x929292));
    EXPECT_EQ(comments->badge, 4);
    EXPECT_TRUE(comments->canEdit());
    EXPECT_FALSE(comments->canOnlyDelete());

    auto followed = rowTitled("关注的播客");
    EXPECT_EQ(followed->detail.string(), "Alice 发布了新播客");
    EXPECT_EQ(followed->badge, 7);
    EXPECT_EQ(followed->time, 90);
    EXPECT_FALSE(followed->timeString.empty());

    EXPECT_TRUE(group->chatType == MVChatTypeGroup);
    auto normal = rowTitled("英语角");
    EXPECT_TRUE(normal->isShowGroupFlag);
    EXPECT_FALSE(normal->isShowMutexGroupFlag);
    EXPECT_TRUE(normal->isShowMuteFlag);
    auto checkIn = rowTitled("Check-in");
    EXPECT_FALSE(checkIn->isShowGroupFlag);
    EXPECT_TRUE(checkIn->isShowMutexGroupFlag);
    EXPECT_FALSE(checkIn->isShowMuteFlag);
}

// The fixed rows' round icons carry a character of their subject in the interface's language.
TEST_F(MessageViewModelTest, TheFixedRowsIconsFollowTheLanguage) {
    groups->ask = FakeGroupSource::Ask{"小红", "英语角", 400};
    groups->asks = 1;
    review->notice = FakeReviewSource::Notice{"小明", "赞了你的播客", 120};
    struct Case {
        bool chinese;
        const char* suffix;
    };
    for (const auto& c : {Case{true, ""}, Case{false, "_en"}}) {
        SCOPED_TRACE(c.suffix);
        setChinese(c.chinese);
        // The icons are picked while the rows are built, so the rows are rebuilt after each
        // language switch.
        model->refreshData();
        std::vector<ui::ImageRef> icons;
        // The comments row is not pinned here and so sits outside the top section; the search
        // therefore covers every section instead of one.
        for (const auto& section : model->sections())
            for (const auto& row : section)
                if (row->avatarImage)
                    icons.push_back(row->avatarImage);
        // One icon for each of the three fixed rows; the search and separator rows add none.
        EXPECT_EQ(icons.size(), 3u);
        for (const std::string key : {"icon_message_podcoat", "icon_message_podcoat_review", "icon_group_notice"}) {
            auto expected = QBSkin::sharedManager()->imageForKey(key + c.suffix);
            ASSERT_TRUE(expected) << key << c.suffix;
            EXPECT_NE(std::find(icons.begin(), icons.end(), expected), icons.end()) << key << c.suffix;
        }
    }
    // The loop ends in English, so Chinese is put back, the language in which the other tests look
    // up their rows.
    setChinese(true);
}

TEST_F(MessageViewModelTest, FeaturedConversationStaysOnTopWhenPinnedAndSeparatorNeedsAnUnpinnedRow) {
    // The featured key is 20, the later of 10 and 20, against 500 for the other pinned chat. It
    // still comes first, so its place does not depend on the key. With no unpinned row left, the
    // separator and the section after it are both absent.
    pin(addChat(MVAppConfigManager::featuredPodcastUserId(), "精选播客", 10), 20);
    pin(addChat(12, "Later", 500), 500);
    model->refreshData();
    EXPECT_EQ(titles(), (Titles{{"<search>"}, {"精选播客", "关注的播客", "Later"}}));
}

TEST_F(MessageViewModelTest, SortKeyIsTheLaterOfActivityAndPinChangeAndEqualKeysKeepTheirOrder) {
    addChat(1, "First", 100);
    addChat(2, "Second", 100);
    auto drafted = addChat(3, "Drafted", 50);
    drafted->draft = "still typing";
    // The draft's time counts as activity: the key becomes 300 instead of 50, which lifts this row
    // above all the others.
    drafted->draftTime = 300;
    auto unpinned = addChat(6, "Unpinned", 20);
    // Only the time is set and isUp stays false, as after taking a pin off. The key is then 200
    // rather than 20, while the row remains among the unpinned ones.
    unpinned->upTime = 200;
    addChat(5, "Third", 100);
    model->refreshData();
    // Section 3 holds the unpinned rows, after the search row, the top section and the separator.
    // The keys read 300, 200, 100, 100, 100, and the three equal ones keep the order in which they
    // were added, so the sort has to be stable.
    EXPECT_EQ(titles().at(3), (std::vector<std::string>{"Drafted", "Unpinned", "First", "Second", "Third"}));
    EXPECT_EQ(rowTitled("Drafted")->detail.string().find("still typing") != std::string::npos, true);
}

TEST_F(MessageViewModelTest, DeleteAndPinReachTheOwnerOfEachRowKind) {
    addChat(21, "Peer", 100);
    review->notice = FakeReviewSource::Notice{"小明", "好", 90};
    groups->ask = FakeGroupSource::Ask{"小红", "英语角", 80};
    groups->asks = 1;
    model->refreshData();

    // The row passes the pin on to the chat manager, whose notice rebuilds the sections before
    // doUp returns. That is why the next checks need no refresh, and why each step looks its row
    // up anew.
    rowTitled("Peer")->doUp(true);
    auto entry = MVChatManager::sharedManager()->getChatInfoWithChatId(21, MVChatTypeSingle);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isUp);
    // The pinned chat comes last in the top section because the podcast and join request rows
    // stand ahead of it.
    EXPECT_EQ(titles().at(1).back(), "Peer") << "the chat manager's notice rebuilt the rows";
    rowTitled("Peer")->doUp(false);
    EXPECT_FALSE(entry->isUp);

    rowTitled("评论")->doUp(true);
    // The fake posts nothing when pinned, so its flag is checked here rather than the place of the
    // row.
    EXPECT_TRUE(review->pinned);
    rowTitled("评论")->doUp(false);
    EXPECT_FALSE(review->pinned);

    // Rows that stand for no conversation and no comment ignore both actions.
    for (const char* title : {"群通知", "关注的播客"}) {
        rowTitled(title)->doUp(true);
        rowTitled(title)->doDelete();
    }
    EXPECT_FALSE(review->pinned);
    EXPECT_EQ(review->deleted, 0);
    // The one chat must survive: deleting a fixed row must not fall through to the conversation
    // list.
    EXPECT_EQ(MVChatManager::sharedManager()->chatInfoList.size(), 1u);

    rowTitled("评论")->doDelete();
    EXPECT_EQ(review->deleted, 1);
    // The fake drops its notice and then posts the change, so the rebuilt sections have no
    // comments row and the lookup gives null.
    EXPECT_EQ(rowTitled("评论"), nullptr);
    rowTitled("Peer")->doDelete();
    EXPECT_TRUE(MVChatManager::sharedManager()->chatInfoList.empty());
    // The podcast row remains although its source is empty, and the join request row remains
    // because its owner still holds a request.
    EXPECT_EQ(titles(), (Titles{{"<search>"}, {"关注的播客", "群通知"}}));
}

TEST_F(MessageViewModelTest, MarkingAllReadLeavesTheJoinRequestCount) {
    addChat(31, "A", 100, 5);
    addChat(32, "B", 90, 2);
    review->notice = FakeReviewSource::Notice{"小明", "好", 90};
    review->unread = 3;
    podcast->unread = 6;
    groups->ask = FakeGroupSource::Ask{"小红", "英语角", 80};
    groups->asks = 2;
    model->refreshData();

    model->clearChatBadge();
    // Exactly one call for each owner: the notices posted while clearing rebuild the rows, and
    // those rebuilds must not start another round of clearing.
    EXPECT_EQ(review->cleared, 1);
    EXPECT_EQ(podcast->cleared, 1);
    // The badges 5, 2, 3 and 6 all fall to 0, while the join request row keeps its 2.
    for (const auto& section : model->sections())
        for (const auto& row : section)
            EXPECT_EQ(row->badge, row->title == "群通知" ? 2 : 0) << row->title;
}

TEST_F(MessageViewModelTest, EveryOwnersNoticeRebuildsAndAGoneModelHearsNothing) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const char* notices[] = {kMVChatManagerChatInfoChangedNotification, kMVChatGroupManagerChangedNotification,
                             kMVChatGroupManagerAskChangedNotification, kMVReviewManagerDataChangedNotification,
                             kMVPodcastHasNewManagerDataChangedNotification};
    // The model has never been refreshed here, so the notice alone has to trigger the build. The
    // count is read straight after the post, which requires delivery within the call, and a rise
    // of 2 would mean that the model listens twice to one name.
    for (const char* name : notices) {
        const int before = delegate->changes;
        center.post(name);
        EXPECT_EQ(delegate->changes, before + 1) << name;
    }
    const int before = delegate->changes;
    // Destroying the model must end its listening; the delegate lives on in the fixture and would
    // show any late call.
    model.reset();
    for (const char* name : notices)
        center.post(name);
    EXPECT_EQ(delegate->changes, before);
}

// Each tap goes to a screen registered by name; the test's screens record who opened them with what.
class MessageSelectTest : public MessageViewModelTest {
protected:
    void SetUp() override {
        MessageViewModelTest::SetUp();
        for (const char* name : {"MVChatSingleController", "MVChatGroupController", "MVReviewMessageController",
                                 "MVChatGroupAskHandleController", "MVMessageForFavouritePodcastController"})
            MVScreenRegistry::registerScreen(name, [this, name](const nlohmann::json& arguments) {
                // The factory runs when a tap resolves the name, so one record stands for one
                // screen built, with the arguments the row passed.
                opened.push_back({name, arguments});
                return std::make_shared<ui::ViewController>();
            });
        // A row's doSelect is handed no controller, so a navigation controller has to be the root
        // of the key window before the first tap for the push to land there.
        window = testing_support::makePhoneWindow();
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    void TearDown() override {
        // The driver works on the window, so it is released first.
        driver.reset();
        navigation.reset();
        window.reset();
        MessageViewModelTest::TearDown();
    }

    std::vector<std::pair<std::string, nlohmann::json>> opened;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(MessageSelectTest, EachRowKindOpensItsScreenWithTheBottomBarHidden) {
    addChat(MVAppConfigManager::featuredPodcastUserId(), "精选播客", 10);
    addChat(41, "Peer", 100);
    addChat(4242, "Ready group", 90, 0, MVChatTypeGroup);
    // This group gets no entry in the details below, so the source answers with a default Detail
    // and the tap must open nothing.
    addChat(4343, "Pending group", 80, 0, MVChatTypeGroup);
    groups->details[4242] = {"g-4242", MVChatTypeGroup, false};
    review->notice = FakeReviewSource::Notice{"小明", "好", 90};
    groups->ask = FakeGroupSource::Ask{"小红", "英语角", 80};
    groups->asks = 1;
    model->refreshData();

    struct Case {
        const char* title;
        const char* screen; // none: nothing opens
        const char* event;  // the student event sent, if any
    };
    const Case cases[] = {
        {"Peer", "MVChatSingleController", nullptr},
        {"精选播客", "MVChatSingleController", "s_featured_podcast"},
        {"Ready group", "MVChatGroupController", nullptr},
        {"Pending group", nullptr, nullptr},
        {"评论", "MVReviewMessageController", "s_message_tab_page"},
        {"群通知", "MVChatGroupAskHandleController", nullptr},
        {"关注的播客", "MVMessageForFavouritePodcastController", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        opened.clear();
        // The event log grows over the whole loop, so only events from this index on belong to the
        // current tap.
        const size_t eventsBefore = platform::Analytics::shared().events().size();
        // Opened screens are never popped, so the stack gets deeper from case to case and each tap
        // is measured against the depth just before it.
        const size_t depth = navigation->viewControllers().size();
        rowTitled(c.title)->doSelect();
        // Lets the push finish before the stack is counted.
        driver->settle();
        if (!c.screen) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(navigation->viewControllers().size(), depth);
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, c.screen);
        ASSERT_EQ(navigation->viewControllers().size(), depth + 1);
        EXPECT_TRUE(navigation->viewControllers().back()->hidesBottomBarWhenPushed());
        // The table names student events, so a teacher account skips this check and only the
        // screen is verified.
        if (c.event && !MVAppConfigManager::isTeacher()) {
            bool sent = false;
            const auto events = platform::Analytics::shared().events();
            for (size_t i = eventsBefore; i < events.size(); ++i)
                sent = sent || events[i].name == c.event;
            EXPECT_TRUE(sent) << c.event;
        }
    }
    // The peer's chat opens by id even before the user cache knows them.
    rowTitled("Peer")->doSelect();
    ASSERT_FALSE(opened.empty());
    // 41 is the chat id given to addChat; the row puts it into the arguments itself, without
    // needing a loaded user.
    EXPECT_EQ(opened.back().second["user"]["mid"], 41);
    const size_t openedBefore = opened.size();
    model->infoModelAtIndexPath(0, 0)->doSelect();
    EXPECT_EQ(opened.size(), openedBefore) << "the search row opens nothing";
}

} // namespace
