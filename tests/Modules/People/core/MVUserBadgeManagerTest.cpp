// The queue of newly earned badges and its pop-up.

#include "ProfileTest.h"

#include "People/MVUserBadgeManager.h"
#include "PeopleUI/MVPeoplePresenters.h"
#include "PeopleUI/MVUserBadgeTipView.h"

#include "Interface/Skin/QBSkin.h"

#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the badge queue end to end: notices go in as JSON text, and the tests read back what
// shows on a fake phone window, what still waits in the list and what was written to the account's
// file. The fixture holds one window, one driver and one queue per test, and the helpers all read
// these. Pop-ups come and go with animations, so the driver has to settle before a closed one is
// gone and the next can be checked. Further tests swap in a presenter of their own and check the
// forms of the pop-up view.
class MVUserBadgeManagerTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        installPeoplePresenters();
        window = testing_support::makePhoneWindow();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    // The driver was built on the window, so it goes first, and both are gone before the base
    // fixture takes down its own state.
    void TearDown() override {
        driver.reset();
        window.reset();
        ProfileTest::TearDown();
    }

    // Loaded on first use and then kept, so a test can prepare the disk or the presenter
    // beforehand. Clearing queue_ makes the next call read the file again, which is how a new
    // process is played.
    std::shared_ptr<MVUserBadgeManager> queue() {
        if (!queue_)
            queue_ = MVUserBadgeManager::modelFromDisk();
        return queue_;
    }
    static std::string notice(const std::string& title, int count = 1, const std::string& avatar = "a.png") {
        return json{{"avatar", avatar}, {"grayavatar", "g.png"}, {"title", title}, {"desc", "d"}, {"cn", count}}.dump();
    }
    // The badge pop-ups on screen, in the order they were added.
    std::vector<std::shared_ptr<MVUserBadgeTipView>> tips() const {
        std::vector<std::shared_ptr<MVUserBadgeTipView>> found;
        // A pop-up on its way out is still a subview of the window. It is left out here, so the
        // result counts only those that are staying up.
        for (const auto& view : window->subviews())
            if (auto tip = std::dynamic_pointer_cast<MVUserBadgeTipView>(view); tip && !tip->isHiding())
                found.push_back(tip);
        return found;
    }
    // With no pop-up or several, the answer is a text such as "(0 tips)", which matches no title
    // and puts the number into the failure message.
    std::string shownTitle() const {
        auto shown = tips();
        return shown.size() == 1 ? shown[0]->titleLabel()->text() : "(" + std::to_string(shown.size()) + " tips)";
    }
    // The first settle lets the pop-up finish arriving before the tap, the second lets it leave
    // and the next one come. A failed ASSERT returns from this helper only; the calling test runs
    // on.
    void closeTip() {
        driver->settle();
        auto shown = tips();
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(driver->tap(shown[0]->cancelButton())) << driver->lastError();
        driver->settle();
    }
    std::vector<std::string> waiting() {
        std::vector<std::string> names;
        for (const auto& badge : queue()->list)
            names.push_back(badge->name.value_or(""));
        return names;
    }
    // The file name carries the account's id, and a badge's title is stored under "name". A
    // missing file and an empty list both give an empty result, so a check against Names{} does
    // not tell them apart.
    static std::vector<std::string> storedTitles(int64_t mid) {
        std::vector<std::string> names;
        auto stored = storedFile("MVUserBadgeManager" + std::to_string(mid));
        if (stored && stored->is_object())
            for (const auto& badge : stored->value("list", json::array()))
                names.push_back(badge.value("name", ""));
        return names;
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVUserBadgeManager> queue_;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(MVUserBadgeManagerTest, OnePopUpAtATimeOldestFirstDuplicatesAmongTheWaitingDropped) {
    auto q = queue();
    // Nothing is on screen, so the badge is shown within this call and never stays in the waiting
    // list.
    q->addItemWithChatMessageContent(notice("First"));
    EXPECT_EQ(shownTitle(), "First");
    EXPECT_TRUE(waiting().empty());

    // While it shows: two equal notices queue once; one for the badge on screen queues it again.
    q->addItemWithChatMessageContent(notice("Second"));
    q->addItemWithChatMessageContent(notice("Second"));
    q->addItemWithChatMessageContent(notice("Third"));
    q->addItemWithChatMessageContent(notice("First"));
    q->addItemWithChatMessageContent(notice("Second", 2)); // another count: another badge
    // Five notices leave four entries: the repeated "Second" equals one that waits and is dropped,
    // "First" is on screen and so no longer in the list to be matched, and the last "Second"
    // differs by its count of 2.
    EXPECT_EQ(waiting(), (Names{"Second", "Third", "First", "Second"}));
    EXPECT_EQ(tips().size(), 1u);

    for (const char* next : {"Second", "Third", "First", "Second"}) {
        closeTip();
        EXPECT_EQ(shownTitle(), next);
    }
    closeTip();
    EXPECT_TRUE(tips().empty());
    EXPECT_FALSE(q->isShowing());
}

TEST_F(MVUserBadgeManagerTest, ABadgeLeavesTheFileBeforeItIsSeenAndLeftOversWaitForTheNextNotice) {
    auto q = queue();
    q->addItemWithChatMessageContent(notice("Shown"));
    q->addItemWithChatMessageContent(notice("Left 1"));
    q->addItemWithChatMessageContent(notice("Left 2"));
    // Lets the debounced save run. "Shown" left the list when it went up, so the file holds only
    // the two behind it.
    driver->advance(1.1);
    EXPECT_EQ(storedTitles(kUserA), (Names{"Left 1", "Left 2"}));

    // The process ends with "Shown" on screen: a new process shows nothing until a badge notice comes.
    queue_.reset();
    driver.reset();
    window = testing_support::makePhoneWindow();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(window);
    auto again = queue();
    EXPECT_EQ(waiting(), (Names{"Left 1", "Left 2"}));
    driver->settle();
    EXPECT_TRUE(tips().empty());

    // The notice sets the queue going again, but the new badge joins at the back: "Left 1" is
    // shown and "Left 2" stays ahead of "New".
    again->addItemWithChatMessageContent(notice("New"));
    EXPECT_EQ(shownTitle(), "Left 1");
    EXPECT_EQ(waiting(), (Names{"Left 2", "New"}));
}

TEST_F(MVUserBadgeManagerTest, ContentThatIsNoBadgeObjectIsSkipped) {
    auto q = queue();
    // Covers empty text, text that is no JSON, JSON that is no object, a title with bytes that are
    // not UTF-8, and arrays nested 600 deep, both as the whole content and as the title's value.
    for (std::string content : {std::string(""), std::string("not json"), std::string("[1,2]"), std::string("\"x\""),
                                std::string("{\"title\": \"\xff\xfe\"}"), std::string(600, '[') + std::string(600, ']'),
                                "{\"title\": " + std::string(600, '[') + std::string(600, ']') + "}"}) {
        q->addItemWithChatMessageContent(content);
    }
    EXPECT_TRUE(q->list.empty());
    EXPECT_FALSE(q->isShowing());
}

// Each account has its own queue: a badge of one account is never shown to or kept for the next.
TEST_F(MVUserBadgeManagerTest, TwoAccountsOneAfterTheOtherNeverSeeEachOthersBadges) {
    auto q = queue();
    q->addItemWithChatMessageContent(notice("A on screen"));
    q->addItemWithChatMessageContent(notice("A waiting"));

    // A signs out and B signs in before the debounced save: A's waiting badge is written to A's file.
    signOut();
    signIn(kUserB);
    // The same queue object serves both accounts: the change empties its list for B, while A's
    // waiting badge goes to A's file. "A on screen" is not in that file, since it had left the
    // list when shown.
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(storedTitles(kUserA), (Names{"A waiting"}));
    // A's pop-up leaves the screen; B's queue takes over once it is gone.
    driver->settle();
    EXPECT_TRUE(tips().empty());
    EXPECT_FALSE(q->isShowing());

    q->addItemWithChatMessageContent(notice("B"));
    EXPECT_EQ(shownTitle(), "B");
    closeTip();
    driver->advance(1.1);
    // B's only badge was shown and closed, so nothing of it is kept, and A's file is still as the
    // sign-out left it.
    EXPECT_EQ(storedTitles(kUserB), Names{});
    EXPECT_EQ(storedTitles(kUserA), (Names{"A waiting"}));

    signOut();
    signIn(kUserA);
    EXPECT_EQ(waiting(), (Names{"A waiting"}));
}

TEST_F(MVUserBadgeManagerTest, AnAccountChangeWhileAPopUpHidesKeepsOnePopUp) {
    auto q = queue();
    q->addItemWithChatMessageContent(notice("A"));
    signIn(kUserB);
    // B's badge arrives while A's pop-up is still leaving: it waits for it.
    q->addItemWithChatMessageContent(notice("B"));
    // At most one, not exactly one: A's pop-up may already be hiding, which tips() does not count,
    // while B's has yet to come.
    EXPECT_LE(tips().size(), 1u);
    driver->settle();
    EXPECT_EQ(shownTitle(), "B");
}

// The queue shows through whatever the pages installed: without it badges wait; a stale "hidden" changes nothing.
TEST_F(MVUserBadgeManagerTest, TheQueueShowsThroughItsPresenterOnly) {
    // The pages' own presenters come back even when a check below fails.
    struct Reinstall {
        ~Reinstall() { installPeoplePresenters(); }
    } reinstall;
    MVUserBadgeManager::setPresenter({});
    EXPECT_FALSE(MVUserBadgeManager::hasPresenter());
    auto q = queue();
    q->addItemWithChatMessageContent(notice("First"));
    q->addItemWithChatMessageContent(notice("Second"));
    EXPECT_FALSE(q->isShowing());
    EXPECT_EQ(waiting(), (Names{"First", "Second"}));

    Names shown;
    std::vector<std::function<void()>> hiddens;
    int hides = 0;
    bool onScreen = false;
    MVUserBadgeManager::setPresenter(
        {.show = [&](const std::shared_ptr<MVUserBadgeModel>& badge, std::function<void()> hidden) {
            shown.push_back(badge->name.value_or(""));
            hiddens.push_back(std::move(hidden));
            onScreen = true;
            return MVUserBadgePresenter::Hide([&] {
                ++hides;
                return onScreen;
            });
        }});
    q->showBadgeIfNeeded();
    // The second call finds "First" still up and must not show "Second" beside it.
    q->showBadgeIfNeeded();
    EXPECT_EQ(shown, Names{"First"});
    EXPECT_TRUE(q->isShowing());
    hiddens[0]();
    EXPECT_EQ(shown, (Names{"First", "Second"}));
    hiddens[0](); // the first pop-up's leaving again: the second stays up
    EXPECT_TRUE(q->isShowing());

    // An account change asks the pop-up away and waits for its leaving; with none on screen it ends at once.
    signIn(kUserB);
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(q->isShowing());
    hiddens[1]();
    EXPECT_FALSE(q->isShowing());
    q->addItemWithChatMessageContent(notice("B"));
    // B's pop-up counts as gone although its callback never ran. Hide now answers false, so the
    // account change ends the showing without waiting for hiddens[2].
    onScreen = false;
    signIn(kUserA);
    EXPECT_EQ(hides, 2);
    EXPECT_FALSE(q->isShowing());
    EXPECT_TRUE(tips().empty());
}

TEST_F(MVUserBadgeManagerTest, TipViewFormsAndPicture) {
    service->on("/img/badge.png", FakeReply::bytes(platform::readFile(platform::Bundle::main().resourceFolder() /
                                                                      "skin/user_default_head@2x.png")
                                                       .value_or(""),
                                                   "image/png"));
    const std::string base = "http://127.0.0.1:" + std::to_string(service->port());
    auto badge = MVUserBadgeModel::modelFromResponseJSONDictionary({{"avatar", base + "/img/badge.png"},
                                                                    {"grayavatar", base + "/img/gray.png"},
                                                                    {"title", "七天打卡"},
                                                                    {"desc", "连续七天完成一节课"},
                                                                    {"cn", 0}});
    ASSERT_TRUE(badge);

    // The flag decides first: a new badge gets the congratulation whatever its count. Otherwise
    // the badge's own description is shown, and the count picks the look: 0 gives the gray
    // picture, effect and title, 2 gives the earned ones.
    const struct {
        bool isNew;
        int count;
        std::string url;
        std::string effect;
        ui::Color titleColor;
        std::string content;
    } forms[] = {
        {true, 0, base + "/img/badge.png", "icon_user_badge_effect", MVUserBadgeTipView::kEarnedTitleColor,
         "恭喜你获得新的徽章！"},
        {false, 0, base + "/img/gray.png", "icon_user_badge_effect_gray", MVUserBadgeTipView::kGrayTitleColor,
         "连续七天完成一节课"},
        {false, 2, base + "/img/badge.png", "icon_user_badge_effect", MVUserBadgeTipView::kEarnedTitleColor,
         "连续七天完成一节课"},
    };
    for (const auto& f : forms) {
        // One badge object serves all three forms, so its count has to be set before the view is
        // created from it.
        badge->count = f.count;
        auto tip = QBPopView::create<MVUserBadgeTipView>(badge, f.isNew);
        EXPECT_EQ(tip->imageUrl(), f.url);
        EXPECT_EQ(tip->effectImageName(), f.effect);
        EXPECT_EQ(tip->titleLabel()->text(), "七天打卡");
        EXPECT_EQ(tip->titleLabel()->textColor(), f.titleColor);
        EXPECT_EQ(tip->contentLabel()->text(), f.content);
        EXPECT_EQ(tip->contentLabel()->textColor(), MVUserBadgeTipView::kContentColor);
        EXPECT_EQ(tip->popView()->frame().size.width, MVUserBadgeTipView::kWidth);
        EXPECT_TRUE(tip->effectImageView()->image());
        tip->show();
        driver->settle();
        if (f.isNew) {
            // The picture comes from the local test service and arrives later, so the loop runs
            // until it is there; a screenshot taken earlier could lack it.
            ASSERT_TRUE(loop().runUntil([&] { return tip->imageView()->image() != nullptr; }));
            driver->settle();
            window->layoutIfNeeded();
            EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("MVUserBadgeTipView_new.png")));
        }
        // A tap beside it closes it.
        ASSERT_TRUE(driver->tap(ui::Point{10, 10})) << driver->lastError();
        driver->settle();
        EXPECT_TRUE(tips().empty());
    }
}
