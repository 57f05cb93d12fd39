// The activity banners: their forms, the store's fetch and file, what a tap runs, the banner web page, and the
// carousel cell the kids home shows.

#include "Modules/People/ProfileTest.h"

#include "Chat/MVChatShareContent.h"
#include "Home/MVBannerCollectionCell.h"
#include "Home/MVBannerHeaderView.h"
#include "Home/MVBannerManager.h"
#include "Home/MVBannerSection.h"
#include "Home/MVBannerTableViewCell.h"
#include "Home/MVBannerWebViewController.h"
#include "Home/MVHomeScreens.h"
#include "RoutingUI/MVActionPerformer.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/NotificationRecorder.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "platform/Application.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

// A banner as the server sends it. The mode is also part of the picture and page addresses, so a
// test can tell from an address which banner it got: mode 3 gives banner3.png and activity/3.html.
json banner(int64_t mode, int64_t subMode = 0, json action = nullptr) {
    json value = {{"img", "https://www.moravin.com/img/banner" + std::to_string(mode) + ".png"},
                  {"url", "https://www.moravin.com/activity/" + std::to_string(mode) + ".html"},
                  {"text", "Spring reading"},
                  {"mode", mode},
                  {"share_title", "Read with us"},
                  {"share_desc", "Twenty books in spring"},
                  {"avatar", "https://www.moravin.com/img/thumb.png"},
                  {"submode", subMode}};
    // The server sends the action as JSON text inside the JSON, so an object is dumped to a string
    // first. A string goes in as it is, which lets a test pass broken text, and null leaves the
    // key out.
    if (!action.is_null())
        value["action"] = action.is_string() ? action : json(action.dump());
    return value;
}

// An action that can run: it opens the podcast detail screen. Tests use it wherever a tap has to
// lead somewhere other than a web page or the chat.
const json kPodcastAction = {{"type", 5}, {"title", "Listen now"}, {"data", {{"podcast_id", 7}}}};

