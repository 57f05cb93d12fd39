/*
 * Exercises the small controls and the helpers that extend buttons and views: the ready flag, the
 * zoom and bounce animations, the switch button, the label with a menu, the slider and the
 * vertical button. Controls are placed in the test window and touched through the driver, while
 * the clock is moved by hand to see animations end. Animations are looked up by key on a layer, so
 * a missing key means none is running. The label tests share one MenuController, whose entries
 * come from the label configured last.
 */
#include "Interface/Controls/MVLabel.h"
#include "Interface/Controls/MVSlider.h"
#include "Interface/Controls/MVVerticalButton.h"
#include "Interface/Controls/QBSwitchButton.h"
#include "Interface/Controls/UIButton+AsyncSelect.h"
#include "Interface/Controls/UIView+Bounce.h"
#include "Interface/Skin/QBSkin.h"

#include "../InterfaceTest.h"
#include "ui/Animation.h"
#include "ui/MenuController.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ui;

class ControlsTest : public testing_support::InterfaceTest {};

// A screen that guards its button with the ready flag around a request it answers later.
struct GuardedScreen {
    std::shared_ptr<Button> button = View::create<Button>(Rect{20, 100, 120, 44});
    // Answers still owed, in the order of the requests; a test calls them to end a request when it
    // likes.
    std::vector<std::function<void(bool ok)>> pending;
    int sent = 0;

    void onTap() {
        // A tap during a running request ends here, before anything is counted or queued.
        if (!UIButtonAsyncSelect::AS_isReady(*button))
            return;
        // Cleared before the request is recorded, so that a further tap already finds the button
        // busy.
        UIButtonAsyncSelect::setAS_isReady(*button, false);
        ++sent;
        // The flag comes back whatever the outcome; if a failure left it false, the button would
        // stay dead. The answer captures this, so the screen must outlive it.
        pending.push_back([this](bool) { UIButtonAsyncSelect::setAS_isReady(*button, true); });
    }
};

TEST_F(ControlsTest, ReadyFlagLetsOneRequestRunAtATime) {
    GuardedScreen screen;
    screen.button->setTitle("提交", ControlStateNormal);
    screen.button->addAction([&](Control&, const Event*) { screen.onTap(); }, ControlEventTouchUpInside);
    window->addSubview(screen.button);

    auto fresh = View::create<Button>();
    EXPECT_TRUE(UIButtonAsyncSelect::AS_isReady(*fresh));
    // Once the flag has been read, the button carries a value under this name.
    EXPECT_TRUE(fresh->hasAssociatedValue("AS_isReady"));

    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "success" : "failure");
        // Two taps before the answer send one request, and a tap after it sends another. The first
        // round goes from 0 to 1 to 2, the second from 2 to 3 to 4.
        int before = screen.sent;
        ASSERT_TRUE(driver->tap(screen.button)) << driver->lastError();
        ASSERT_TRUE(driver->tap(screen.button)) << driver->lastError();
        EXPECT_EQ(screen.sent, before + 1);
        ASSERT_EQ(screen.pending.size(), 1u);
        // Copied out first, because clearing the list destroys the stored function.
        auto answer = screen.pending.front();
        screen.pending.clear();
        answer(succeeds);
        ASSERT_TRUE(driver->tap(screen.button)) << driver->lastError();
        EXPECT_EQ(screen.sent, before + 2);
        // Answers the third tap's request, so the next round starts with a ready button and an
        // empty list.
        screen.pending.front()(true);
        screen.pending.clear();
    }
}

