/*
 * Checks two kinds of badge: a dot attached to a host view, and a number badge whose width follows
 * its text. A dot is added hidden, placed by constraints on its host and then shown or hidden by
 * separate calls. Its circle image comes from a shared cache keyed by colour and height, which a
 * memory warning empties. Frames are read after the window has been laid out, because the badges
 * get their place and size from constraints.
 */
#include "Interface/Badge/MVBadgeView.h"
#include "Interface/Badge/QBBadgeViewCache.h"
#include "Interface/Badge/UIView+QBBadge.h"
#include "Interface/Skin/QBSkin.h"

#include "../InterfaceTest.h"
#include "platform/Application.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/TabBar.h"

#include <optional>
#include <string>

namespace {

using namespace ui;

class BadgeTest : public testing_support::InterfaceTest {
protected:
    // The host joins the window at once, so laying out the window also resolves the badge's
    // constraints.
    std::shared_ptr<View> addHost(Rect frame = {100, 200, 40, 40}) {
        auto host = View::create(frame);
        window->addSubview(host);
        return host;
    }
};

TEST_F(BadgeTest, DotSitsOutsideTheChosenCornerCentredOnTheEdge) {
    // The frame is the one expected for a dot of the given height at the given corner; the offset
    // moves it right and down at every corner.
    struct Case {
        long position;
        Point offset;
        double height;
        Rect frame; // in the host's coordinates; the host is 40 × 40
    };
    // At the top right with offset (2, 3) and height 10, x is 40 + 2 = 42 and y is 0 - 5 + 3 = -2.
    // At the top left the dot's own width counts too: x is 0 - 10 + 2 = -8.
    const Case cases[] = {
        {QBBadgePositionTopRight, {0, 0}, 7, {40, -3.5, 7, 7}},
        {QBBadgePositionTopLeft, {0, 0}, 7, {-7, -3.5, 7, 7}},
        {QBBadgePositionBottomRight, {0, 0}, 7, {40, 36.5, 7, 7}},
        {QBBadgePositionBottomLeft, {0, 0}, 7, {-7, 36.5, 7, 7}},
        {QBBadgePositionTopRight, {2, 3}, 10, {42, -2, 10, 10}},
        {QBBadgePositionTopLeft, {2, 3}, 10, {-8, -2, 10, 10}},
        {QBBadgePositionBottomRight, {2, 3}, 10, {42, 38, 10, 10}},
        {QBBadgePositionBottomLeft, {2, 3}, 10, {-8, 38, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " height " << c.height);
        auto host = addHost();
        // Clipping is switched on so that the check below can see it switched off. The dot lies
        // outside the host's bounds and would be cut away otherwise.
        host->setClipsToBounds(true);
        UIViewQBBadge::qb_addBadgeDotAtPosition(*host, c.position, c.offset, c.height, Color::blueColor());
        auto badge = UIViewQBBadge::qb_badgeView(*host);
        ASSERT_TRUE(badge);
        window->layoutIfNeeded();
        EXPECT_EQ(badge->frame(), c.frame);
        EXPECT_FALSE(host->clipsToBounds());
        // Adding a dot only prepares it; it stays hidden until it is shown.
        EXPECT_TRUE(badge->isHidden());
        EXPECT_FALSE(badge->translatesAutoresizingMaskIntoConstraints());
        // These two place the dot on the host; an unknown position adds neither.
        EXPECT_EQ(constraints(*host).size(), 2u);
    }
}

TEST_F(BadgeTest, PositionOutsideTheFourCornersPlacesNothing) {
    // The values on either side of the valid range. The dot itself is still created, only its
    // placing is left out.
    for (long position : {-1L, 4L}) {
        auto host = addHost();
        UIViewQBBadge::qb_addBadgeDotAtPosition(*host, position, {0, 0}, 7, Color::redColor());
        ASSERT_TRUE(UIViewQBBadge::qb_badgeView(*host));
        EXPECT_TRUE(constraints(*host).empty());
    }
}

TEST_F(BadgeTest, DotIsAddedOnceAndShowsAndHides) {
    auto host = addHost();
    UIViewQBBadge::qb_hideBadgeAnimated(*host, true); // no dot yet: nothing happens
    UIViewQBBadge::qb_showBadgeAnimated(*host, false);
    EXPECT_TRUE(host->subviews().empty());

    UIViewQBBadge::qb_addBadgeDot(*host);
    auto badge = UIViewQBBadge::qb_badgeView(*host);
    ASSERT_TRUE(badge);
    window->layoutIfNeeded();
    EXPECT_EQ(badge->frame().size, (Size{7, 7}));
    EXPECT_TRUE(badge->isHidden());
    auto image = badge->backgroundImageForState(ControlStateNormal);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{7, 7}));
    // Red in the middle, clear in the corner of the circle.
    auto middle = image->pixelAt(7, 7);
    auto corner = image->pixelAt(0, 0);
    ASSERT_TRUE(middle && corner);
    EXPECT_EQ(middle->r, 0xFF);
    EXPECT_EQ(middle->g, 0x3B);
    EXPECT_EQ(middle->a, 0xFF);
    EXPECT_EQ(corner->a, 0);

