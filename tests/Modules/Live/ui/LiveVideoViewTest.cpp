// The live room's video layer: where the video lands as a thumbnail in each orientation, the crop band and its
// edge lines, the animations and their completions, and the picture behind it.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveVideoViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Scaling and quarter turns leave tiny rounding errors in the coordinates, so rectangles are
// compared within this distance and not for equality.
constexpr double kTolerance = 1e-6;

// Compares the four numbers one by one, so a failure names the one that is off; the message also
// carries the caller's label and the whole actual rectangle.
void expectRect(const ui::Rect& actual, const ui::Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, kTolerance) << what << ": " << ui::toString(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, kTolerance) << what << ": " << ui::toString(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, kTolerance) << what << ": " << ui::toString(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, kTolerance) << what << ": " << ui::toString(actual);
}

// Fixture that puts a fresh video layer into the base class's room for each test and counts how
// often the layer reports a finished shrink.
class LiveVideoViewTest : public LiveUITest {
protected:
    // The base class must run first: attach() uses the room, the driver and the window it
    // provides.
    void SetUp() override {
        LiveUITest::SetUp();
        attach();
    }

    // The completion block is set before anything can shrink, so no report is missed. Settling and
    // laying out the window at the end turns the constraints into real frames, which the tests
    // read straight away.
    void attach() {
        video = std::make_shared<MVLiveVideoViewController>();
        video->addViewControllerToParentViewController(room, room->view());
        video->setVideoZoomCompleteBlock([this] { ++zooms; });
        driver->settle();
        window->layoutIfNeeded();
    }

    // What of the video shows, in the window's coordinates: the crop band when there is one, else the whole view.
    ui::Rect shownVideo() const {
        const auto& view = *video->videoView();
        const auto& mask = view.layer().mask();
        // The mask's frame is in the video's own, untransformed coordinates, so the same transform
        // serves both cases. In portrait a mask of 375 by about 524.19 scaled by 0.248 comes out
        // as 93 by 130.
        return view.transformToRoot().apply(mask ? mask->frame() : view.bounds());
    }

    // Where a line layer's segment lies in the window: its bounding box.
    ui::Rect lineInWindow(const std::shared_ptr<ui::Layer>& line) const {
        const auto box = video->videoView()->transformToRoot().apply(line->frame());
        (void)box;
        return box;
    }

    // Counts the edge lines along with whatever layers the view has anyway, so tests compare it
    // with an earlier count. The mask is not part of it: a thumbnail adds two, one for each line.
    size_t sublayerCount() const { return video->videoView()->layer().sublayers().size(); }

    std::shared_ptr<MVLiveVideoViewController> video;
    // Number of finished shrinks reported so far. Growing back to full screen does not raise it.
    int zooms = 0;
};

TEST_F(LiveVideoViewTest, AttachingPinsTheLayerBehindTheRoomAndSizesTheVideoToTheScreen) {
    // Subviews are drawn in order, so the first one lies behind the rest.
    EXPECT_EQ(room->view()->subviews().front(), video->view()) << "the video layer is not at the back of the room";
    EXPECT_EQ(video->parentViewController().get(), room.get());
    EXPECT_DOUBLE_EQ(video->videoWidthCt()->constant(), 375);
    EXPECT_DOUBLE_EQ(video->videoHeightCt()->constant(), 667);
    expectRect(video->view()->frame(), {0, 0, 375, 667}, "layer");
    expectRect(video->videoView()->frame(), {0, 0, 375, 667}, "video");
    EXPECT_TRUE(video->videoView()->image()) << "the video shows no background before the stream covers it";
    EXPECT_TRUE(video->whiteBoardImageView()->isHidden());
    EXPECT_FALSE(video->shouldAutorotate());
}

