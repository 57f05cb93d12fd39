/*
 * Tests avatar views with their overlays, the online status mark, and the blur used for
 * backgrounds. An avatar keeps its flag inside itself but places the hat and the status dot beside
 * it in its superview, so much of the testing is about keeping those siblings in step with its
 * frame, its visibility and its parent. The blur is checked first as a pure function on pixels and
 * then through a view that computes it on a task queue. The last test joins image loading and
 * overlays against a local fake service.
 */
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVGaussImageView.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "Interface/ImageView/UIImage+ImageEffects.h"
#include "Interface/Skin/QBSkin.h"
#include "WebImage/MVWebImageManager.h"

#include "../InterfaceTest.h"
#include "platform/net/HttpClient.h"
#include "support/FakeService.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace ui;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestPki;

// Expected images come from the same skin manager that the views use, so the comparisons are
// between image references and not pixels.
ImageRef skin(const char* name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

class MVAvatarImageViewTest : public testing_support::InterfaceTest {
protected:
    std::shared_ptr<MVAvatarImageView> addAvatar(Rect frame, std::shared_ptr<View> parent = nullptr) {
        // Without a parent the avatar goes straight into the window. With one, its frame and those
        // of the hat and dot are in that parent's coordinates.
        auto avatar = View::create<MVAvatarImageView>(frame);
        (parent ? parent : window)->addSubview(avatar);
        return avatar;
    }
};

TEST_F(MVAvatarImageViewTest, OverlaysSitOnTheCircleAtAnySize) {
    struct Case {
        double side;
        double k; // the dot's offset from the centre on both axes
    };
    // The offsets agree with half the side times √½, rounded up, which puts the dot on the
    // circle's edge at 45 degrees: 40 gives 14.14 and so 15, 70 gives 24.75 and so 25, 33 gives
    // 11.67 and so 12.
    const Case cases[] = {{40, 15}, {70, 25}, {60, 22}, {33, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        auto container = View::create(Rect{0, 100, 375, 200});
        window->addSubview(container);
        auto avatar = addAvatar({50, 60, c.side, c.side}, container);
        // Addresses that request nothing: geometry only.
        avatar->setJackUrl("about:flag");
        avatar->setHatUrl("about:hat");
        avatar->setStatus(1);
        // Overlay frames are read after a layout pass, so positions that are set during layout are
        // up to date.
        window->layoutIfNeeded();

        const double w = c.side;
        EXPECT_DOUBLE_EQ(avatar->layer().cornerRadius(), w / 2);
        ASSERT_TRUE(avatar->jackImageView());
        // The flag is a child of the avatar, so its frame starts at x = 0 and its bottom edge is
        // at w, where the clipping circle cuts it to shape.
        EXPECT_EQ(avatar->jackImageView()->superview(), avatar);
        const Rect jack = avatar->jackImageView()->frame();
        EXPECT_NEAR(jack.origin.x, 0, 1e-6);
        EXPECT_NEAR(jack.size.width, w, 1e-6);
        EXPECT_NEAR(jack.size.height, w * MVAvatarImageView::kJackHeightRatio, 1e-6);
        EXPECT_NEAR(jack.maxY(), w, 1e-6);

        ASSERT_TRUE(avatar->hatImageView());
        // The hat is a sibling because the avatar clips its contents and would cut off whatever
        // rises above its top edge.
        EXPECT_EQ(avatar->hatImageView()->superview(), container);
        EXPECT_TRUE(avatar->hatPlaceholderView()->isHidden());
        EXPECT_NEAR(avatar->hatPlaceholderView()->frame().origin.y, w / 8, 1e-6);
        const Rect hat = avatar->hatImageView()->frame();
        EXPECT_NEAR(hat.origin.x, 50, 1e-6);
        EXPECT_NEAR(hat.size.width, w, 1e-6);
        EXPECT_NEAR(hat.size.height, w * MVAvatarImageView::kHatHeightRatio, 1e-6);
        // The hat's bottom edge overlaps the top eighth of the avatar: for a side of 40 it lies at
        // 60 + 5 = 65 in the container.
        EXPECT_NEAR(hat.maxY(), 60 + w / 8, 1e-6);

        ASSERT_TRUE(avatar->statusImageView());
        EXPECT_EQ(MVAvatarImageView::statusOffset(w), c.k);
        const Rect dot = avatar->statusImageView()->frame();
        EXPECT_EQ(dot.size, (Size{12, 12}));
        // For a side of 40 the centre of the dot is at x = 50 + 20 + 15 = 85 and y = 60 + 20 + 15
        // = 95.
        EXPECT_NEAR(dot.center().x, 50 + w / 2 + c.k, 1e-6);
        EXPECT_NEAR(dot.center().y, 60 + w / 2 + c.k, 1e-6);
        // Hat and dot are drawn above the avatar.
        auto& siblings = container->subviews();
        // Subviews are drawn from first to last, so the avatar being first puts its hat and dot on
        // top.
        EXPECT_EQ(siblings.front(), avatar);

        // They follow the avatar when it grows.
        avatar->setFrame({50, 60, w * 2, w * 2});
        window->layoutIfNeeded();
        // The side is now 2w, so the avatar's centre lies w from its origin and the corner radius
        // becomes w. The offset is computed afresh, since rounding up means it does not simply
        // double.
        const double k2 = MVAvatarImageView::statusOffset(w * 2);
        EXPECT_NEAR(avatar->statusImageView()->center().x, 50 + w + k2, 1e-6);
        EXPECT_NEAR(avatar->hatImageView()->frame().size.width, w * 2, 1e-6);
        EXPECT_DOUBLE_EQ(avatar->layer().cornerRadius(), w);
        container->removeFromSuperview();
    }
}

// Status 0 hides the dot but keeps the view, and a later status shows the same one again.
TEST_F(MVAvatarImageViewTest, StatusDotShowsHidesAndIsMadeOnce) {
    auto avatar = addAvatar({20, 100, 40, 40});
    avatar->setStatus(2);
    auto dot = avatar->statusImageView();
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->isHidden());
    EXPECT_EQ(dot->image(), skin("icon_online_status_busy"));
    avatar->setStatus(0);
    EXPECT_TRUE(dot->isHidden());
    avatar->setStatus(2);
    EXPECT_EQ(avatar->statusImageView(), dot);
    EXPECT_FALSE(dot->isHidden());
    avatar->setStatus(3);
    EXPECT_EQ(dot->image(), skin("icon_online_status_offline"));
    avatar->setStatus(9); // unknown: the dot keeps its image
    EXPECT_EQ(dot->image(), skin("icon_online_status_offline"));
    avatar->setStatus(1);
    EXPECT_EQ(dot->image(), skin("icon_online_status_online"));
    // The avatar and one dot: the repeated status changes have added no further views to the
    // window.
    EXPECT_EQ(window->subviews().size(), 2u);
}

// Hiding the avatar must be passed on by hand to the hat and dot, because as siblings they do not
// vanish with it. Showing it again has to look at what is in use, or overlays that were cleared
// would return.
TEST_F(MVAvatarImageViewTest, HidingCarriesTheOverlaysButShowingBringsBackOnlyThoseInUse) {
    auto avatar = addAvatar({20, 100, 40, 40});
    avatar->setJackUrl("about:flag");
    avatar->setHatUrl("about:hat");
    avatar->setStatus(1);
    avatar->setHidden(true);
    EXPECT_TRUE(avatar->jackImageView()->isHidden());
    EXPECT_TRUE(avatar->hatImageView()->isHidden());
    EXPECT_TRUE(avatar->statusImageView()->isHidden());
    avatar->setHidden(false);
    EXPECT_FALSE(avatar->jackImageView()->isHidden());
    EXPECT_FALSE(avatar->hatImageView()->isHidden());
    EXPECT_FALSE(avatar->statusImageView()->isHidden());

    // A reused avatar for a person without overlays shows none of them again.
    avatar->setJackUrl("");
    avatar->setHatUrl(std::nullopt);
    avatar->setStatus(0);
    EXPECT_TRUE(avatar->jackImageView()->isHidden());
    EXPECT_TRUE(avatar->hatImageView()->isHidden());
    // Hides and shows once more after the overlays were cleared, which is where unhiding them all
    // would bring back a former person's hat or flag.
    avatar->setHidden(true);
    avatar->setHidden(false);
    EXPECT_TRUE(avatar->jackImageView()->isHidden());
    EXPECT_TRUE(avatar->hatImageView()->isHidden());
    EXPECT_TRUE(avatar->statusImageView()->isHidden());
    EXPECT_TRUE(avatar->hatPlaceholderView()->isHidden());
}

// The hat and dot live in the superview, so there is nowhere to put them until the avatar has one.
// Setting the status again once it is attached must produce the dot.
TEST_F(MVAvatarImageViewTest, WithoutASuperviewHatAndDotWaitAndNothingBreaks) {
    auto avatar = View::create<MVAvatarImageView>(Rect{0, 0, 40, 40});
    avatar->setHatUrl("about:hat");
    avatar->setStatus(1);
    EXPECT_EQ(avatar->hatImageView(), nullptr);
    EXPECT_EQ(avatar->statusImageView(), nullptr);
    window->addSubview(avatar);
    avatar->setStatus(1);
    EXPECT_NE(avatar->statusImageView(), nullptr);
}

TEST_F(MVAvatarImageViewTest, AvatarUrlFallsBackToTheDefaultHeadAndTapsReachTheTarget) {
    auto avatar = addAvatar({20, 100, 60, 60});
    EXPECT_EQ(avatar->image(), skin(MVAvatarImageView::kDefaultHead));
    EXPECT_EQ(avatar->contentMode(), ContentMode::ScaleAspectFill);
    EXPECT_TRUE(avatar->clipsToBounds());
    // Puts in another image first, so the default head seen afterwards must come from the missing
    // address and not from the initial state.
    avatar->setImage(Image::withColor(Color::redColor(), {4, 4}));
    avatar->setAvatarUrl(std::nullopt);
    EXPECT_EQ(avatar->image(), skin(MVAvatarImageView::kDefaultHead));
    EXPECT_EQ(avatar->avatarUrl(), std::nullopt);

    int taps = 0;
    EXPECT_FALSE(avatar->isUserInteractionEnabled()); // no touches before a target is given
    avatar->addTarget([&](GestureRecognizer&) { ++taps; });
    EXPECT_TRUE(driver->tap(avatar));
    EXPECT_EQ(taps, 1);
}

// With a stroke the mark is a skin image on a clear background; without one it has no image and a
// flat colour. The loop switches both ways for the tested statuses, so either form must undo what
// the other set.
TEST_F(MVAvatarImageViewTest, OnlineStatusMarkByStatusAndStroke) {
    struct Case {
        int64_t status;
        const char* image;
        uint32_t color;
    };
    const Case cases[] = {
        {0, "icon_online_status_offline", 0xB2B2B2},
        {1, "icon_online_status_online", 0x02BD00},
        {2, "icon_online_status_busy", 0xF44F44},
        {3, "icon_online_status_offline", 0xB2B2B2},
    };
    // A new mark starts as online with a stroke.
    auto mark = View::create<MVOnlineStatusView>();
    EXPECT_EQ(mark->status(), 1);
    EXPECT_TRUE(mark->hasStroke());
    EXPECT_TRUE(mark->clipsToBounds());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        mark->setStroke(true);
        mark->setStatus(c.status);
        EXPECT_EQ(mark->image(), skin(c.image));
        EXPECT_TRUE(mark->backgroundColor().isClear());
        mark->setStroke(false);
        EXPECT_EQ(mark->image(), nullptr);
        EXPECT_EQ(mark->backgroundColor(), Color::fromHex(c.color));
    }
    // The stroke is still off from the last round, so the colour can be checked. A status outside
    // the table is stored as given and shown in the offline grey.
    mark->setStatus(5);
    EXPECT_EQ(mark->status(), 5);
    EXPECT_EQ(mark->backgroundColor(), Color::fromHex(0xB2B2B2));
    // Round at the size it is given.
    mark->setBounds({0, 0, 10, 10});
    // The radius follows the bounds at layout: 10 / 2 = 5.
    mark->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(mark->layer().cornerRadius(), 5);
}