    // No time is advanced between the calls, so the hidden state has to change at once even when
    // animated.
    for (bool animated : {true, false}) {
        UIViewQBBadge::qb_showBadgeAnimated(*host, animated);
        EXPECT_FALSE(badge->isHidden());
        UIViewQBBadge::qb_hideBadgeAnimated(*host, animated);
        EXPECT_TRUE(badge->isHidden());
    }

    // Another add, whatever its arguments, changes nothing.
    UIViewQBBadge::qb_addBadgeDot(*host);
    UIViewQBBadge::qb_addBadgeDotAtPosition(*host, QBBadgePositionBottomLeft, {5, 5}, 12, Color::greenColor());
    EXPECT_EQ(UIViewQBBadge::qb_badgeView(*host), badge);
    EXPECT_EQ(host->subviews().size(), 1u);
    EXPECT_EQ(constraints(*host).size(), 2u);
    // The same image object as before: the green colour and height 12 of the second call were
    // ignored.
    EXPECT_EQ(badge->backgroundImageForState(ControlStateNormal), image);
}

TEST_F(BadgeTest, CirclesAreSharedByColourAndHeightUntilAMemoryWarning) {
    auto a = addHost();
    auto b = addHost({200, 200, 40, 40});
    auto c = addHost({300, 200, 40, 40});
    UIViewQBBadge::qb_addBadgeDot(*a);
    UIViewQBBadge::qb_addBadgeDot(*b);
    // The same colour at 7.5 instead of 7 must give a circle of its own, so heights may not be
    // rounded in the key.
    UIViewQBBadge::qb_addBadgeDotAtPosition(*c, 0, {0, 0}, 7.5, Color::systemRedColor());
    auto imageA = UIViewQBBadge::qb_badgeView(*a)->backgroundImageForState(ControlStateNormal);
    EXPECT_EQ(UIViewQBBadge::qb_badgeView(*b)->backgroundImageForState(ControlStateNormal), imageA);
    EXPECT_NE(UIViewQBBadge::qb_badgeView(*c)->backgroundImageForState(ControlStateNormal), imageA);

    auto cache = QBBadgeViewCache::sharedCache();
    // Finds the very image the dots use, which shows that adding a dot stores its circle in the
    // shared cache.
    EXPECT_EQ(cache->imageForColor(Color::systemRedColor(), 7), imageA);
    EXPECT_EQ(QBBadgeViewCache::keyFor(Color::systemRedColor(), 7.5), Color::systemRedColor().description() + "7.5");
    EXPECT_FALSE(cache->imageForColor(std::nullopt, 7));

    // Stores without an image, a colour or a height do nothing.
    cache->storeImage(imageA, Color::blueColor(), 0);
    cache->storeImage(imageA, std::nullopt, 7);
    cache->storeImage(nullptr, Color::blueColor(), 7);
    EXPECT_FALSE(cache->imageForColor(Color::blueColor(), 0));
    EXPECT_FALSE(cache->imageForColor(Color::blueColor(), 7));

    platform::Application::shared().receiveMemoryWarning();
    EXPECT_FALSE(cache->imageForColor(Color::systemRedColor(), 7));
    auto d = addHost({0, 300, 40, 40});
    UIViewQBBadge::qb_addBadgeDot(*d);
    // The test still holds the old image, so its address cannot be reused and a different pointer
    // really means a newly made circle.
    EXPECT_NE(UIViewQBBadge::qb_badgeView(*d)->backgroundImageForState(ControlStateNormal), imageA);
}