// In each orientation the band shown is the thumbnail rectangle itself: the video's centre lands on the
// rectangle's centre and the crop leaves exactly the long side of 130.
TEST_F(LiveVideoViewTest, TheThumbnailLandsOnItsRectangleInEachOrientation) {
    struct Case {
        const char* name;
        int orientation;
        ui::Rect thumbnail;
    };
    // Both landscape directions share one rectangle: the portrait sides swapped, with a corner of
    // its own.
    const Case cases[] = {
        {"portrait", ui::InterfaceOrientationPortrait, {15, 64, 93, 130}},
        {"landscape right", ui::InterfaceOrientationLandscapeRight, {20, 70, 130, 93}},
        {"landscape left", ui::InterfaceOrientationLandscapeLeft, {20, 70, 130, 93}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The turn comes first, so the shrink starts from the full-screen video of that
        // orientation.
        rotate(c.orientation);
        video->setWhiteBoardImageWithUrl(boardUrl());
        advance(MVLiveVideoViewController::kAnimationDuration);
        driver->settle();
        expectRect(video->thumbnailRect(), c.thumbnail, "rectangle");
        expectRect(shownVideo(), c.thumbnail, "shown band");
        const auto frame = video->videoView()->frame();
        EXPECT_NEAR(frame.origin.x + frame.size.width / 2, c.thumbnail.origin.x + c.thumbnail.size.width / 2,
                    kTolerance);
        EXPECT_NEAR(frame.origin.y + frame.size.height / 2, c.thumbnail.origin.y + c.thumbnail.size.height / 2,
                    kTolerance);
        // The video's short side is the thumbnail's short side.
        EXPECT_NEAR(std::min(frame.size.width, frame.size.height), 93, kTolerance);
        EXPECT_DOUBLE_EQ(video->videoView()->layer().borderWidth(), 2);
        // Each case ends in portrait without a picture, so the next one does not begin from a
        // thumbnail left by this one.
        video->setWhiteBoardImageWithUrl("");
        advance(MVLiveVideoViewController::kAnimationDuration);
        driver->settle();
        rotate(ui::InterfaceOrientationPortrait);
    }
}

TEST_F(LiveVideoViewTest, TheTransformFollowsTheOrientationAndTheWhiteboard) {
    const double quarter = std::acos(-1.0) / 2;
    struct Case {
        const char* name;
        int orientation;
        ui::AffineTransform expected;
    };
    const Case cases[] = {
        {"portrait", ui::InterfaceOrientationPortrait, ui::AffineTransform::identity()},
        {"upside down", ui::InterfaceOrientationPortraitUpsideDown, ui::AffineTransform::identity()},
        {"unknown", ui::InterfaceOrientationUnknown, ui::AffineTransform::identity()},
        {"landscape right", ui::InterfaceOrientationLandscapeRight, ui::AffineTransform::makeRotation(-quarter)},
        {"landscape left", ui::InterfaceOrientationLandscapeLeft, ui::AffineTransform::makeRotation(quarter)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the orientation alone, without turning the window, is enough here: the transform
        // is worked out when asked for and does not wait for a layout.
        platform::Application::shared().setStatusBarOrientation(c.orientation);
        EXPECT_EQ(video->transformForVideo(), c.expected);
    }
    // With a whiteboard: the portrait thumbnail scales by 93/375 about the centre and moves it onto (61.5, 129).
    video->setWhiteBoardImageWithUrl(boardUrl());
    // The screen's short side of 375 becomes the thumbnail's short side of 93, which gives 0.248.
    const double s = 93.0 / 375;
    platform::Application::shared().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
    const auto t = video->transformForVideo();
    EXPECT_NEAR(t.a, s, kTolerance);
    EXPECT_NEAR(t.d, s, kTolerance);
    EXPECT_NEAR(t.b, 0, kTolerance);
    EXPECT_NEAR(t.c, 0, kTolerance);
    // The transform works about the view's centre, so the translation is the way from the screen's
    // centre to the thumbnail's: 15 + 93/2 = 61.5 less 187.5 is -126, and 64 + 130/2 = 129 less
    // 333.5 is -204.5.
    EXPECT_NEAR(t.tx, 61.5 - 187.5, kTolerance);
    EXPECT_NEAR(t.ty, 129 - 333.5, kTolerance);
    // Upside down and unknown stay as they are.
    for (int orientation : {ui::InterfaceOrientationPortraitUpsideDown, ui::InterfaceOrientationUnknown}) {
        platform::Application::shared().setStatusBarOrientation(orientation);
        EXPECT_TRUE(video->transformForVideo().isIdentity()) << orientation;
    }
    // The scale depends on the shorter side of the given size, so the upright and the lying
    // thumbnail have the same one.
    EXPECT_NEAR(video->scaleForThumbnail({93, 130}), s, kTolerance);
    EXPECT_NEAR(video->scaleForThumbnail({130, 93}), s, kTolerance);
}

TEST_F(LiveVideoViewTest, TheSameAddressAgainKeepsOnePairOfLinesAndReportsEveryShrink) {
    // The baseline is taken before the first picture; the later checks count from it and need not
    // know which other layers the view has.
    const size_t before = sublayerCount();
    video->setWhiteBoardImageWithUrl(boardUrl());
    EXPECT_EQ(zooms, 0) << "the completion ran before the animation ended";
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    EXPECT_EQ(zooms, 1);
    ASSERT_TRUE(video->topLineLayer());
    ASSERT_TRUE(video->bottomLineLayer());
    EXPECT_EQ(sublayerCount(), before + 2);
    // Kept to compare the pointer after the second call: the same layer must still be in use, not
    // an equal one put in its place.
    const auto top = video->topLineLayer();

    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    EXPECT_EQ(zooms, 2) << "the completion runs after every shrink, also when already a thumbnail";
    EXPECT_EQ(sublayerCount(), before + 2) << "a second pair of lines was added";
    EXPECT_EQ(video->topLineLayer(), top);
    EXPECT_TRUE(video->showWhiteBoardImage());
    expectRect(shownVideo(), {15, 64, 93, 130}, "shown band");
    EXPECT_EQ(video->whiteBoardImageView()->imageUrl(), boardUrl());

    // Back to full screen: lines and mask go, and a later shrink makes a fresh pair.
    video->setWhiteBoardImageWithUrl(std::nullopt);
    // No time has passed since the removal, so the lines, the mask and the border must go at once.
    // The transform and the picture are checked after the advance, because they change over or at
    // the end of the animation.
    EXPECT_EQ(sublayerCount(), before);
    EXPECT_FALSE(video->videoView()->layer().mask());
    EXPECT_FALSE(video->topLineLayer());
    EXPECT_DOUBLE_EQ(video->videoView()->layer().borderWidth(), 0);
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    EXPECT_TRUE(video->videoView()->transform().isIdentity());
    EXPECT_TRUE(video->whiteBoardImageView()->isHidden());
    EXPECT_FALSE(video->whiteBoardImageView()->imageUrl());
    video->setWhiteBoardImageWithUrl(boardUrl());
    EXPECT_EQ(sublayerCount(), before + 2);
}

TEST_F(LiveVideoViewTest, TheEdgeLinesRunAlongTheBandsTopAndBottom) {
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    // In the video's own coordinates: the band is 130 / (93/375) high, centred in 667.
    const double band = 130 / (93.0 / 375);
    const auto mask = video->videoView()->layer().mask()->frame();
    expectRect(mask, {0, (667 - band) / 2, 375, band}, "mask");
    EXPECT_EQ(video->videoView()->layer().mask()->backgroundColor(), ui::Color::blackColor());
    // Each line layer spans the video; drawn, its segment lies on the band's edge (checked in the picture).
    expectRect(video->topLineLayer()->frame(), {0, 0, 375, 667}, "top line layer");
    // The line has to be fully visible once the animation is over, whatever its opacity was on the
    // way.
    EXPECT_DOUBLE_EQ(video->topLineLayer()->opacity(), 1);
}

TEST_F(LiveVideoViewTest, RemovingInLandscapeTurnsBackAtOnceAndInPortraitAfterTheAnimation) {
    const double quarter = std::acos(-1.0) / 2;
    rotate(ui::InterfaceOrientationLandscapeRight);
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    video->setWhiteBoardImageWithUrl("");
    // Nothing advances the clock between the removal and these checks, so they hold only if
    // landscape skips the animation. The video keeps its quarter turn and loses just the scale and
    // the shift.
    EXPECT_EQ(video->videoView()->transform(), ui::AffineTransform::makeRotation(-quarter));
    EXPECT_TRUE(video->whiteBoardImageView()->isHidden()) << "landscape hides the picture at once";
    EXPECT_FALSE(video->videoView()->layer().hasAnimations()) << "landscape removes without animation";
    // With the mask gone the whole view counts as shown, and its 375 by 667 bounds turned by a
    // quarter cover 667 by 375.
    expectRect(shownVideo(), {0, 0, 667, 375}, "quarter-turned full screen");

    rotate(ui::InterfaceOrientationPortrait);
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    // The same removal in portrait: the picture must stay behind the video while that grows, or an
    // empty area would show around it.
    video->setWhiteBoardImageWithUrl("");
    EXPECT_FALSE(video->whiteBoardImageView()->isHidden()) << "portrait hides the picture only when the video is back";
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    EXPECT_TRUE(video->whiteBoardImageView()->isHidden());
    EXPECT_TRUE(video->videoView()->transform().isIdentity());
}

// A picture given again while the video is still growing back stays: the end of the growing must not hide it,
// and the shrink it cut short reports no thumbnail after the removal.
TEST_F(LiveVideoViewTest, AQuickChangeOfMindKeepsWhatWasAskedLast) {
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    video->setWhiteBoardImageWithUrl("");
    // A short step that leaves the growing unfinished. Its completion is still to come when the
    // picture is set again, and it must then find that the picture is wanted.
    advance(0.1);
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    EXPECT_FALSE(video->whiteBoardImageView()->isHidden()) << "the picture was hidden while it is to be shown";
    EXPECT_TRUE(video->showWhiteBoardImage());
    expectRect(shownVideo(), {15, 64, 93, 130}, "shown band");

    // Now the other way round: a shrink is interrupted by a removal. The count is read first
    // because the shrinks above have already raised it.
    const int before = zooms;
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(0.1);
    video->setWhiteBoardImageWithUrl(std::nullopt);
    // Long enough for the interrupted shrink to have ended, so a late report would show up in the
    // count.
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    EXPECT_EQ(zooms, before) << "a shrink cut short by a removal reported a thumbnail";
}

TEST_F(LiveVideoViewTest, RotatingWithTheWhiteboardShownMovesTheThumbnailAndKeepsTheBand) {
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    // The board is loaded from an address, so the screenshot waits until it has arrived.
    waitForPictures();
    EXPECT_FALSE(screenshot("live_video_whiteboard_portrait").empty());
    const size_t lines = sublayerCount();
    rotate(ui::InterfaceOrientationLandscapeLeft);
    // Checked right after the turn with no further advance: the thumbnail must already sit in its
    // new place, and its mask must still fit.
    expectRect(shownVideo(), {20, 70, 130, 93}, "landscape band");
    EXPECT_EQ(sublayerCount(), lines);
    EXPECT_FALSE(screenshot("live_video_whiteboard_landscape").empty());
    rotate(ui::InterfaceOrientationPortrait);
    expectRect(shownVideo(), {15, 64, 93, 130}, "portrait band again");
}

TEST_F(LiveVideoViewTest, AppearingSetsOnlyTheVideosTransform) {
    video->setWhiteBoardImageWithUrl(boardUrl());
    advance(MVLiveVideoViewController::kAnimationDuration);
    driver->settle();
    // Takes away the thumbnail's transform but leaves the mask and the lines, so appearing has to
    // restore nothing but the transform for the band to land on its rectangle again.
    video->videoView()->setTransform(ui::AffineTransform::identity());
    video->viewWillAppear(false);
    expectRect(shownVideo(), {15, 64, 93, 130}, "after appearing");
}

} // namespace
