/*
 * Exercises the colour, image, view and responder helpers through the sizes, pixels and calls they
 * produce. Where a helper has nothing to do, the image itself is expected back, so an equal copy
 * would fail. Tests that depend on pixel density set the screen scale before they make an image,
 * because the pixel counts follow from it. The routing test builds a small view tree and sends
 * objects up from its leaf.
 */
#include "Funtion/Kit/UIKitAdditions/UIColor+M80.h"
#include "Funtion/Kit/UIKitAdditions/UIImage+M80.h"
#include "Funtion/Kit/UIKitAdditions/UIResponder+M80.h"
#include "Funtion/Kit/UIKitAdditions/UIView+M80.h"

#include "platform/Files.h"
#include "support/PlatformTest.h"
#include "ui/Screen.h"
#include "ui/View.h"

namespace {

using namespace ui;

class M80UIKitTest : public testing_support::PlatformTest {};

TEST_F(M80UIKitTest, ColourImagesAreCached) {
    // The image measures one point, so at scale 3 it is 3 pixels wide.
    Screen::main().setScale(3);
    auto red = UIColorM80::m80ToImage(Color::redColor());
    ASSERT_TRUE(red);
    EXPECT_EQ(red->size(), (Size{1, 1}));
    EXPECT_EQ(red->pixelWidth(), 3);
    EXPECT_TRUE(red->isOpaque());
    // Asking again gives the same image, not an equal one. Alpha is part of the key:
    // half-transparent red must not be served the opaque image.
    EXPECT_EQ(UIColorM80::m80ToImage(Color::redColor()), red);
    EXPECT_NE(UIColorM80::m80ToImage(Color::redColor().withAlpha(0.5)), red);

    auto cache = M80ColorCache::sharedCache();
    EXPECT_FALSE(cache->imageForColor(std::nullopt));
    // Storing without an image or without a colour is ignored, so blue is still absent until both
    // are given.
    cache->storeImage(nullptr, Color::blueColor());
    cache->storeImage(red, std::nullopt);
    EXPECT_FALSE(cache->imageForColor(Color::blueColor()));
    cache->storeImage(red, Color::blueColor());
    EXPECT_EQ(cache->imageForColor(Color::blueColor()), red);
}

TEST_F(M80UIKitTest, InternalAndExternalScaling) {
    // Inside shrinks until both sides fit the box; outside shrinks only until the image still
    // covers it, and leaves the image alone if one side is already smaller. For 301 × 101 in 100 ×
    // 50, inside uses 100/301 and gets a height of 33.5, floored to 33, while outside uses 50/101
    // and gets a width of 149.
    struct Case {
        Size image;
        Size box;
        std::optional<Size> inside;  // nothing: the image itself
        std::optional<Size> outside; // nothing: the image itself
    };
    const Case cases[] = {
        {{40, 20}, {100, 100}, std::nullopt, std::nullopt},   // smaller both ways
        {{40, 200}, {100, 100}, Size{20, 100}, std::nullopt}, // narrower but taller: down to the box's height
        {{400, 200}, {100, 100}, Size{100, 50}, Size{200, 100}},
        {{200, 400}, {100, 100}, Size{50, 100}, Size{100, 200}},
        {{301, 101}, {100, 50}, Size{100, 33}, Size{149, 50}}, // sides floored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.image));
        auto image = Image::withColor(Color::redColor(), c.image);
        auto inside = UIImageM80::m80InternalScaled(image, c.box);
        auto outside = UIImageM80::m80ExternalScaled(image, c.box);
        if (c.inside)
            EXPECT_EQ(inside->size(), *c.inside);
        else
            EXPECT_EQ(inside, image);
        if (c.outside)
            EXPECT_EQ(outside->size(), *c.outside);
        else
            EXPECT_EQ(outside, image);
    }
    auto image = Image::withColor(Color::redColor(), {40, 20});
    // A box with an empty side gives no image, unlike a box that is merely large, which gives the
    // original.
    EXPECT_FALSE(UIImageM80::m80InternalScaled(image, {0, 10}));
}

TEST_F(M80UIKitTest, ScaledWithPixels) {
    auto image = Image::withColor(Color::redColor(), {100, 100});
    // The limit is a total number of pixels, and each side is divided by r, the root of the actual
    // count over the limit. For 2500 that is √(10000/2500) = 2, so 100 becomes 50. A limit of 0
    // returns the image before it can be used as a divisor.
    EXPECT_EQ(UIImageM80::m80ScaledWithPixels(image, 0), image);
    EXPECT_EQ(UIImageM80::m80ScaledWithPixels(image, 20000), image); // already smaller
    EXPECT_EQ(UIImageM80::m80ScaledWithPixels(image, 9900), image);  // r ≈ 1.005
    EXPECT_EQ(UIImageM80::m80ScaledWithPixels(image, 2500)->size(), (Size{50, 50}));
}

TEST_F(M80UIKitTest, SaveAsJpeg) {
    auto image = Image::withColor(Color::redColor(), {8, 8});
    auto path = sandboxRoot() / "out" / "photo.jpg";
    EXPECT_TRUE(UIImageM80::m80SaveAsJPEG(image, path, 0.8));
    auto data = platform::readFile(path);
    ASSERT_TRUE(data);
    auto back = Image::decode(*data);
    ASSERT_TRUE(back);
    // JPEG is lossy, so even a plain red picture may come back slightly off.
    EXPECT_NEAR(back->pixelAt(4, 4)->r, 255, 3);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    EXPECT_FALSE(UIImageM80::m80SaveAsJPEG(image, "", 0.8));
    EXPECT_FALSE(UIImageM80::m80SaveAsJPEG(nullptr, path, 0.8));

    auto turned = Image::fromPixels(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}})->withScale(1, ImageOrientation::Left);
    auto fixed = UIImageM80::m80FixOrientation(turned);
    EXPECT_EQ(fixed->size(), (Size{1, 2}));
    EXPECT_EQ(fixed->pixelAt(0, 0), (Rgba8{0, 0, 255, 255})); // turned counter-clockwise: the right pixel on top
}