// One character gives a circle as wide as it is high, two give 4/3 of the height and three or more
// give twice the height: 18, 24 and 36 here.
TEST_F(BadgeTest, NumberBadgeWidthFollowsItsCharacterCount) {
    struct Case {
        std::optional<std::string> text;
        bool hidden;
        double width;
    };
    const double h = 18;
    // The order of the rows matters: the two hidden cases expect 36 because 1234 came just before
    // them. 新 takes several bytes but counts as one character.
    const Case cases[] = {
        {"1", false, h},        {"12", false, h * 4 / 3}, {"99+", false, h * 2},       {"新", false, h},
        {"1234", false, h * 2}, {"", true, h * 2},        {std::nullopt, true, h * 2},
    };
    auto badge = View::create<MVBadgeView>();
    EXPECT_TRUE(badge->isHidden());
    EXPECT_FALSE(badge->isUserInteractionEnabled());
    EXPECT_TRUE(badge->clipsToBounds());
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    window->addSubview(badge);
    // The test supplies height and position only; the width comes from the badge's own constraint,
    // which follows the text and the height.
    addConstraint(*badge, anchor(badge, LayoutAttribute::Height).equalToConstant(h));
    addConstraint(*window, anchor(badge, LayoutAttribute::Left).equalTo(anchor(window, LayoutAttribute::Left), 50));
    addConstraint(*window, anchor(badge, LayoutAttribute::Top).equalTo(anchor(window, LayoutAttribute::Top), 50));
    // A placeholder width, in force until the first text is set.
    EXPECT_EQ(badge->widthCt()->constant(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        badge->setBadge(c.text);
        window->layoutIfNeeded();
        EXPECT_EQ(badge->isHidden(), c.hidden);
        // A hidden badge keeps the width it had.
        EXPECT_DOUBLE_EQ(badge->frame().size.width, c.width);
        EXPECT_EQ(badge->frame().size.height, h);
        // Half of 18 gives 9, so the ends stay round at every width.
        EXPECT_EQ(badge->layer().cornerRadius(), h / 2);
        EXPECT_EQ(badge->currentTitle(), c.text);
    }
    auto red = badge->backgroundImageForState(ControlStateNormal);
    ASSERT_TRUE(red);
    // A single point of colour is enough, since the background is stretched over the button.
    EXPECT_EQ(red->size(), (Size{1, 1}));
    EXPECT_EQ(red->scale(), 2);
    EXPECT_EQ(badge->currentTitleColor(), Color::whiteColor());
}

TEST_F(BadgeTest, BadgesOnATabBarAndOnAvatarsPicture) {
    auto skin = QBSkin::sharedManager();
    window->setBackgroundColor(skin->colorForKey("view_background"));
    auto bar = View::create<TabBar>(Rect{0, 667 - TabBar::kHeight, 375, TabBar::kHeight});
    bar->setTintColor(Color::fromHex(0xFF660E));
    bar->setBarTintColor(Color::whiteColor());
    std::vector<TabBarItemRef> items;
    for (const char* name : {"tabbar_icon_home", "tabbar_icon_message", "tabbar_icon_my"}) {
        auto item = std::make_shared<TabBarItem>(std::nullopt, skin->imageForKey(name),
                                                 skin->imageForKey(std::string(name) + "_selected"));
        // The items carry no title, only a normal icon and one under the same key with the suffix
        // for the selected state.
        items.push_back(item);
    }
    bar->setItems(items);
    bar->setSelectedItem(items[0]);
    items[1]->setBadgeValue("12");
    window->addSubview(bar);
    window->layoutIfNeeded();
    // The item's image view is the host for the dot, so the bar is laid out before it is looked
    // up.
    auto myIcon = driver->findView<ImageView>(bar->itemView(2));
    ASSERT_TRUE(myIcon);
    UIViewQBBadge::qb_addBadgeDot(*myIcon);
    UIViewQBBadge::qb_showBadgeAnimated(*myIcon, true);

    // Three avatars: a dot, a one-digit count and a capped count.
    const std::optional<std::string> counts[] = {std::nullopt, "3", "99+"};
    for (int i = 0; i < 3; ++i) {
        // The avatars start at x = 40, 150 and 260; the last one ends at 320, inside the 375
        // points of the window.
        auto avatar = View::create<ImageView>(Rect{40.0 + i * 110, 120, 60, 60});
        avatar->setImage(skin->imageForKey("user_default_head"));
        avatar->setContentMode(ContentMode::ScaleAspectFill);
        avatar->layer().setCornerRadius(30);
        avatar->setClipsToBounds(true);
        window->addSubview(avatar);
        if (!counts[i]) {
            // Pulls the dot in over the picture: x is 60 - 12 = 48 and y is 0 - 5 + 8 = 3 in the
            // avatar's coordinates.
            UIViewQBBadge::qb_addBadgeDotAtPosition(*avatar, QBBadgePositionTopRight, {-12, 8}, 10,
                                                    Color::systemRedColor());
            UIViewQBBadge::qb_showBadgeAnimated(*avatar, false);
            continue;
        }
        auto badge = View::create<MVBadgeView>();
        badge->titleLabel()->setFont(Font::systemFontOfSize(11));
        badge->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The badge goes into the window and not into the avatar, whose clipping would cut off the
        // part that sticks out.
        window->addSubview(badge);
        addConstraint(*badge, anchor(badge, LayoutAttribute::Height).equalToConstant(16));
        // The centre lies 6 points below the avatar's top at 120, so a badge 16 high reaches from
        // 118 to 134.
        addConstraint(*window,
                      anchor(badge, LayoutAttribute::CenterY).equalTo(anchor(avatar, LayoutAttribute::Top), 6));
        addConstraint(*window,
                      anchor(badge, LayoutAttribute::Left).equalTo(anchor(avatar, LayoutAttribute::Right), -14));
        // At a height of 16 the text 3 makes the badge 16 wide and 99+ makes it 32.
        badge->setBadge(counts[i]);
    }
    window->layoutIfNeeded();
    auto dot = UIViewQBBadge::qb_badgeView(*myIcon);
    EXPECT_TRUE(driver->isVisibleOnScreen(dot));
    EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText("99+")));
    EXPECT_FALSE(screenshot("badges").empty());
}

} // namespace