// MARK: - blur

std::optional<Rgba8> middleOf(const ImageRef& image) {
    // Takes the pixel at half the width and height, or nullopt when there is no image, so a
    // missing result fails a comparison instead of crashing.
    if (!image)
        return std::nullopt;
    return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
}

TEST_F(MVAvatarImageViewTest, BlurSpreadsEdgesAndKeepsFlatAreas) {
    // The sizes agree with floor(radius × 3 × √(2π) / 4 + 0.5), raised to the next odd number when
    // even, so that the box has a middle pixel. Radius 25 gives 47.5, so 47; radius 50 gives 94.5,
    // so 94 and then 95; radius 0 gives 0 and then 1, which changes nothing.
    EXPECT_EQ(image_effects::boxSizeForRadius(25), 47);
    EXPECT_EQ(image_effects::boxSizeForRadius(50), 95);
    EXPECT_EQ(image_effects::boxSizeForRadius(0), 1);

    // Left half black, right half white.
    auto split = Image::draw({100, 40}, 1, true, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 50, 0, 50, 40);
        cairo_fill(cr);
    });
    // The border between black and white is at x = 50, where the blur should give about half of
    // 255. The two corners checked below are about 50 pixels away, out of reach of a radius of 10.
    auto blurred = image_effects::applyBlurWithRadius(split, 10);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->pixelWidth(), 100);
    auto edge = blurred->pixelAt(50, 20);
    ASSERT_TRUE(edge);
    EXPECT_NEAR(edge->r, 128, 12);
    EXPECT_EQ(blurred->pixelAt(0, 0)->r, 0); // far from the edge: unchanged
    EXPECT_EQ(blurred->pixelAt(99, 39)->r, 255);

    // The box of 47 is wider than this 30-pixel image, so a pure red corner shows that nothing
    // from beyond the border is mixed in.
    auto flat = image_effects::applyBlurWithRadius(Image::withColor(Color::redColor(), {30, 30}), 25);
    EXPECT_EQ(flat->pixelAt(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(image_effects::applyBlurWithRadius(nullptr, 25), nullptr);
}

TEST_F(MVAvatarImageViewTest, TheLastGaussImageWins) {
    auto view = View::create<MVGaussImageView>(Rect{0, 100, 100, 100});
    window->addSubview(view);
    auto original = Image::withColor(Color::greenColor(), {10, 10});
    view->setImage(original);
    // A null source leaves the plain image in place and sets no blurred one.
    view->setGaussImage(nullptr);
    EXPECT_EQ(view->image(), original);
    EXPECT_EQ(view->gaussImage(), nullptr);

    view->setGaussImage(Image::withColor(Color::redColor(), {60, 60}));
    view->setGaussImage(Image::withColor(Color::blueColor(), {60, 60}));
    // The blur is not computed within the call: nothing is there until the queue and the main loop
    // have run.
    EXPECT_EQ(view->gaussImage(), nullptr);
    // The order matters: the queue is emptied first so that its results are handed over, and then
    // the loop runs to deliver them to the view.
    MVGaussImageViewTaskQueue::sharedManager()->taskQueue()->drain();
    runUntilIdle();
    ASSERT_TRUE(view->gaussImage());
    // Blue was asked for last, so the red result must not be what remains, even though it was
    // requested first.
    EXPECT_EQ(middleOf(view->gaussImage()), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(view->image(), view->gaussImage());
    EXPECT_TRUE(view->layer().animationForKey(MVGaussImageView::kFadeKey));
    EXPECT_EQ(MVGaussImageViewTaskQueue::sharedManager()->taskQueue()->label(), "MVGaussImageView.gaussQueue");
}

// MARK: - picture

TEST_F(MVAvatarImageViewTest, GridOfAvatarsWithOverlaysScreenshot) {
    FakeService service(FakeService::Transport::Tls);
    // The service speaks TLS with a certificate from the test authority, so the client has to be
    // given that authority or the loads would fail.
    platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
    const uint32_t faces[] = {0xF5A623, 0x4A90E2, 0x7ED321, 0xBD10E0, 0x50E3C2, 0xD0021B, 0x9013FE, 0x8B572A};
    for (int i = 0; i < 8; ++i) {
        auto face = Image::draw({60, 60}, 2, true, [&](cairo_t* cr) {
            auto c = Color::fromHex(faces[i]);
            cairo_set_source_rgb(cr, c.red, c.green, c.blue);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_arc(cr, 30, 24, 11, 0, 2 * M_PI);
            cairo_fill(cr);
            // This circle reaches below the 60-point image, so only its upper part shows, as
            // shoulders under the head.
            cairo_arc(cr, 30, 62, 22, 0, 2 * M_PI);
            cairo_fill(cr);
        });
        service.on("/face" + std::to_string(i) + ".png", FakeReply::bytes(*face->pngData(), "image/png"));
    }
    auto hat = Image::draw({58, 24}, 2, false, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
        cairo_move_to(cr, 8, 24);
        cairo_line_to(cr, 29, 0);
        cairo_line_to(cr, 50, 24);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, 29, 3, 3, 0, 2 * M_PI);
        cairo_fill(cr);
    });
    auto flag = Image::draw({70, 17}, 2, true, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.0, 0.6, 0.3);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 0.85, 0);
        cairo_rectangle(cr, 0, 7, 70, 3);
        cairo_fill(cr);
    });
    service.on("/hat.png", FakeReply::bytes(*hat->pngData(), "image/png"));
    service.on("/flag.png", FakeReply::bytes(*flag->pngData(), "image/png"));

    const int statuses[] = {1, 2, 3, 0, 1, 2, 3, 1};
    std::vector<std::shared_ptr<MVAvatarImageView>> avatars;
    for (int i = 0; i < 8; ++i) {
        // Lays out four columns and two rows: x runs 27, 112, 197, 282 and y is 120 or 230. The
        // last column ends at 342, inside the 375-wide screen.
        const double x = 27 + (i % 4) * 85;
        const double y = 120 + (i / 4) * 110;
        auto avatar = addAvatar({x, y, 60, 60});
        // The last one's address fails: it keeps the default head.
        avatar->setAvatarUrl(i == 7 ? service.url("/missing.png") : service.url("/face" + std::to_string(i) + ".png"));
        // Avatars 0, 3 and 6 get a hat and the odd ones a flag, so 3 carries both; its status is
        // 0, which leaves it without a dot.
        if (i % 3 == 0)
            avatar->setHatUrl(service.url("/hat.png"));
        if (i % 2 == 1)
            avatar->setJackUrl(service.url("/flag.png"));
        avatar->setStatus(statuses[i]);
        avatars.push_back(avatar);
    }
    auto manager = MVWebImageManager::sharedManager();
    // Waits for the downloads to end, then lets the loop deliver what is still queued before the
    // images are compared.
    ASSERT_TRUE(loop().runUntil([&] { return manager->loadsInFlight() == 0; }));
    runUntilIdle();
    EXPECT_EQ(avatars[7]->image(), skin(MVAvatarImageView::kDefaultHead));
    EXPECT_NE(avatars[0]->image(), skin(MVAvatarImageView::kDefaultHead));
    // Three avatars want the hat and four the flag, yet one request for each address is expected,
    // so loads of the same address have to be shared.
    EXPECT_EQ(service.requestsTo("/hat.png").size(), 1u);
    EXPECT_EQ(service.requestsTo("/flag.png").size(), 1u);
    EXPECT_FALSE(screenshot("avatar_grid").empty());
}

} // namespace
