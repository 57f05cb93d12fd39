// The call manager as the shell wires it: the teacher page's and the home tabs' call hooks reach the real manager,
// the home tabs' source is wrapped once, and the probe that measures a call's sound.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"

#include "CallUI/MVCallAudioProbe.h"
#include "CallUI/MVCallController.h"
#include "CallUI/MVCallHomeTabSource.h"
#include "CallUI/MVCallScreens.h"

#include "Call/MVCallManager.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallSessionContext.h"
#include "People/MVTeacherModel.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A source installed before the call part: its own answers must survive the wrapping.
class LivesSource : public MVHomeTabSource {
public:
    int64_t livesCount() override { return 7; }
};

class CallScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The page's hooks outlive the shared instances: later tests find the stand-ins again.
        MVTeacherPageServices::reset();
        window.reset();
        ShellTest::TearDown();
    }
    // The titles of the alerts showing on the window.
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                titles.push_back(alert->titleLabel()->text());
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return titles;
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(CallScreensTest, TheTeacherPageAndTheHomeTabsCallThroughTheCallManager) {
    MVHomeTabSource::setShared(std::make_shared<LivesSource>());
    installCallServices();
    installCallHomeTabSource();
    auto source = std::dynamic_pointer_cast<MVCallHomeTabSource>(MVHomeTabSource::shared());
    ASSERT_TRUE(source);
    EXPECT_TRUE(std::dynamic_pointer_cast<LivesSource>(source->inner())) << "wrapped twice";
    EXPECT_EQ(source->livesCount(), 7);
    EXPECT_EQ(source->callStatus(), 0);
    auto& page = MVTeacherPageServices::shared();
    ASSERT_TRUE(page.callStatus && page.startCall && page.showCallPage);
    EXPECT_EQ(page.currentCallStatus(), 0);

    // Both starts reach the manager's checks: without balance, the top-up alert.
    auto lily = MVTeacherModel::create();
    lily->mid = 3100;
    int finished = 0;
    page.startCall(lily, 1.0, [&](int) { ++finished; });
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"可通话时间不足3分钟，请充值"});
    source->startEvaluationCall(lily, 2.0);
    EXPECT_EQ(alertTitles().size(), 2u);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(MVCallManager::sharedManager()->session());
}

// The calls' presenter makes the call screen over the whole key window and takes it away at the end, and opens
// the rating screen of each settlement over the top-most screen with the order's arguments.
TEST_F(CallScreensTest, ThePresenterLaysTheCallOverTheKeyWindowAndOpensTheSettlementsRatingScreen) {
    installCallPresenter();
    MVCallSessionContext context;
    auto session = MVCallSession::session();
    auto shown = context.showCall(session);
    auto screen = std::dynamic_pointer_cast<MVCallController>(shown);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->session(), session);
    EXPECT_EQ(session->delegate(), screen);
    EXPECT_EQ(screen->view()->superview(), window);
    EXPECT_EQ(screen->view()->frame(), window->bounds());
    EXPECT_FALSE(screen->view()->isHidden());
    context.hideCall(shown);
    EXPECT_EQ(screen->view()->superview(), nullptr);
    EXPECT_TRUE(screen->view()->isHidden());

    const struct {
        MVCallSettlement kind;
        const char* screen;
    } cases[] = {{MVCallSettlement::StudentRate, "MVStudentRateController"},
                 {MVCallSettlement::TeacherRate, "MVTeacherRateController"},
                 {MVCallSettlement::TeacherEvaluate, "MVTeacherEvaluateController"}};
    const auto root = window->rootViewController();
    for (const auto& c : cases) {
        context.callDidSettle(c.kind, {{"order_id", 5}});
        // The presentation's animation ends before the next one may start.
        advance(1);
        auto navigation = std::dynamic_pointer_cast<MVNavigationController>(root->presentedViewController());
        ASSERT_TRUE(navigation) << c.screen;
        auto rating = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->viewControllers().front());
        ASSERT_TRUE(rating) << c.screen;
        EXPECT_EQ(rating->className(), c.screen);
        EXPECT_EQ(rating->arguments().value("order_id", 0), 5);
        root->dismissViewControllerAnimated(false);
        advance(1);
        EXPECT_FALSE(root->presentedViewController());
    }
}

// A second of a tone gives one line with its frequency and level, whatever pieces the sound comes in.
TEST(CallAudioProbe, EachSecondOfSoundGivesItsFrequencyAndLevel) {
    const struct {
        double frequency;
        double amplitude;
        size_t piece;
        const char* line;
    } cases[] = {{440, 0.5, 441, "heard 440 Hz at -9.0 dBFS"},
                 {660, 0.5, 960, "heard 660 Hz at -9.0 dBFS"},
                 {1000, 0.05, 48000, "heard 1000 Hz at -29.0 dBFS"},
                 {0, 0, 7, "heard 0 Hz at -200.0 dBFS"}};
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        MVCallAudioProbe probe([&](const std::string& line) { lines.push_back(line); });
        std::vector<int16_t> sound(MVCallAudioProbe::kSampleRate * 5 / 2);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = static_cast<int16_t>(std::lround(
                32767 * c.amplitude * std::sin(2 * M_PI * c.frequency * (static_cast<double>(i) + 0.25) / 48000)));
        for (size_t at = 0; at < sound.size(); at += c.piece)
            probe.add(sound.data() + at, std::min(c.piece, sound.size() - at));
        probe.add(nullptr, 100);
        EXPECT_EQ(lines, (std::vector<std::string>{c.line, c.line})) << c.frequency;
    }
}

} // namespace
