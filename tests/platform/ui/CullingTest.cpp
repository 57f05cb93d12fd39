/*
 * Checks which views the renderer draws when parts of the tree lie outside the visible area. Views
 * that count their drawRect calls are placed in a small tree, the tree is rendered to an image,
 * and the counts show what was skipped. The cases cover scrolling, shadows, transforms, clipping
 * and running animations, where the frame alone gives the wrong answer. The last test also reads a
 * pixel back, to show that later siblings still reach the image.
 */
#include "ui/Animation.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/render/Renderer.h"

#include "support/PlatformTest.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace ui;

// Counts how often its content is drawn.
class CountingView : public View {
public:
    using View::View;
    void drawRect(cairo_t*, const Rect&) override { ++draws; }
    int draws = 0;
};

class CullingTest : public testing_support::PlatformTest {};

TEST_F(CullingTest, OnlyRowsInsideTheScrolledClipAreDrawn) {
    auto scroll = View::create<ScrollView>(Rect{0, 0, 200, 300});
    std::vector<std::shared_ptr<CountingView>> rows;
    for (int i = 0; i < 500; ++i) {
        // Row i covers y from 20 * i to 20 * i + 20, so the expected rows follow from the offset
        // by division.
        rows.push_back(View::create<CountingView>(Rect{0, i * 20.0, 200, 20}));
        scroll->addSubview(rows.back());
    }
    scroll->setContentSize({200, 500 * 20});
    // Returns the rows drawn since the last call and sets their counts back to zero, so each
    // render is judged by itself.
    auto drawnRows = [&] {
        std::vector<int> drawn;
        for (int i = 0; i < 500; ++i)
            if (rows[static_cast<size_t>(i)]->draws > 0)
                drawn.push_back(i);
        for (auto& row : rows)
            row->draws = 0;
        return drawn;
    };
    auto range = [](int first, int last) {
        std::vector<int> out;
        for (int i = first; i <= last; ++i)
            out.push_back(i);
        return out;
    };

    renderView(*scroll, {.scale = 1});
    // 300 / 20 = 15 rows fit. Row 15 starts at y 300, touches the edge only and is not drawn.
    EXPECT_EQ(drawnRows(), range(0, 14));

    scroll->setContentOffset({0, 5010});
    renderView(*scroll, {.scale = 1});
    // The visible span is y 5010 to 5310. Row 250 (5000 to 5020) and row 265 (5300 to 5320) are
    // each half visible, which makes 16 rows.
    EXPECT_EQ(drawnRows(), range(250, 265)) << "scrolled in, including the two cut rows at the edges";
}

TEST_F(CullingTest, CullsOnWhatIsDrawnNotOnTheFrame) {
    struct Case {
        const char* name;
        // Adds views to the 100 x 100 root and returns the one whose drawing is watched.
        std::function<std::shared_ptr<CountingView>(View& root)> build;
        bool drawn;
    };
    auto counting = [](View& parent, const Rect& frame) {
        auto view = View::create<CountingView>(frame);
        view->setBackgroundColor(Color::redColor());
        parent.addSubview(view);
        return view;
    };
    const Case cases[] = {
        {"wholly outside",
         [&](View& root) {
             return counting(root, {150, 0, 20, 20});
         },
         false},
        {"touching the edge only",
         [&](View& root) {
             return counting(root, {100, 0, 20, 20});
         },
         false},
        {"partly inside",
         [&](View& root) {
             return counting(root, {90, 90, 20, 20});
         },
         true},
        {"hidden",
         [&](View& root) {
             auto view = counting(root, {10, 10, 20, 20});
             view->setHidden(true);
             return view;
         },
         false},
        {"its shadow reaches in",
         [&](View& root) {
             // The frame starts at x 103, just outside the root, but the shadow offset of -6
             // brings its shape to x 97 even before the blur radius is added.
             auto view = counting(root, {103, 10, 20, 20});
             view->layer().setShadowOpacity(1);
             view->layer().setShadowOffset({-6, 0});
             view->layer().setShadowRadius(2);
             return view;
         },
         true},
        {"moved in by its transform",
         [&](View& root) {
             auto view = counting(root, {150, 10, 20, 20});
             // The translation puts the view at x 50 to 70, while its untransformed place stays
             // outside.
             view->setTransform(AffineTransform::makeTranslation(-100, 0));
             return view;
         },
         true},
        {"turned into view",
         [&](View& root) {
             // 200 x 20 centred at (50, 130): outside until turned upright.
             auto view = counting(root, {-50, 120, 200, 20});
             // The quarter turn about the centre swaps the extents, so the view covers x 40 to 60
             // and y 30 to 230 and its upper part enters the root.
             view->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
             return view;
         },
         true},
        {"child of an outside parent that does not clip",
         [&](View& root) {
             auto parent = View::create(Rect{150, 0, 50, 50});
             root.addSubview(parent);
             // In root coordinates the child lies at x 150 - 100 = 50, so an outside parent must
             // not end the walk into its subviews.
             return counting(*parent, {-100, 10, 20, 20});
         },
         true},
        {"child of an outside parent that clips",
         [&](View& root) {
             auto parent = View::create(Rect{150, 0, 50, 50});
             // The same child as above, but the parent's clip covers x 150 to 200 only, so nothing
             // of the child can show in the root.
             parent->setClipsToBounds(true);
             root.addSubview(parent);
             return counting(*parent, {-100, 10, 20, 20});
         },
         false},
        {"drawn inside while its model is outside",
         [&](View& root) {
             auto view = counting(root, {150, 0, 20, 20});
             auto move = Animation::basic("position");
             move->toValue = Point{50, 50};
             // Filling forwards without removal keeps the end position in effect after the
             // animation finishes. The view's own frame stays at x 150, so culling has to use the
             // animated position.
             move->fillMode = FillMode::Forwards;
             move->removedOnCompletion = false;
             view->layer().addAnimation(move, "move");
             return view;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = View::create(Rect{0, 0, 100, 100});
        auto watched = c.build(*root);
        // Lets the animation of the last case move its layer before the single render; the other
        // cases do not depend on time.
        advance(1);
        renderView(*root, {.scale = 1});
        EXPECT_EQ(watched->draws > 0, c.drawn);
    }
}

TEST_F(CullingTest, AFlattenedViewDoesNotStopTheRestOfTheDrawing) {
    auto root = View::create(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::whiteColor());
    auto flat = View::create(Rect{0, 0, 50, 50});
    flat->setBackgroundColor(Color::blackColor());
    // A zero scale cannot be inverted. Cairo puts a context that is given such a matrix into an
    // error state and ignores later drawing on it, so the renderer must keep this matrix from
    // spoiling the siblings that follow.
    flat->setTransform(AffineTransform::makeScale(0, 0));
    root->addSubview(flat);
    auto after = View::create<CountingView>(Rect{50, 50, 50, 50});
    after->setBackgroundColor(Color::redColor());
    root->addSubview(after);

    auto surface = renderView(*root, {.scale = 1});
    // Stops the test here on failure, because the pixel data below is only usable from a valid
    // image surface.
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(after->draws, 1);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    // Pixel (75, 75) lies in the middle of the second view: 75 rows down, then 75 pixels of 4
    // bytes each. The count alone would not do, since drawRect can be called even when nothing
    // reaches the image; opaque red rather than the root's white proves the drawing.
    uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + 75 * stride + 75 * 4);
    EXPECT_EQ(pixel, 0xFFFF0000u);
}

} // namespace
