// The teacher page header: what it draws from a teacher, its taps, and the follow flow against the loopback
// fake (the button flips at once; the success toast waits for the service; a refusal undoes everything).

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/NotificationRecorder.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "PeopleUI/MVTeacherDetailView.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Controls/UIButton+AsyncSelect.h"
#include "Interface/Toast/QBToast.h"

#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the teacher page header in a phone-sized window and checks what it draws, where its taps
// go and how a follow runs. The fixture puts the header on a screen; a test then fills it through
// setViewWithDelegate with the model from teacher() and a recorder that notes each delegate call
// as a word. A follow tap goes on to the fake service, and its effects are read back from the
// model, the labels, the toasts and the posted notifications. Replies arrive through the loop, so
// a test runs the loop before it checks what an answer did.
class DetailViewRecorder : public MVTeacherDetailViewDelegate {
public:
    bool crownClicked() override { return calls.push_back("crown"), true; }
    bool avatarClicked() override { return calls.push_back("avatar"), true; }
    bool chatButtonClicked() override { return calls.push_back("chat"), true; }
    bool followAction() override { return calls.push_back("follow"), true; }
    bool unFollowAction() override { return calls.push_back("unfollow"), true; }
    bool enterFollowerPage() override { return calls.push_back("followers"), true; }
    std::vector<std::string> calls;
};

class TeacherDetailViewTest : public ShellTest {
protected:
    // The base fixture goes first, since service and the loop used by the tests come from it. The
    // header is added to the screen's view but not yet filled, so a test can still look at its
    // empty state.
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        screen = std::make_shared<MVViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        header = MVTeacherDetailView::detailView();
        header->setFrame({0, 64, 375, MVTeacherDetailView::viewHeight()});
        screen->view()->addSubview(header);
        delegate = std::make_shared<DetailViewRecorder>();
    }

    // Takes things down in the reverse of their use: the driver before the window it was built on,
    // and all the views before the base fixture ends. The delegate is left to the fixture's own
    // destruction.
    void TearDown() override {
        driver.reset();
        header.reset();
        window.reset();
        screen.reset();
        ShellTest::TearDown();
    }

    // The values are picked so that the drawn text differs from the raw number: 5400 seconds
    // become 1.5 hours and a score of 9.65 becomes 96.5%. isFollowed and the hat type are not set
    // here; tests that need them set them on the returned model.
    static std::shared_ptr<MVTeacherModel> teacher() {
        auto teacher = MVTeacherModel::create();
        teacher->mid = 4242;
        teacher->name = "Emma";
        teacher->title = "十年少儿英语教学经验，擅长自然拼读";
        teacher->status = 2;
        teacher->duration = 5400;
        teacher->followerCount = 12345;
        teacher->score = 9.65;
        teacher->nominalPrice = 1.5;
        teacher->photoCount = 8;
        return teacher;
    }

    // Takes the texts of the toasts on screen at this moment, in the order QBToast lists them.
    // With no toast up the result is empty, so a comparison with the whole list also catches an
    // extra toast.
    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }

    // Turns the recorded follow notifications into a list of states, oldest first, and checks the
    // form of each on the way: no object, and a bool under "followStatus". A missing bool fails
    // the expectation and then counts as false, so the pointer is not read when null.
    static std::vector<bool> followStates(const testing_support::NotificationRecorder& recorder) {
        std::vector<bool> states;
        for (const auto& note : recorder.named(kGlobalNotificationFollowStatusUpdate)) {
            EXPECT_FALSE(note.object);
            const bool* state = platform::userInfoValue<bool>(note.userInfo, "followStatus");
            EXPECT_TRUE(state);
            states.push_back(state && *state);
        }
        return states;
    }

    // Counts the requests the service has seen so far, not those since the last call. A test that
    // uses the same path more than once has to compare with an earlier count.
    size_t requestsTo(const std::string& suffix) const { return service->requestsTo(apiPath(suffix)).size(); }

    // Sends the touch event straight to the button, so a test can follow without laying out the
    // window first.
    void tapFollow() { header->followButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> screen;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVTeacherDetailView> header;
    // The tests own the delegate. Resetting this pointer stands for the page going away, which
    // works only as long as the header does not keep the delegate alive itself.
    std::shared_ptr<DetailViewRecorder> delegate;
};

} // namespace

TEST_F(TeacherDetailViewTest, BeforeATeacherTheFiguresShowDashesUnderTheEditionsCaptions) {
    EXPECT_EQ(MVTeacherDetailView::viewHeight(), 260);
    for (const auto& label : {header->priceLabel(), header->followerLabel(), header->timeLabel()})
        EXPECT_EQ(label->text(), "--");
    // forEdition takes its values in the order teacher, student, kids. The first two editions
    // caption a price here, the third a rating.
    EXPECT_EQ(header->priceTitleLabel()->text(), forEdition<std::string>("每分钟（元）", "每分钟（元）", "好评度"));
    EXPECT_EQ(header->followerTitleLabel()->text(), "粉丝");
    EXPECT_EQ(header->timeTitleLabel()->text(), "授课小时");
    EXPECT_TRUE(header->colorBarButton()->isHidden());
    EXPECT_EQ(header->captionBottomGap(), 10);
    // The button has to start out ready, because a tap on a button that is still busy is dropped.
    EXPECT_TRUE(header->followButton() && UIButtonAsyncSelect::AS_isReady(*header->followButton()));
}

