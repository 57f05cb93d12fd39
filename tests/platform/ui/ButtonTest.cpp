/*
 * Checks how a button picks the values for its current state, how it places its image and title,
 * and what it draws. Values are set per state, and the flags enabled, selected and highlighted
 * decide which one is current. The image view and title label have to follow that choice. Frames
 * are read after a layout pass, and the drawing is checked on pixels of a rendered surface.
 */
#include "ui/Button.h"
#include "ui/render/Renderer.h"

#include "support/PlatformTest.h"

#include <cairo.h>

namespace {

using namespace ui;

class ButtonTest : public testing_support::PlatformTest {};

// One combination of the flags that together make up the state of a button.
struct Flags {
    bool enabled, selected, highlighted;
};

// Sets all three flags each time, so nothing of the previous combination survives into the next.
void apply(Button& button, Flags f) {
    button.setEnabled(f.enabled);
    button.setSelected(f.selected);
    button.setHighlighted(f.highlighted);
}

TEST_F(ButtonTest, StateResolutionFallsBackToNormal) {
    auto button = std::make_shared<Button>();
    auto normal = Image::withColor(Color::redColor());
    auto pressed = Image::withColor(Color::greenColor());
    auto chosen = Image::withColor(Color::blueColor());
    button->setTitle("N", ControlStateNormal);
    button->setTitle("H", ControlStateHighlighted);
    button->setTitle("S", ControlStateSelected);
    button->setTitleColor(Color::blackColor(), ControlStateNormal);
    button->setTitleColor(Color::grayColor(), ControlStateDisabled);
    button->setTitleColor(Color::redColor(), ControlStateSelected | ControlStateHighlighted);
    button->setImage(normal, ControlStateNormal);
    button->setImage(pressed, ControlStateHighlighted);
    button->setBackgroundImage(chosen, ControlStateSelected);

    struct Case {
        Flags flags;
        const char* title;
        Color color;
        ImageRef image;
        ImageRef background;
    };
    // A combined state is looked up as a whole, not as the sum of its parts. Disabled and selected
    // together give black and no background, although grey was set for disabled alone and an image
    // for selected alone.
    const Case cases[] = {
        {{true, false, false}, "N", Color::blackColor(), normal, nullptr},
        {{true, false, true}, "H", Color::blackColor(), pressed, nullptr},
        {{true, true, false}, "S", Color::blackColor(), normal, chosen},
        // Selected and highlighted has values of its own only where given; the rest is normal's.
        {{true, true, true}, "N", Color::redColor(), normal, nullptr},
        {{false, false, false}, "N", Color::grayColor(), normal, nullptr},
        {{false, true, false}, "N", Color::blackColor(), normal, nullptr},
    };
    for (const auto& c : cases) {
        // Prints the flags as three digits, such as 101 for enabled and highlighted.
        SCOPED_TRACE(testing::Message() << c.flags.enabled << c.flags.selected << c.flags.highlighted);
        apply(*button, c.flags);
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->currentTitleColor(), c.color);
        EXPECT_EQ(button->currentImage(), c.image);
        EXPECT_EQ(button->currentBackgroundImage(), c.background);
        // The subviews show the current values.
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->titleLabel()->textColor(), c.color);
        EXPECT_EQ(button->imageView()->image(), c.image);
    }

    // Clearing a state's value shows normal's again.
    apply(*button, {true, false, true});
    // Passing nullopt removes the entry. Asking for the highlighted title by state then falls back
    // in the same way as the current title.
    button->setTitle(std::nullopt, ControlStateHighlighted);
    EXPECT_EQ(button->currentTitle(), "N");
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), "N");
}

TEST_F(ButtonTest, DefaultTitleColoursByType) {
    auto custom = Button::buttonWithType(ButtonType::Custom);
    EXPECT_EQ(custom->buttonType(), ButtonType::Custom);
    EXPECT_EQ(custom->currentTitleColor(), Color::whiteColor());
    // Without a title the value is empty, not an empty string, and both subviews stay hidden while
    // they have nothing to show.
    EXPECT_FALSE(custom->currentTitle());
    EXPECT_TRUE(custom->titleLabel()->isHidden());
    EXPECT_TRUE(custom->imageView()->isHidden());

    auto system = Button::buttonWithType(ButtonType::System);
    EXPECT_EQ(system->currentTitleColor(), Color::systemBlueColor());
    system->setHighlighted(true);
    EXPECT_DOUBLE_EQ(system->currentTitleColor().alpha, 0.2);
    system->setHighlighted(false);
    // No title colour was set on this button, so its title follows the tint.
    system->setTintColor(Color::redColor());
    EXPECT_EQ(system->currentTitleColor(), Color::redColor());
    system->setEnabled(false);
    EXPECT_NE(system->currentTitleColor(), Color::redColor());
}