// Fixture for the banner store and its views. Tests of data alone use manager() and the models;
// tests that tap call openWindow() first and then read the screen that was opened from top().
class BannerTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        // Both & and = have a meaning in a query string, so a token put into an address unescaped
        // would show up as a broken query.
        account->tokenValue = "tok&en=1";
        // Screens are made by name and actions run through the performer, so both are installed
        // before a test taps a banner.
        registerHomeScreens();
        MVActionPerformer::install();
    }

    void TearDown() override {
        // The driver works on the window and the window shows the navigation stack, so they are
        // let go from the outside in, before the base fixture goes.
        driver.reset();
        window.reset();
        navigation.reset();
        root.reset();
        ProfileTest::TearDown();
    }

    // Kept out of SetUp() because the tests of the forms and of the fetch need no screen. After it
    // the stack holds root alone, which tests return to between taps.
    void openWindow() {
        window = testing_support::makePhoneWindow();
        root = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    // The store made with the reply given, its first fetch handled.
    std::shared_ptr<MVBannerManager> manager(const FakeReply& reply, bool succeeds = true) {
        // Making the store starts its first fetch, so the reply has to be in place before
        // sharedManager() is called.
        service->on(apiPath(MVBannerManager::kBannerSuffix), reply);
        // Listening starts before the store exists, so an announcement that comes quickly is still
        // counted.
        NotificationRecorder updates({kMVBannerManagerUpdateFinishNotification});
        auto store = MVBannerManager::sharedManager();
        // Sent is not yet handled: this wait covers the request alone, and the wait for the
        // announcement below covers the parsed list. A failed fetch announces nothing, so with
        // succeeds false that second wait would run out.
        waitForRequests(MVBannerManager::kBannerSuffix, 1);
        // A successful first fetch is in once announced.
        if (succeeds) {
            EXPECT_TRUE(loop().runUntil([&] { return updates.count(kMVBannerManagerUpdateFinishNotification) > 0; }));
        }
        return store;
    }

    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> root;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(BannerTest, ServerAndStoredForms) {
    // The action arrives here as text and must come out as a parsed object, with its type and
    // title readable.
    auto model = MVBannerModel::modelFromResponseJSONDictionary(banner(3, 1, kPodcastAction));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->coverUrl, "https://www.moravin.com/img/banner3.png");
    EXPECT_EQ(model->title, "Spring reading");
    EXPECT_EQ(model->subMode, 1);
    ASSERT_TRUE(model->action);
    EXPECT_EQ(model->action->type(), 5);
    EXPECT_EQ(model->action->title(), "Listen now");
    // Shared outside, the banner's own page is the address.
    EXPECT_EQ(model->shareUrlWithBaseUrl("https://share.example/"), model->bannerUrl);

    // The stored form holds the action's own form and gives the same banner back.
    auto stored = model->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    // Unlike the server form, the stored form keeps the action as an object, not as text, so the
    // two readers are not interchangeable.
    EXPECT_TRUE((*stored)["action"].is_object());
    auto restored = MVBannerModel::modelFromPropertyJSONDictionary(*stored);
    ASSERT_TRUE(restored && restored->action);
    EXPECT_EQ(restored->action->dataDic(), model->action->dataDic());
    EXPECT_EQ(restored->bannerUrl, model->bannerUrl);

    // The chat card opens the banner again through a banner action carrying the server form.
    const json card = model->chatContent();
    EXPECT_EQ(model->chatMessageType(), 15);
    // The address sits somewhere inside nested data, so the whole card is searched as text. The
    // dump leaves slashes unescaped, even within a nested string, so the plain path can be found.
    EXPECT_NE(card.dump().find("activity/3.html"), std::string::npos) << card.dump();

    // An action text that is not JSON, or nested past the limit, costs the action, not the banner.
    for (const std::string& text :
         {std::string("{not json"), std::string(5000, '[') + std::string(5000, ']'), std::string("\xff\xfe")}) {
        // The three texts fail differently: the first is malformed, the second is balanced but
        // 5000 levels deep, the third is not valid UTF-8. As strings they pass through banner()
        // untouched; dumping the last one would throw.
        auto broken = MVBannerModel::modelFromResponseJSONDictionary(banner(1, 0, json(text)));
        ASSERT_TRUE(broken);
        EXPECT_FALSE(broken->action);
        EXPECT_EQ(broken->mode, 1);
    }
}

TEST_F(BannerTest, AFailedFetchKeepsWhatWasThereAndAnnouncesNothing) {
    NotificationRecorder updates({kMVBannerManagerUpdateFinishNotification});
    // The envelope carries an error code, so the store must treat the reply as failed although the
    // request itself was answered. The false keeps manager() from waiting for an announcement.
    auto store = manager(FakeReply::envelope(nullptr, -1, "busy"), false);
    EXPECT_TRUE(store->list.empty());
    EXPECT_EQ(updates.count(kMVBannerManagerUpdateFinishNotification), 0u);
    // Nothing was fetched, so no file appears either; an empty one would look like a stored list.
    EXPECT_FALSE(storedFile("MVBannerManager"));

    // Every activation fetches again; the successful reply replaces the list whole and saves it at once.
    service->on(apiPath(MVBannerManager::kBannerSuffix),
                FakeReply::envelope({{"list", {banner(1), banner(2), "not a banner", banner(3)}}}));
    // Coming to the foreground is what starts the second fetch; the test does not call the store
    // itself here. The new reply was put in place first.
    platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    ASSERT_TRUE(loop().runUntil([&] { return updates.count(kMVBannerManagerUpdateFinishNotification) == 1; }));
    // Four entries came and three are kept: the text entry is skipped without costing its
    // neighbours, and the order stays that of the reply.
    EXPECT_EQ(store->coverImageUrls(), (std::vector<std::string>{"https://www.moravin.com/img/banner1.png",
                                                                 "https://www.moravin.com/img/banner2.png",
                                                                 "https://www.moravin.com/img/banner3.png"}));
    EXPECT_EQ(updates.count(kMVBannerManagerUpdateFinishNotification), 1u);
    auto file = storedFile("MVBannerManager");
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["list"].size(), 3u);

    service->on(apiPath(MVBannerManager::kBannerSuffix), FakeReply::envelope(nullptr, -2, "later"));
    // This time a list is there to lose. After the failure it still has 3 banners, and the count
    // stays at the 1 from the good fetch.
    finish(store->updateBanner());
    EXPECT_EQ(store->list.size(), 3u);
    EXPECT_EQ(updates.count(kMVBannerManagerUpdateFinishNotification), 1u);

    // A reply without a list empties it.
    service->on(apiPath(MVBannerManager::kBannerSuffix), FakeReply::envelope({{"list", "none"}}));
    // The envelope is a success, so this is not the failed case above: a list of the wrong type
    // counts as an empty one and replaces the three banners.
    finish(store->updateBanner());
    EXPECT_TRUE(store->list.empty());
}