TEST_F(ControlsTest, ZoomInFadesAndGrowsTheImageForHalfASecond) {
    auto button = View::create<Button>(Rect{0, 0, 44, 44});
    button->setImage(QBSkin::sharedManager()->imageForKey("icon_load_fish"), ControlStateNormal);
    window->addSubview(button);
    UIButtonAsyncSelect::animationZoomIn(*button);
    auto& layer = button->imageView()->layer();
    // The group runs on the layer of the image view, not on that of the button.
    auto group = layer.animationForKey(UIButtonAsyncSelect::kAnimationKey);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->kind, Animation::Kind::Group);
    EXPECT_EQ(group->duration, 0.5);
    ASSERT_EQ(group->animations.size(), 2u);
    EXPECT_EQ(group->animations[0]->keyPath, "opacity");
    // The cast needs the exact type: a float or int stored here would throw.
    EXPECT_EQ(std::any_cast<double>(group->animations[0]->toValue), 0.0);
    EXPECT_EQ(group->animations[1]->keyPath, "transform.scale");
    EXPECT_EQ(std::any_cast<double>(group->animations[1]->toValue), 2.0);
    EXPECT_EQ(group->animations[1]->timingFunction, TimingFunction::EaseOut);
    // Just short of the half second the group is still there; 0.02 later, at 0.51, it has gone.
    advance(0.49);
    EXPECT_TRUE(layer.animationForKey(UIButtonAsyncSelect::kAnimationKey));
    advance(0.02);
    EXPECT_FALSE(layer.animationForKey(UIButtonAsyncSelect::kAnimationKey));
}

// Notes the state as seen from inside the callback, which shows whether the flip comes before the
// call.
class SwitchOwner {
public:
    void onSwitch(QBSwitchButton& button) { seen.push_back(button.isSelected()); }
    std::vector<bool> seen;
};

TEST_F(ControlsTest, SwitchButtonFlipsBouncesAndCallsItsTarget) {
    struct Case {
        const char* name;
        bool manual;
        bool bounce;
        bool dropTarget;
        std::vector<bool> selectedAfterTaps; // after each of two taps
        std::vector<bool> seen;
        bool bounced; // after the first tap
    };
    // A manual button calls its target but leaves the state alone, so the target sees false twice
    // and nothing bounces. With the target gone, the button neither flips nor bounces, even though
    // both are allowed.
    const Case cases[] = {
        {"plain", false, false, false, {true, false}, {true, false}, false},
        {"bouncing", false, true, false, {true, false}, {true, false}, true},
        {"manual", true, true, false, {false, false}, {false, false}, false},
        {"target gone", false, true, true, {false, false}, {}, false},
    };
    auto skin = QBSkin::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_shared<SwitchOwner>();
        auto sw = std::make_shared<QBSwitchButton>(Rect{20, 300, 44, 44}, skin->imageForKey("tabbar_icon_my"),
                                                   skin->imageForKey("tabbar_icon_my_selected"), owner,
                                                   &SwitchOwner::onSwitch);
        EXPECT_FALSE(sw->manualSelectState());
        EXPECT_FALSE(sw->bounceAnimate());
        sw->setManualSelectState(c.manual);
        sw->setBounceAnimate(c.bounce);
        window->addSubview(sw);
        // Lets go of the test's reference; the states expected for this case rest on the button
        // not keeping its target alive.
        if (c.dropTarget)
            owner.reset();
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(driver->tap(sw)) << driver->lastError();
            EXPECT_EQ(sw->isSelected(), c.selectedAfterTaps[i]);
            EXPECT_EQ(sw->currentImage(),
                      skin->imageForKey(sw->isSelected() ? "tabbar_icon_my_selected" : "tabbar_icon_my"));
            // Looked at after the first tap, the one that turns a plain switch on.
            if (i == 0) {
                EXPECT_EQ(bool(sw->imageView()->layer().animationForKey(UIViewBounce::kAnimationKey)), c.bounced);
            }
        }
        // In the last case the owner no longer exists, so there is no record to compare.
        if (owner) {
            EXPECT_EQ(owner->seen, c.seen);
        }
        // The switches share one frame, so one left behind would lie beneath the next.
        sw->removeFromSuperview();
    }
}