TEST_F(ButtonTest, SizeToFitAndLayoutWithInsets) {
    auto button = std::make_shared<Button>(Rect{10, 20, 0, 0});
    auto icon = Image::withColor(Color::redColor(), {20, 10}, 2);
    button->setImage(icon, ControlStateNormal);
    button->setTitle("Go", ControlStateNormal);
    // The text size depends on the font, so it is measured here and the expected frames are built
    // from it.
    Size title = button->titleLabel()->sizeThatFits({});
    ASSERT_GT(title.width, 0);
    button->setContentEdgeInsets({5, 8, 5, 8});
    button->setTitleEdgeInsets({0, 6, 0, 0}); // moves the title, not counted in the size
    button->sizeToFit();
    // The width is the icon's 20, the title and 8 + 8 of content inset; the height is the taller
    // part and 5 + 5. The origin stays at (10, 20).
    EXPECT_EQ(button->frame(), (Rect{10, 20, 20 + title.width + 16, std::max(10.0, title.height) + 10}));

    button->layoutIfNeeded();
    Rect image = button->imageView()->frame();
    Rect label = button->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(image.minX(), 8);
    EXPECT_DOUBLE_EQ(image.width(), 20);
    // The left title inset of 6 shifts a centred title by 6 / 2 = 3, so it starts at 31.
    EXPECT_DOUBLE_EQ(label.minX(), 8 + 20 + 3); // centred: half the inset
    EXPECT_DOUBLE_EQ(image.midY(), button->bounds().midY());

    // Left alignment: the parts start at the content inset, the title moved by its whole inset.
    button->setFrame({0, 0, 200, 40});
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->imageView()->frame().minX(), 8);
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), 8 + 20 + 6);
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
    button->layoutIfNeeded();
    // The right content inset is 8 and the title has no right inset, so the title ends at 192.
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().maxX(), 200 - 8);
}

// An image larger than the button is drawn inside it, scaled down with its proportions kept; one that fits keeps
// its size.
TEST_F(ButtonTest, AnImageLargerThanTheButtonIsScaledDownInsideIt) {
    struct Case {
        Size image;
        Rect expected;
    };
    // The longer side decides the scale. 300x150 is scaled by 60 / 300 = 0.2 to 60x30 and centred
    // at y (60 - 30) / 2 = 15; 40x240 is scaled by 0.25 to 10x60 at x 25. The scale never goes
    // above 1, so 20x20 is not enlarged.
    const Case cases[] = {
        {{600, 600}, {0, 0, 60, 60}}, // a picked photo in a 60-point button
        {{300, 150}, {0, 15, 60, 30}},
        {{40, 240}, {25, 0, 10, 60}},
        {{20, 20}, {20, 20, 20, 20}}, // fits: as it is, centred
    };
    for (const auto& c : cases) {
        auto button = std::make_shared<Button>(Rect{0, 0, 60, 60});
        button->setImage(Image::withColor(Color::redColor(), c.image), ControlStateNormal);
        button->layoutIfNeeded();
        EXPECT_EQ(button->imageView()->frame(), c.expected) << c.image.width << "x" << c.image.height;
    }
}

TEST_F(ButtonTest, DrawsBackgroundImageAndTitle) {
    auto button = std::make_shared<Button>(Rect{0, 0, 60, 30});
    button->setBackgroundImage(Image::withColor(Color::redColor()), ControlStateNormal);
    button->setBackgroundImage(Image::withColor(Color::blueColor()), ControlStateHighlighted);
    button->setTitle("OK", ControlStateNormal);
    button->setTitleColor(Color::whiteColor(), ControlStateNormal);
    button->layoutIfNeeded();
    // The result of pixelAt is dereferenced unchecked, so the coordinates must lie within the
    // surface.
    auto pixel = [](cairo_surface_t* s, int x, int y) { return *Image::withSurface(s)->pixelAt(x, y); };
    RenderOptions options;
    // One pixel per point, so the loops over 60 by 30 cover the whole button.
    options.scale = 1;
    auto surface = renderView(*button, options);
    // A corner pixel, clear of the centred title, so it shows the background alone.
    EXPECT_EQ(pixel(surface.get(), 1, 1), (Rgba8{255, 0, 0, 255}));
    // Some title pixels are white on the red.
    bool white = false;
    for (int y = 0; y < 30 && !white; ++y)
        for (int x = 0; x < 60 && !white; ++x)
            white = pixel(surface.get(), x, y).g > 200;
    EXPECT_TRUE(white);

    button->setHighlighted(true);
    // Rendered again into a second surface, because the first still shows the normal state.
    auto pressed = renderView(*button, options);
    EXPECT_EQ(pixel(pressed.get(), 1, 1), (Rgba8{0, 0, 255, 255}));
}

} // namespace