TEST_F(BannerTest, ATapRunsTheBannerByItsMode) {
    openWindow();
    // The indexes used below follow this order: 0 is mode 1, 1 is mode 2, 2 is mode 3, 3 is mode 0
    // and 4 is mode 4.
    auto store = manager(
        FakeReply::envelope({{"list", {banner(1), banner(2), banner(3, 0, kPodcastAction), banner(0), banner(4)}}}));
    // Later steps index into the list directly, so a shorter one has to stop the test here.
    ASSERT_EQ(store->list.size(), 5u);

    // Mode 1: the banner's web page.
    store->bannerClickedAtIndex(0, root);
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVBannerWebViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->URLString(), "https://www.moravin.com/activity/1.html");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    // Back to root before the next tap; otherwise top() could still return this page and the next
    // check would look at the wrong screen.
    navigation->popToViewController(root, false);
    driver->settle();

    // Mode 2: the invite page with the account's current id and token, escaped.
    store->bannerClickedAtIndex(1, root);
    driver->settle();
    auto invite = std::dynamic_pointer_cast<MVActionWebViewController>(top());
    ASSERT_TRUE(invite);
    // The & of the token becomes %26 and the = becomes %3D, so tok&en=1 stays one value. What
    // follows h_lc= is left open.
    EXPECT_NE(invite->URLString().find("bonus_new.html?id=5001&token=tok%26en%3D1&h_lc="), std::string::npos)
        << invite->URLString();
    navigation->popToViewController(root, false);
    // The token changes after the list was fetched, and the same banner then opens with the new
    // one. So the address must be built at the tap and not kept with the banner.
    account->tokenValue = "renewed";
    store->bannerClickedAtIndex(1, root);
    driver->settle();
    EXPECT_NE(std::dynamic_pointer_cast<MVActionWebViewController>(top())->URLString().find("token=renewed&"),
              std::string::npos);
    navigation->popToViewController(root, false);
    driver->settle();

    // Mode 3: the action runs with channel 2, whatever channel it had.
    store->list[2]->action->setChannel(9);
    store->bannerClickedAtIndex(2, root);
    driver->settle();
    // The 9 set above is overwritten on the banner's own action, so the change outlasts the tap.
    EXPECT_EQ(store->list[2]->action->channel(), 2);
    // The podcast screen comes up as a placeholder that carries the class name asked for, which is
    // enough to tell where the action led.
    auto podcast = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
    ASSERT_TRUE(podcast);
    EXPECT_EQ(podcast->className(), "MVPodcastDetailController");
    navigation->popToViewController(root, false);
    driver->settle();

    // Other modes and indexes past the list do nothing.
    for (long index : {3L, 4L, 5L, -1L}) {
        store->bannerClickedAtIndex(index, root);
        driver->settle();
        // Indexes 3 and 4 exist but hold modes 0 and 4; 5 is one past the end and -1 one before
        // the start. A stack of one means that root is still alone.
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << index;
    }
}