TEST_F(M80UIKitTest, SnapshotOfAScrolledViewStartsAtItsBoundsOrigin) {
    Screen::main().setScale(2);
    auto view = View::create(ui::Rect(0, 0, 10, 10));
    auto red = View::create(ui::Rect(0, 0, 5, 10));
    red->setBackgroundColor(ui::Color::redColor());
    auto blue = View::create(ui::Rect(5, 0, 10, 10));
    blue->setBackgroundColor(ui::Color::blueColor());
    view->addSubview(red);
    view->addSubview(blue);
    // Moving the bounds origin leaves the view's size alone and shifts what it shows: x from 5 to
    // 15, which is exactly the blue subview.
    auto bounds = view->bounds();
    bounds.origin.x = 5; // scrolled: only the blue half shows
    view->setBounds(bounds);

    auto image = imageFromView(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->pixelHeight(), 20);
    // Ten points are 20 pixels at scale 2. A snapshot that ignored the origin would show red at x
    // = 1.
    for (int x : {1, 10, 18}) {
        auto pixel = image->pixelAt(x, 10);
        ASSERT_TRUE(pixel);
        EXPECT_EQ(pixel->b, 255) << x;
        EXPECT_EQ(pixel->r, 0) << x;
    }
}

TEST_F(M80UIKitTest, RouterWalksTheResponderChain) {
    // Takes the object and stops the walk unless passOn is set. Calling the base version is what
    // hands the object to the next responder, and self tells it where in the chain to go on.
    struct Catcher : View, M80RouterResponder {
        std::vector<std::string> caught;
        bool passOn = false;
        void m80Router(Responder& self, const std::any& object) override {
            caught.push_back(std::any_cast<std::string>(object));
            if (passOn)
                M80RouterResponder::m80Router(self, object);
        }
    };
    auto top = std::make_shared<Catcher>();
    auto middle = std::make_shared<Catcher>();
    auto plain = View::create();
    auto leaf = View::create();
    top->addSubview(middle);
    middle->addSubview(plain);
    plain->addSubview(leaf);

    // The leaf and the plain view have no router of their own, so the object passes over both and
    // middle is the first to catch it.
    UIResponderM80::m80Router(*leaf, std::string("tap"));
    EXPECT_EQ(middle->caught, (std::vector<std::string>{"tap"}));
    EXPECT_TRUE(top->caught.empty());
    middle->passOn = true;
    UIResponderM80::m80Router(*leaf, std::string("again"));
    EXPECT_EQ(top->caught, (std::vector<std::string>{"again"}));
    top->passOn = true;
    UIResponderM80::m80Router(*leaf, std::string("dropped at the end")); // no crash past the top
    EXPECT_EQ(top->caught.size(), 2u);
}

} // namespace