TEST_F(TeacherDetailViewTest, DrawsEveryFigureFromTheTeacher) {
    auto model = teacher();
    header->setViewWithDelegate(delegate, model);
    // The same label shows the price of 1.5 in two editions and the score in the third: 9.65 out
    // of 10 is 96.5%.
    EXPECT_EQ(header->priceLabel()->text(),
              forEdition<std::string>(MVUtils::priceStringWithPrice(1.5), MVUtils::priceStringWithPrice(1.5), "96.5%"));
    EXPECT_EQ(header->followerLabel()->text(), MVUtils::readableNumberWithNumber(12345));
    // The duration is in seconds: 5400 / 3600 = 1.5 hours.
    EXPECT_EQ(header->timeLabel()->text(), "1.5");
    EXPECT_EQ(header->bnPhotoCount()->currentTitle(), MVUtils::stringWithPhotoCount(8) + "张");
    EXPECT_EQ(header->titleLabel()->text(), "十年少儿英语教学经验，擅长自然拼读");
    // The title keeps a sixth of the header's width free: 375 / 6 = 62.5.
    EXPECT_DOUBLE_EQ(header->titleInset(), 375.0 / 6);
    EXPECT_EQ(header->statusView()->status(), 2);
    EXPECT_FALSE(header->followButton()->isSelected());
    // Fills the header a second time with the same model, so the selected state has to come from
    // isFollowed at each fill and not just at the first one.
    model->isFollowed = true;
    header->setViewWithDelegate(delegate, model);
    EXPECT_TRUE(header->followButton()->isSelected());
}

TEST_F(TeacherDetailViewTest, ColourBarTakesThePlaceOfTheHat) {
    // Gives hat type 1 an image address before any header is filled. Type 7, used in the last
    // case, gets none.
    MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
        {{"responseDic", {{"config", {{"gov_logo_url_1_1", service->url("/hat1.png")}}}}}});
    struct Case {
        const char* name;
        std::optional<std::string> colorBar;
        int hatType;
        bool barShown;
        bool hatShown;
    };
    const std::vector<Case> cases = {
        {"bar and hat", "限时特惠", 1, true, false},
        {"hat only", std::nullopt, 1, false, true},
        {"empty bar, hat", "", 1, false, true},
        {"neither", std::nullopt, 0, false, false},
        {"bar, hat type without image", "新人专享", 7, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = teacher();
        model->colorBarText = c.colorBar;
        // The hat type sits in specialType from bit 8 upwards, so type 1 is stored as 256 and type
        // 7 as 1792.
        model->specialType = c.hatType << 8;
        // One header serves all the cases, so a fill also has to hide what the case before left
        // showing. After "bar and hat", for example, "hat only" must hide the bar and bring up the
        // hat.
        header->setViewWithDelegate(delegate, model);
        EXPECT_EQ(!header->colorBarButton()->isHidden(), c.barShown);
        EXPECT_EQ(!header->crownImageView()->isHidden(), c.hatShown);
        if (c.barShown) {
            EXPECT_EQ(header->colorBarButton()->currentTitle(), c.colorBar);
        }
        if (c.hatShown) {
            EXPECT_EQ(header->crownImageView()->imageUrl(), service->url("/hat1.png"));
        }
    }
}

TEST_F(TeacherDetailViewTest, TapsGoToTheDelegateOnly) {
    header->setViewWithDelegate(delegate, teacher());
    // Layout runs first so that the views have their frames before the driver taps them.
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(header->avatarImageView()));
    // teacher() sets no hat type, so the crown would be hidden; it is shown by hand to have
    // something to tap.
    header->crownImageView()->setHidden(false);
    ASSERT_TRUE(driver->tap(header->crownImageView()));
    ASSERT_TRUE(driver->tap(header->chatButton()));
    ASSERT_TRUE(driver->tap(header->followerButton()));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"avatar", "crown", "chat", "followers"}));
    EXPECT_EQ(requestsTo("ugc/live/follow"), 0u);

    // A page that has gone leaves the taps with nobody to hear them.
    delegate.reset();
    EXPECT_TRUE(driver->tap(header->chatButton()));
}