TEST_F(ControlsTest, SelectingInCodeBouncesOnlyWhenAnimatedAndTurningOn) {
    struct Case {
        bool bounceAnimate;
        bool from;
        bool to;
        bool animated;
        bool bounces;
    };
    // A bounce needs the option on, the new state true and the call animated. The old state does
    // not matter: the last case goes from true to true and still bounces.
    const Case cases[] = {
        {true, false, true, true, true},   {true, false, true, false, false}, {true, true, false, true, false},
        {false, false, true, true, false}, {true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bounceAnimate << c.from << c.to << c.animated);
        auto sw = std::make_shared<QBSwitchButton>(Rect{0, 0, 30, 30}, nullptr, nullptr);
        sw->setBounceAnimate(c.bounceAnimate);
        // This form without the animated argument must start no bounce, or the case going from on
        // to off could find one left over.
        sw->setSelected(c.from);
        sw->setSelected(c.to, c.animated);
        EXPECT_EQ(sw->isSelected(), c.to);
        EXPECT_EQ(bool(sw->imageView()->layer().animationForKey(UIViewBounce::kAnimationKey)), c.bounces);
    }
}

TEST_F(ControlsTest, BounceIsFiveScalesOverAThirdOfASecond) {
    auto animation = UIViewBounce::dockBounceAnimation();
    EXPECT_EQ(animation->kind, Animation::Kind::Keyframe);
    EXPECT_EQ(animation->keyPath, "transform");
    ASSERT_EQ(animation->values.size(), 5u);
    // Shrinks first, overshoots to about 1.17, swings back below full size and ends at 1, so
    // nothing jumps when the animation is removed.
    const double scales[] = {0.625, 1.171875, 0.9375, 0.859375, 1};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::any_cast<AffineTransform>(animation->values[i]),
                  AffineTransform::makeScale(scales[i], scales[i]));
    EXPECT_DOUBLE_EQ(animation->duration, 1.0 / 3);
    EXPECT_EQ(animation->fillMode, FillMode::Forwards);
    EXPECT_TRUE(animation->removedOnCompletion);

    auto view = View::create(Rect{0, 0, 10, 10});
    window->addSubview(view);
    UIViewBounce::bounce(*view, 0.3f);
    EXPECT_TRUE(view->layer().animationForKey("bouncing"));
    // Just past a third of a second, so the animation has run out and been taken off.
    advance(0.34);
    EXPECT_FALSE(view->layer().animationForKey("bouncing"));
}

TEST_F(ControlsTest, LabelMenuHandsTheChosenIndexToItsBlock) {
    auto label = View::create<MVLabel>(Rect{20, 100, 200, 30});
    label->setText("13800138000");
    window->addSubview(label);
    std::vector<unsigned long> chosen;
    label->setMenuTexts({"复制", "举报", "复制"}, [&](unsigned long index) { chosen.push_back(index); });
    EXPECT_TRUE(label->isUserInteractionEnabled());
    auto& menu = MenuController::shared();
    ASSERT_EQ(menu.menuItems().size(), 3u);
    // The action is a fixed prefix plus the text, so equal texts give equal actions. That is why
    // the second "复制" cannot be told from the first.
    EXPECT_EQ(menu.menuItems()[1].action, "menu_action_举报");

    ASSERT_TRUE(driver->longPress(label)) << driver->lastError();
    EXPECT_TRUE(label->isFirstResponder());
    EXPECT_TRUE(menu.isMenuVisible());
    // The label sits directly in the window, so its frame is already in the coordinates of the
    // target view.
    EXPECT_EQ(menu.targetRect(), label->frame());
    EXPECT_EQ(menu.targetView(), window);
    // Only the label's own entries are offered; a repeated text reports its first index.
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"复制", "举报", "复制"}));
    ASSERT_TRUE(menu.performItem("举报"));
    EXPECT_EQ(chosen, std::vector<unsigned long>{1});

    ASSERT_TRUE(driver->longPress(label));
    ASSERT_TRUE(menu.performItem("复制"));
    EXPECT_EQ(chosen, (std::vector<unsigned long>{1, 0}));

    // A tap hides the menu; setting texts again adds no second pair of recognisers.
    ASSERT_TRUE(driver->longPress(label));
    ASSERT_TRUE(driver->tap(label));
    // Hiding may take a moment, so it is left to finish before the menu is checked.
    driver->settle();
    EXPECT_FALSE(menu.isMenuVisible());
    label->setMenuTexts({"复制"}, nullptr);
    // One pair in total, although the texts have been set twice.
    EXPECT_EQ(label->gestureRecognizers().size(), 2u);
    EXPECT_FALSE(label->canPerformAction(kEditActionCopy));
    EXPECT_TRUE(label->forwardMenuAction("menu_action_复制")); // no block: nothing happens
    // An action without the menu prefix is refused, while a known one counts as handled even with
    // no block to call.
    EXPECT_FALSE(label->forwardMenuAction("copy:"));
    // The earlier block was replaced by null, so the list has not grown.
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(ControlsTest, MenuOfTheLabelConfiguredLastReachesTheLabelShowingIt) {
    auto first = View::create<MVLabel>(Rect{20, 100, 200, 30});
    auto second = View::create<MVLabel>(Rect{20, 200, 200, 30});
    first->setText("A");
    second->setText("B");
    window->addSubview(first);
    window->addSubview(second);
    std::vector<std::string> got;
    first->setMenuTexts({"复制", "举报"}, [&](unsigned long i) { got.push_back("first " + std::to_string(i)); });
    second->setMenuTexts({"举报"}, [&](unsigned long i) { got.push_back("second " + std::to_string(i)); });
    ASSERT_TRUE(driver->longPress(first));
    // The menu now holds the second label's single entry, so the first label's "复制" is not offered
    // although it belongs to it.
    EXPECT_EQ(MenuController::shared().visibleItemTitles(), std::vector<std::string>{"举报"});
    ASSERT_TRUE(MenuController::shared().performItem("举报"));
    // The index is looked up in the texts of the label showing the menu: "举报" is 1 in the first
    // and would be 0 in the second.
    EXPECT_EQ(got, std::vector<std::string>{"first 1"});
}