TEST_F(BannerTest, TheWebPageButtonRunsTheActionOrFallsBackToCustomerService) {
    openWindow();

    // Type 0 cannot be run, but its title still serves as the label of the page's button.
    const json cannotRun = {{"type", 0}, {"title", "Sign up"}};
    // Pushes a page for the given banner and lays it out, so the button has a frame that a tap can
    // hit.
    auto open = [&](const json& dictionary) {
        auto page =
            MVBannerWebViewController::initWithBanner(MVBannerModel::modelFromResponseJSONDictionary(dictionary));
        navigation->pushViewController(page, false);
        driver->settle();
        window->layoutIfNeeded();
        return page;
    };

    // Sub mode 1 is what shows the button. Its action cannot run, so the tap ends in the customer
    // service chat.
    auto signUp = open(banner(1, 1, cannotRun));
    ASSERT_TRUE(signUp->button());
    EXPECT_FALSE(signUp->button()->isHidden());
    EXPECT_EQ(signUp->button()->titleForState(ui::ControlStateNormal), "Sign up");
    ASSERT_TRUE(driver->tap(signUp->button()));
    driver->settle();
    auto chat = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->className(), "MVChatSingleController");
    navigation->popToViewController(root, false);
    driver->settle();

    // The same sub mode with an action that can run: the tap goes to the podcast and not to the
    // chat.
    auto runs = open(banner(1, 1, kPodcastAction));
    ASSERT_TRUE(driver->tap(runs->button()));
    driver->settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<MVPlaceholderViewController>(top()));
    EXPECT_EQ(std::dynamic_pointer_cast<MVPlaceholderViewController>(top())->className(), "MVPodcastDetailController");
    navigation->popToViewController(root, false);
    driver->settle();

    // Sub mode 0 hides the button even though the banner has an action with a title, so the action
    // alone does not decide it.
    auto plain = open(banner(1, 0, cannotRun));
    EXPECT_TRUE(plain->button()->isHidden());
    plain->onShare();
    // Share requests are recorded here, so the test reads what would have been offered. The copy
    // must stay alive as long as the card pointer below, which points into it.
    const auto shared = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_TRUE(shared.front().offersChat);
    // The base address passed in is ignored: the banner's own page is what gets shared.
    EXPECT_EQ(shared.front().content->shareUrlWithBaseUrl("https://base"), "https://www.moravin.com/activity/1.html");
    const auto* card = dynamic_cast<const MVChatShareContent*>(shared.front().content.get());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->chatMessageType(), MVBannerModel::kChatMessageTypeBannerShare);

    // The card of a banner sent into a chat opens the same page through the screen registry.
    auto fromCard = std::dynamic_pointer_cast<MVBannerWebViewController>(
        MVScreenRegistry::makeScreen("MVBannerWebViewController", {{"banner", banner(1)}}));
    ASSERT_TRUE(fromCard);
    EXPECT_EQ(fromCard->URLString(), "https://www.moravin.com/activity/1.html");
}