TEST_F(TeacherDetailViewTest, FollowFlipsAtOnceAndCheersOnlyWhenTheServiceAgrees) {
    auto reply = FakeReply::envelope();
    // The held reply stays back until releaseHeld. This opens a gap between tap and answer in
    // which the early changes can be checked on their own.
    reply.held = true;
    service->on(apiPath("ugc/live/follow"), reply);
    auto model = teacher();
    header->setViewWithDelegate(delegate, model);
    // The recorder has to exist before the tap, because the first notification is posted right
    // then.
    testing_support::NotificationRecorder recorder({kGlobalNotificationFollowStatusUpdate});

    tapFollow();
    EXPECT_TRUE(header->followButton()->isSelected());
    // The header changes the model itself, not just the label: 12345 + 1 = 12346.
    EXPECT_EQ(model->followerCount, 12346);
    EXPECT_EQ(header->followerLabel()->text(), MVUtils::readableNumberWithNumber(12346));
    EXPECT_EQ(followStates(recorder), std::vector<bool>{true});
    EXPECT_FALSE(model->isFollowed) << "the page sets the model's flag in its followAction";
    // The request leaves through the loop and not within the tap, so the test waits until the
    // service has seen it.
    ASSERT_TRUE(loop().runUntil([&] { return requestsTo("ugc/live/follow") == 1; }));
    // A request without a JSON body gives null here, which fails the comparison instead of
    // throwing.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow")).back().json.value_or(json())["followed"], 4242);

    // A second tap while the request runs changes nothing and sends nothing.
    tapFollow();
    EXPECT_TRUE(header->followButton()->isSelected());
    EXPECT_EQ(model->followerCount, 12346);
    EXPECT_TRUE(toastTexts().empty());

    service->releaseHeld();
    // The delegate call is the sign to wait for. The toast, the request count and the ready state
    // are read right after it with no further wait, so they have to be settled by then.
    ASSERT_TRUE(loop().runUntil([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"follow"});
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"关注成功，对方有新播客会通知你"});
    EXPECT_EQ(requestsTo("ugc/live/follow"), 1u);
    EXPECT_TRUE(UIButtonAsyncSelect::AS_isReady(*header->followButton()));

    // The recorder's followAction leaves isFollowed alone, so the flag is still false here. The
    // header must therefore choose unfollow by its own selected state and not by the model's flag.
    service->on(apiPath("ugc/live/unfollow"), FakeReply::envelope());
    tapFollow();
    EXPECT_FALSE(header->followButton()->isSelected());
    EXPECT_EQ(model->followerCount, 12345);
    ASSERT_TRUE(loop().runUntil([&] { return delegate->calls.size() == 2; }));
    EXPECT_EQ(delegate->calls.back(), "unfollow");
    // Takes the last toast only, since the one for the follow may still be on screen.
    EXPECT_EQ(toastTexts().back(), "取消关注成功");
    EXPECT_EQ(followStates(recorder), (std::vector<bool>{true, false}));
}

TEST_F(TeacherDetailViewTest, RefusedFollowOrUnfollowPutsEverythingBack) {
    struct Case {
        const char* name;
        bool followed;
        const char* path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"follow", false, "ugc/live/follow", "关注失败"},
        {"unfollow", true, "ugc/live/unfollow", "取消失败"},
        {"follow, no message", false, "ugc/live/follow", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver->advance(3); // the last case's toast goes
        // The delegate is shared by all the cases, so old calls are cleared before the empty list
        // below can mean anything.
        delegate->calls.clear();
        // The service does answer, but with -2 and the case's message in the envelope, which the
        // header has to treat as a refusal.
        service->on(apiPath(c.path), FakeReply::envelope({}, -2, c.message));
        auto model = teacher();
        model->isFollowed = c.followed;
        header->setViewWithDelegate(delegate, model);
        testing_support::NotificationRecorder recorder({kGlobalNotificationFollowStatusUpdate});
        // The first and third case use the same path, so the count does not start at zero each
        // time; the check below looks for one more than this.
        const size_t before = requestsTo(c.path);

        tapFollow();
        // Two notifications make a full round: one for the flip at the tap and one for the undo.
        // For a refused follow they carry true, then false.
        ASSERT_TRUE(loop().runUntil([&] { return recorder.size() == 2; }));
        EXPECT_EQ(followStates(recorder), (std::vector<bool>{!c.followed, c.followed}));
        EXPECT_EQ(header->followButton()->isSelected(), c.followed);
        // The count went one up or down at the tap and has to come back: 12345, 12346, 12345 for a
        // follow and 12345, 12344, 12345 for an unfollow.
        EXPECT_EQ(model->followerCount, 12345);
        EXPECT_EQ(header->followerLabel()->text(), MVUtils::readableNumberWithNumber(12345));
        EXPECT_TRUE(delegate->calls.empty());
        // A refusal without words still says something.
        EXPECT_EQ(toastTexts(), std::vector<std::string>{c.message.empty() ? "操作失败，请稍后再试" : c.message});
        EXPECT_EQ(requestsTo(c.path), before + 1);
        // Ready again: the next tap sends again.
        EXPECT_TRUE(UIButtonAsyncSelect::AS_isReady(*header->followButton()));
    }
}

// Saves a picture to look at and compares it with nothing; the test fails only if the file can't
// be written. The edition goes into the file name so that one edition's picture doesn't replace
// another's.
TEST_F(TeacherDetailViewTest, HeaderPicture) {
    MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
        {{"responseDic", {{"config", {{"gov_logo_url_1_1", service->url("/hat1.png")}}}}}});
    auto model = teacher();
    model->specialType = 1 << 8;
    model->isFollowed = true;
    header->setViewWithDelegate(delegate, model);
    window->layoutIfNeeded();
    const char* edition = forEdition("teacher", "student", "kids");
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(std::string("teacher_header_") + edition + ".png")));
}
