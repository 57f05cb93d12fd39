/*
 * Checks that a picture handed to a frame sink ends up as the contents of its view's layer once
 * the main loop has turned. The tests build a view and a sink over it, offer frames through
 * videoFrame, and then call runUntilIdle, since the drawing waits for that turn. Frames come from
 * the test's own thread and from several others at once. Sizes that disagree with the bytes must
 * leave the layer empty.
 */
#include "ui/ViewFrameSink.h"

#include "support/PlatformTest.h"

#include "ui/Image.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using platform::VideoFrame;

class ViewFrameSinkTest : public testing_support::PlatformTest {};

// A picture of one colour, BGRA.
VideoFrame solid(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    VideoFrame frame{width, height, {}};
    // Four bytes a pixel with full alpha, so a 4 x 2 picture carries 32 bytes and its size and
    // bytes agree.
    for (int i = 0; i < width * height; ++i)
        frame.pixels.insert(frame.pixels.end(), {b, g, r, 255});
    return frame;
}

TEST_F(ViewFrameSinkTest, ThePictureReachesTheViewOnTheMainLoopWithTheGravity) {
    auto view = ui::View::create();
    auto sink = ui::ViewFrameSink::make(view, ui::ContentsGravity::ResizeAspectFill);
    ASSERT_TRUE(sink);
    sink->videoFrame(solid(4, 2, 0, 0, 255));
    EXPECT_FALSE(view->layer().contents()) << "drawn only on the main loop's next turn";
    runUntilIdle();
    auto picture = view->layer().contents();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, 4);
    EXPECT_EQ(picture->size().height, 2);
    // (3, 1) is the last pixel of a 4 x 2 picture. Red was written as the third byte, so reading
    // it back as r also checks the channel order.
    EXPECT_EQ(picture->pixelAt(3, 1)->r, 255);
    EXPECT_EQ(view->layer().contentsGravity(), ui::ContentsGravity::ResizeAspectFill);
}

// Pictures offered from engine threads faster than the main loop turns: the newest is what shows.
TEST_F(ViewFrameSinkTest, PicturesFromOtherThreadsCoalesceToTheNewest) {
    auto view = ui::View::create();
    auto sink = ui::ViewFrameSink::make(view, ui::ContentsGravity::ResizeAspect);
    std::vector<std::thread> engines;
    for (int t = 0; t < 4; ++t)
        engines.emplace_back([sink] {
            for (int i = 0; i < 50; ++i)
                sink->videoFrame(solid(2, 2, 0, 255, 0));
        });
    for (auto& engine : engines)
        engine.join();
    // Sent after the joins, so it is certain to be the newest. Its size and blue colour tell it
    // apart from the 2 x 2 green ones.
    sink->videoFrame(solid(3, 3, 255, 0, 0));
    runUntilIdle();
    auto picture = view->layer().contents();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, 3);
    EXPECT_EQ(picture->pixelAt(1, 1)->b, 255);
}

TEST_F(ViewFrameSinkTest, AGoneViewGetsNothingAndMakesNoSink) {
    auto view = ui::View::create();
    auto sink = ui::ViewFrameSink::make(view, ui::ContentsGravity::ResizeAspectFill);
    sink->videoFrame(solid(2, 2, 1, 2, 3));
    // The picture is still waiting when the test lets go of the view, so the coming turn has to
    // cope with a view that has gone.
    view.reset();
    runUntilIdle();
    EXPECT_FALSE(ui::ViewFrameSink::make(std::weak_ptr<ui::View>(), ui::ContentsGravity::ResizeAspectFill));
}

// An engine's word on the size is not trusted: sizes the bytes do not carry, or that overflow, draw nothing.
TEST_F(ViewFrameSinkTest, SizesTheBytesDoNotCarryAreDropped) {
    struct Case {
        const char* name;
        int width;
        int height;
        size_t bytes;
    };
    // A 2 x 2 picture needs 16 bytes, so 15 is one short. INT_MAX * 4 does not fit in 32 bits, and
    // INT_MAX * INT_MAX * 4 does not fit in a signed 64-bit integer.
    const Case cases[] = {
        {"no pixels", 2, 2, 0},
        {"one byte short", 2, 2, 15},
        {"zero width", 0, 2, 16},
        {"negative height", 2, -2, 16},
        {"height near INT_MAX", 1, INT_MAX, 16},
        {"width near INT_MAX", INT_MAX, INT_MAX, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = ui::View::create();
        auto sink = ui::ViewFrameSink::make(view, ui::ContentsGravity::ResizeAspectFill);
        sink->videoFrame(VideoFrame{c.width, c.height, std::vector<uint8_t>(c.bytes, 0x7f)});
        runUntilIdle();
        EXPECT_FALSE(view->layer().contents());
    }
}

} // namespace