TEST_F(BannerTest, TheKidsHomeRowShowsTheStoresPicturesAndRunsATappedBanner) {
    openWindow();
    auto store = manager(FakeReply::envelope({{"list", {banner(1), banner(2)}}}));
    ASSERT_TRUE(mv_banner_section::hasBanners());
    auto item = mv_banner_section::makeItem(root);
    // The picture's shape is 375 by 154, scaled to the screen's width; at 375 wide this gives 154.
    EXPECT_EQ(item->size().height, 375.0 * 154 / 375);

    auto cell = std::dynamic_pointer_cast<MVBannerCollectionCell>(mv_banner_section::cellClass().make());
    ASSERT_TRUE(cell);
    // The cell stands alone without a collection view, so its frame is set by hand before the item
    // fills it.
    cell->setFrame({0, 64, 375, MVBannerCollectionCell::cellHeight()});
    item->configCellBlock()(cell);
    EXPECT_EQ(cell->data().size(), 2u);
    EXPECT_EQ(cell->slideShow()->numberOfPages(), 2);
    // Filled again (a reused cell), it still holds one slide show.
    item->configCellBlock()(cell);
    EXPECT_EQ(cell->contentView()->subviews().size(), 1u);

    root->view()->addSubview(cell);
    window->layoutIfNeeded();
    driver->settle();
    auto slideShow = cell->slideShow();
    // To loop without a jump, the carousel puts a copy of the last page in front and a copy of the
    // first behind. With two banners the pages are 2, 1, 2, 1, so pages()[1] is the first banner.
    ASSERT_EQ(slideShow->pages().size(), 4u) << "two pages and their copies";
    // The carousel turns by itself on the run loop's clock.
    auto shownPage = [&] { return slideShow->scrollPageToContentPage(slideShow->currentScrollViewPage()); };
    // The scroll page counts the copies too, so it is turned into a banner index before the
    // comparison.
    const long before = shownPage();
    EXPECT_FALSE(slideShow->isStoped());
    driver->advance(SlideShow::kDefaultAutoPlayInterval + 1);
    // The remainder covers the wrap: from 0 the carousel goes to 1, and from 1 back to 0.
    EXPECT_EQ(shownPage(), (before + 1) % 2);
    // Index 1 counts the leading copy, so this brings the first banner into sight; the tap must
    // then open activity/1.html.
    slideShow->scrollToIndex(1);
    ASSERT_TRUE(driver->tap(slideShow->pages()[1])) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVBannerWebViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->URLString(), "https://www.moravin.com/activity/1.html");
}

namespace {

// Keeps the reported indexes in order, so a test can check both how many taps arrived and which
// picture each one named.
struct RecordingBannerDelegate : MVBannerHeaderViewDelegate {
    std::vector<long> clicked;
    void bannerClickedAtIndex(long index) override { clicked.push_back(index); }
};

} // namespace

TEST_F(BannerTest, TheHeaderLoopsThroughItsPicturesByItselfAndReportsTaps) {
    openWindow();
    auto header = std::make_shared<MVBannerHeaderView>();
    // The header is prepared before it gets its frame and its pictures, and added to root's view
    // so that it is laid out and can be tapped.
    header->prepare();
    header->setFrame({0, 64, 375, 150});
    root->view()->addSubview(header);
    window->layoutIfNeeded();
    auto delegate = std::make_shared<RecordingBannerDelegate>();

    // One picture: in the left view, without page control, scrolling or timer.
    header->setWithUrls({"https://www.moravin.com/img/a.png"}, delegate);
    EXPECT_FALSE(header->leftImageView()->isHidden());
    EXPECT_TRUE(header->middleImageView()->isHidden());
    EXPECT_TRUE(header->pageControl()->isHidden());
    EXPECT_FALSE(header->scrollView()->isScrollEnabled());
    EXPECT_FALSE(header->isTimerRunning());

    // Two: steps 0 → 1 → 0 every 3 s, the current picture back in the middle view after each step.
    header->setWithUrls({"https://www.moravin.com/img/a.png", "https://www.moravin.com/img/b.png"}, delegate);
    driver->settle();
    // The pictures sit in three views side by side, each 375 wide, so an offset of 375 shows the
    // middle one. Returning there after a step leaves a neighbour on both sides for the next.
    EXPECT_EQ(header->scrollView()->contentOffset().x, 375);
    EXPECT_TRUE(header->isTimerRunning());
    // With two pictures the third step is again 0 to 1, which shows that the loop goes on after
    // its first wrap.
    for (long expected : {1L, 0L, 1L}) {
        driver->advance(MVBannerHeaderView::kInterval);
        driver->settle();
        EXPECT_EQ(header->pageControl()->currentPage(), expected);
        EXPECT_EQ(header->scrollView()->contentOffset().x, 375);
    }

    // An empty list changes nothing, timer included.
    header->setWithUrls({}, delegate);
    // The two pictures stay, so an empty reply does not blank a header that is already running.
    EXPECT_EQ(header->urls().size(), 2u);
    EXPECT_TRUE(header->isTimerRunning());

    // Backward from page 0 lands on the last page.
    header->setWithUrls(
        {"https://www.moravin.com/img/a.png", "https://www.moravin.com/img/b.png", "https://www.moravin.com/img/c.png"},
        delegate);
    // The page was 1 after the steps above, and a new list starts again at 0: one back from 0
    // among three pictures gives 2, while from 1 it would have given 0.
    header->switchBannerIsNext(false);
    EXPECT_EQ(header->pageControl()->currentPage(), 2);

    ASSERT_TRUE(driver->tap(header->middleImageView())) << driver->lastError();
    // The tap lands on the middle view but reports 2, the index of the picture in the list and not
    // the place of the view.
    EXPECT_EQ(delegate->clicked, std::vector<long>{2});
}