TEST_F(ControlsTest, SliderTakesTouchesTenPointsAboveAndBelow) {
    auto slider = View::create<MVSlider>(Rect{40, 300, 200, 30});
    window->addSubview(slider);
    struct Case {
        Point point; // slider coordinates
        bool inside;
    };
    // The slider is 30 high, so touches count from -10 to 40, with the upper edge itself inside.
    // Sideways nothing is added: -1 and 201 miss.
    const Case cases[] = {
        {{100, -9}, true}, {{100, -11}, false}, {{100, 39}, true}, {{100, 41}, false},
        {{-1, 15}, false}, {{201, 15}, false},  {{0, -10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.point));
        EXPECT_EQ(slider->pointInside(c.point, nullptr), c.inside);
        // Also asks through the window, as a real touch would: the point {100, -9} becomes {140,
        // 291} there.
        auto hit = window->hitTest(slider->convertPointTo(c.point, nullptr), nullptr);
        EXPECT_EQ(hit == slider, c.inside);
    }
}

TEST_F(ControlsTest, VerticalButtonStacksImageOverTitle) {
    auto button = View::create<MVVerticalButton>(Rect{50, 100, 80, 70});
    button->setImage(QBSkin::sharedManager()->imageForKey("tabbar_icon_home"), ControlStateNormal);
    button->setTitle("首页", ControlStateNormal);
    button->setTitleColor(Color::fromHex(0x333333), ControlStateNormal);
    button->setVerticalInsert(6);
    window->addSubview(button);
    window->layoutIfNeeded();
    // The image is centred across the button: (80 - 25) / 2 = 27.5.
    EXPECT_EQ(button->imageView()->frame(), (Rect{27.5, 0, 25, 25}));
    auto title = button->titleLabel()->frame();
    // The title begins below the image and the gap: 25 + 6 = 31.
    EXPECT_EQ(title.origin, (Point{0, 31}));
    EXPECT_EQ(title.size.width, 80);
    // The height depends on the font, so it is merely required to exist.
    EXPECT_GT(title.size.height, 0);
    EXPECT_EQ(button->titleLabel()->textAlignment(), TextAlignment::Center);
}

} // namespace