TEST_F(BannerTest, TheCourseRowShowsCoursesWithBannersAndOpensATappedOne) {
    openWindow();
    auto cell = std::make_shared<MVBannerTableViewCell>();
    EXPECT_EQ(MVBannerTableViewCell::cellHeight(), 375.0 * 154 / 375);
    // A course without a banner picture has no page; the others keep their order.
    cell->setCourses(
        {{11, "https://www.moravin.com/img/c11.png"}, {12, ""}, {13, "https://www.moravin.com/img/c13.png"}});
    // Course 12 has an empty picture address and is dropped, so 13 moves up to index 1. Taps have
    // to be looked up in this shortened list, not in the one passed in.
    ASSERT_EQ(cell->validCourses().size(), 2u);
    EXPECT_EQ(cell->validCourses()[1].courseId, 13);
    // Held on to here so that the old carousel can still be examined after the row has replaced
    // it. It also keeps its address from being reused, which makes the comparison below
    // meaningful.
    auto first = cell->slideShow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->numberOfPages(), 2);

    // Filled again (a reused row): one carousel, the old one stopped and gone.
    cell->setCourses({{21, "https://www.moravin.com/img/c21.png"}, {22, "https://www.moravin.com/img/c22.png"}});
    EXPECT_NE(cell->slideShow(), first);
    EXPECT_FALSE(first->superview());
    // A carousel that is off screen but still turning would keep its timer busy, so a replaced one
    // has to be stopped as well as removed.
    EXPECT_TRUE(first->isStoped());
    long carousels = 0;
    // Only carousels are counted, since the content view may hold other views too.
    for (const auto& view : cell->contentView()->subviews())
        carousels += std::dynamic_pointer_cast<SlideShow>(view) ? 1 : 0;
    EXPECT_EQ(carousels, 1);

    cell->setFrame({0, 64, 375, MVBannerTableViewCell::cellHeight()});
    root->view()->addSubview(cell);
    window->layoutIfNeeded();
    driver->settle();
    auto slideShow = cell->slideShow();
    // With the leading copy counted, page 2 is the second course, which is why 22 is expected
    // below and not 21.
    slideShow->scrollToIndex(2);
    ASSERT_TRUE(driver->tap(slideShow->pages()[2])) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVOfficialCourseDetailController");
    // The default of 0 makes a missing course id fail the comparison instead of throwing.
    EXPECT_EQ(page->arguments().value("courseId", int64_t{0}), 22);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());

    // An empty list leaves an empty carousel that opens nothing.
    cell->setCourses({{31, ""}});
    // Course 31 has no picture, so a list that is not empty can still leave no page. The row keeps
    // a carousel, so slideShow() can still be used.
    EXPECT_EQ(cell->slideShow()->numberOfPages(), 0);
    EXPECT_TRUE(cell->validCourses().empty());
}
