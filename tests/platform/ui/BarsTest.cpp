/*
 * Checks the navigation bar and the tab bar through their public calls. Most cases change an item
 * the bar already shows, run a layout, then compare frames, superviews, text and colours; one
 * renders the bar and reads pixels back. Buttons, titles and badges belong to the items, and the
 * bar is expected to follow each change. Frames are settled by a layout pass, so they are read
 * after layoutIfNeeded, while several removals and text changes are expected at once, without one.
 */
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include "support/PlatformTest.h"

#include <cairo.h>

namespace {

using namespace ui;

class BarsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // At scale 2 one pixel is half a point, which is where the expected 0.5 height of the
        // shadow line comes from.
        Screen::main().setScale(2);
        // The height of 64 is a 44-point row under 20 points of status bar. A view 30 high is
        // therefore centred at y 20 + (44 - 30) / 2 = 27.
        bar = View::create<NavigationBar>(Rect{0, 0, 375, 64});
        item = std::make_shared<NavigationItem>();
        // The item goes onto the bar while still empty, so what the tests set on it later has to
        // reach a bar that is already showing it.
        bar->pushNavigationItem(item);
    }

    // The default height of 30 is what the y of 27 expected by the layout cases rests on.
    static std::shared_ptr<View> box(double width, double height = 30) {
        return View::create<View>(Rect{0, 0, width, height});
    }

    std::shared_ptr<NavigationBar> bar;
    std::shared_ptr<NavigationItem> item;
};

// An entry of a layout case: a view of the width, or a fixed space of the width.
struct Entry {
    // When true, the entry makes no view: it only shifts what follows it, and its width may be
    // negative.
    bool space;
    double width;
};

// The lists on the right start at the right edge and run inward. Spaces have no entry in the
// expected positions, so leftX and rightX can be shorter than left and right.
struct LayoutCase {
    const char* name;
    std::vector<Entry> left;
    std::vector<Entry> right;
    std::vector<double> leftX;  // origin x of each left view, in order
    std::vector<double> rightX; // origin x of each right view, in order
};

TEST_F(BarsTest, ItemsRunInwardFromBothEdgesAndFixedSpacesShiftTheNextItem) {
    // Views start 16 from the edge with 8 between neighbours, and a space adds its width without a
    // second gap of 8. On the left, 16 + 30 + 8 = 54, and with a space of 10 it is 64. On the
    // right, 375 - 16 - 40 = 319, then 319 - 8 - 30 = 281; a space of -6 moves the first view
    // outward to 325 and the next to 325 - 8 - 30 = 287.
    const std::vector<LayoutCase> cases = {
        {"one left", {{false, 30}}, {}, {16}, {}},
        {"negative space before left", {{true, -16}, {false, 30}}, {}, {0}, {}},
        {"old negative space before left", {{true, -5}, {false, 30}}, {}, {11}, {}},
        {"two left", {{false, 30}, {false, 20}}, {}, {16, 54}, {}},
        {"space between left", {{false, 30}, {true, 10}, {false, 20}}, {}, {16, 64}, {}},
        {"one right", {}, {{false, 40}}, {}, {319}},
        {"negative space before right", {}, {{true, -6}, {false, 40}}, {}, {325}},
        {"two right", {}, {{false, 40}, {false, 30}}, {}, {319, 281}},
        {"both sides", {{true, -16}, {false, 44}}, {{true, -6}, {false, 40}, {false, 30}}, {0}, {325, 287}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new items and views on the same bar, so anything left over from the case
        // before would show up in the size checks below.
        auto build = [](const std::vector<Entry>& entries) {
            std::vector<BarButtonItemRef> items;
            for (auto& e : entries)
                items.push_back(e.space ? BarButtonItem::fixedSpace(e.width)
                                        : BarButtonItem::withCustomView(box(e.width)));
            return items;
        };
        item->setLeftBarButtonItems(build(c.left));
        item->setRightBarButtonItems(build(c.right));
        bar->layoutIfNeeded();

        auto left = bar->leftItemViews();
        auto right = bar->rightItemViews();
        // These must stop the test: the loops below index the expected positions by view, and a
        // surplus view would read past their end.
        ASSERT_EQ(left.size(), c.leftX.size());
        ASSERT_EQ(right.size(), c.rightX.size());
        for (size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i]->frame().origin.x, c.leftX[i]) << "left " << i;
            EXPECT_EQ(left[i]->frame().origin.y, 27) << "centred in the 44-point row under the status bar";
            EXPECT_EQ(left[i]->superview().get(), bar.get());
        }
        // Index 0 is the view nearest the right edge, matching the order in which the items were
        // given.
        for (size_t i = 0; i < right.size(); ++i)
            EXPECT_EQ(right[i]->frame().origin.x, c.rightX[i]) << "right " << i;
    }
}

TEST_F(BarsTest, ReplacedItemsLeaveTheBarAndChangesLayOutAgain) {
    auto first = box(30);
    item->setLeftBarButtonItem(BarButtonItem::withCustomView(first));
    bar->layoutIfNeeded();
    ASSERT_EQ(first->superview().get(), bar.get());

    auto second = box(50);
    item->setLeftBarButtonItem(BarButtonItem::withCustomView(second));
    // There is no layout between setting the new item and these checks, so the swap of views has
    // to happen in the setter itself.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview().get(), bar.get());
    EXPECT_EQ(item->leftBarButtonItems().size(), 1u);

    // A width change on an item shown by the bar moves what follows it.
    auto space = BarButtonItem::fixedSpace(0);
    // The same view is wrapped in a new item while it is still in the bar, so taking out the old
    // item must not leave the view without a superview.
    item->setLeftBarButtonItems({space, BarButtonItem::withCustomView(second)});
    bar->layoutIfNeeded();
    EXPECT_EQ(second->frame().origin.x, 16);
    // The setter only marks the bar as needing layout. The view moves in the next pass, from 16 to
    // 16 - 16 = 0.
    space->setWidth(-16);
    EXPECT_TRUE(bar->needsLayout());
    bar->layoutIfNeeded();
    EXPECT_EQ(second->frame().origin.x, 0);

    // A null item empties the list instead of leaving one null entry in it.
    item->setLeftBarButtonItem(nullptr);
    EXPECT_TRUE(item->leftBarButtonItems().empty());
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(BarsTest, TitleViewIsCentredAndPushedClearOfWideItems) {
    auto titleView = box(100, 30);
    item->setTitleView(titleView);
    bar->layoutIfNeeded();
    EXPECT_EQ(titleView->superview().get(), bar.get());
    // (375 - 100) / 2 is 137.5, and the expected origin is the whole point 138, even though scale
    // 2 could show the half point.
    EXPECT_EQ(titleView->frame(), (Rect{138, 27, 100, 30}));
    EXPECT_EQ(bar->titleDisplayView(), titleView);

    item->setLeftBarButtonItem(BarButtonItem::withCustomView(box(200)));
    bar->layoutIfNeeded();
    // Centred, the title view would start at 138 and overlap the left view, which ends at 216. It
    // gives up its centring and keeps its distance of 8.
    EXPECT_EQ(titleView->frame().origin.x, 224) << "16 + 200 + 8";

    item->setTitleView(nullptr);
    EXPECT_EQ(titleView->superview(), nullptr);
}

TEST_F(BarsTest, TitleIsCentredAndShortenedBetweenItems) {
    item->setTitle("Hi");
    bar->layoutIfNeeded();
    // The label is fetched once and checked again after the title changes, so the bar has to keep
    // using the same label.
    auto label = bar->titleLabel();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "Hi");
    // The centre of the bar is 375 / 2 = 187.5; the tolerance leaves room for rounding the origin
    // and the text width.
    EXPECT_NEAR(label->frame().midX(), 187.5, 1);
    EXPECT_EQ(label->font(), Font::boldSystemFontOfSize(17));

    item->setTitle("A title far too long to fit between the two buttons of this bar at all");
    item->setLeftBarButtonItem(BarButtonItem::withCustomView(box(100)));
    item->setRightBarButtonItem(BarButtonItem::withCustomView(box(100)));
    bar->layoutIfNeeded();
    EXPECT_EQ(label->frame().origin.x, 124) << "16 + 100 + 8";
    // With 124 on the left this leaves the label 251 - 124 = 127 points, too few for the long
    // title, so its tail is cut.
    EXPECT_EQ(label->frame().maxX(), 251) << "375 - 16 - 100 - 8";
    EXPECT_EQ(label->lineBreakMode(), LineBreakMode::TruncateTail);
}

TEST_F(BarsTest, TitleFontAndColourAreMergedSeparately) {
    TextAttributes font;
    font.font = Font::systemFontOfSize(20);
    TextAttributes color;
    color.color = Color::fromHex(0x333333);

    // Each set carries one attribute only. Merging the font second must not reset the colour
    // merged first, which a plain replacement would do.
    bar->mergeTitleTextAttributes(color);
    bar->mergeTitleTextAttributes(font);
    EXPECT_EQ(bar->titleFont(), Font::systemFontOfSize(20));
    EXPECT_EQ(bar->titleColor(), Color::fromHex(0x333333));
    EXPECT_EQ(bar->titleLabel()->font(), Font::systemFontOfSize(20));
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::fromHex(0x333333));

    // Replacing the whole set goes back to the defaults for what it leaves out.
    bar->setTitleTextAttributes(color);
    EXPECT_EQ(bar->titleFont(), Font::boldSystemFontOfSize(17));
    EXPECT_EQ(bar->titleColor(), Color::fromHex(0x333333));
}

TEST_F(BarsTest, ShadowLineIsTheHairlineByDefaultAndCanBeRemovedOrReplaced) {
    // Finds the line by position: the first image view among the subviews whose top is at 64, the
    // bottom edge of the bar. It lays out first, because the frame is what identifies the line,
    // and gives null when there is none.
    auto shadowOf = [&]() -> std::shared_ptr<ImageView> {
        bar->layoutIfNeeded();
        for (auto& v : bar->subviews())
            if (auto image = std::dynamic_pointer_cast<ImageView>(v); image && v->frame().origin.y == 64)
                return image;
        return nullptr;
    };
    auto line = shadowOf();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->frame(), (Rect{0, 64, 375, 0.5})) << "one pixel at scale 2, under the bar";

    bar->setHidesShadow(true);
    EXPECT_FALSE(bar->showsShadowLine());
    // Hiding must keep the line among the subviews at y 64, since shadowOf has to find it again
    // here.
    EXPECT_TRUE(shadowOf()->isHidden());

    auto grey = Image::withColor(Color::fromHex(0xE0E0E0), {1, 0.5}, 2);
    // Giving a shadow image also undoes the earlier setHidesShadow(true), so the line is visible
    // again without a further call.
    bar->setShadowImage(grey);
    EXPECT_FALSE(bar->hidesShadow());
    line = shadowOf();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->image(), grey);
}

// Reads one pixel of a cairo image surface that holds 32-bit ARGB. The coordinates are pixels and
// are not checked against the size. The flush comes first so that pending drawing has reached the
// memory read here.
Rgba8 pixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The stride is the length of a row in bytes and can exceed width * 4, so rows are stepped by
    // it and only columns by 4. Cairo keeps the pixel as one native-endian word with alpha on top,
    // so 0xFF00FF00 comes out as {0, 255, 0, 255} on either byte order.
    uint32_t argb = *reinterpret_cast<uint32_t*>(data + y * stride + x * 4);
    return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
            static_cast<uint8_t>(argb >> 24)};
}

TEST_F(BarsTest, BackgroundImageWinsOverTheBarTint) {
    bar->setBarTintColor(Color::greenColor());
    // Scale 1 replaces the screen's scale of 2, so pixel (5, 5) is also point (5, 5).
    auto surface = renderView(*bar, {.scale = 1});
    EXPECT_EQ(pixelAt(surface.get(), 5, 5), (Rgba8{0, 255, 0, 255}));

    bar->setBackgroundImage(Image::withColor(Color::redColor(), {1, 64}));
    EXPECT_TRUE(bar->backgroundImage());
    // The image was set without naming metrics, and asking for the compact ones must not fall back
    // to it.
    EXPECT_FALSE(bar->backgroundImage(BarMetrics::Compact));
    // A surface is a picture of the bar at one moment, so it is rendered again after the image is
    // set.
    surface = renderView(*bar, {.scale = 1});
    EXPECT_EQ(pixelAt(surface.get(), 5, 5), (Rgba8{255, 0, 0, 255}));
}

TEST_F(BarsTest, StackShowsTheTopItemAndABackButtonThatPops) {
    item->setTitle("List");
    auto detail = std::make_shared<NavigationItem>("Detail");
    bar->pushNavigationItem(detail);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->topItem(), detail);
    // The item pushed in SetUp is now one below the top. It supplies the title of the back button.
    EXPECT_EQ(bar->backItem(), item);
    EXPECT_EQ(bar->titleLabel()->text(), "Detail");
    auto back = std::dynamic_pointer_cast<Button>(bar->backButtonView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "List");

    // Stands in for a tap. The button pops the item by itself, and the local pointer keeps it
    // alive while its action takes it out of the bar.
    back->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(bar->topItem(), item);
    EXPECT_EQ(bar->backButtonView(), nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), "List");

    // Changes to an item that left the bar no longer reach it.
    detail->setTitle("Gone");
    EXPECT_EQ(bar->titleLabel()->text(), "List");
}

TEST_F(BarsTest, TitleItemsRunTheirActionOnlyWhileEnabledAndCarryValues) {
    int taps = 0;
    // The action counts through a reference to the local taps, so it may only run while this test
    // does.
    auto done = BarButtonItem::withTitle("Save", BarButtonItemStyle::Done, [&] { ++taps; });
    item->setRightBarButtonItem(done);
    bar->layoutIfNeeded();
    auto button = std::dynamic_pointer_cast<Button>(done->barView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview().get(), bar.get());
    EXPECT_EQ(button->currentTitle(), "Save");
    EXPECT_TRUE(button->titleLabel()->font().isBold());

    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    done->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    // Disabling the item disables its button and also blocks a direct performAction. The count
    // stays at the 1 from the button event above.
    done->performAction();
    EXPECT_EQ(taps, 1);

    auto custom = std::make_shared<Button>();
    auto wrapped = BarButtonItem::withCustomView(custom);
    wrapped->setAssociatedValue("qb_button", custom);
    ASSERT_TRUE(wrapped->associatedValue<std::shared_ptr<Button>>("qb_button"));
    EXPECT_EQ(*wrapped->associatedValue<std::shared_ptr<Button>>("qb_button"), custom);
    // The value is looked up by key and type together: asking for an int under a key that holds a
    // button pointer gives null, not a converted value.
    EXPECT_EQ(wrapped->associatedValue<int>("qb_button"), nullptr);
    // A space takes part in the layout by its item alone and has no view.
    EXPECT_EQ(BarButtonItem::flexibleSpace()->barView(), nullptr);
}

// --- tab bar ---

struct TabRecorder : TabBarDelegate {
    // Titles in the order the delegate was told of them. The title is dereferenced unchecked, so a
    // recorded item must have one.
    std::vector<std::string> selected;
    void tabBarDidSelectItem(TabBar&, TabBarItem& item) override { selected.push_back(*item.title()); }
};

class BarsTabTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 300, 480});
        window->makeKeyAndVisible();
        // The bar fills the bottom of the window from y 431 to 480, so taps given in window
        // coordinates need a y in that range.
        tabBar = View::create<TabBar>(Rect{0, 431, 300, 49});
        window->addSubview(tabBar);
        for (const char* title : {"Home", "Messages", "Me"})
            items.push_back(std::make_shared<TabBarItem>(title, Image::withColor(Color::grayColor(), {25, 25})));
        tabBar->setItems(items);
        tabBar->setSelectedItem(items[0]);
        // Set after the first selection, so the recorder starts empty and holds only what a test
        // causes.
        tabBar->setDelegate(recorder);
        window->layoutIfNeeded();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TabBar> tabBar;
    std::vector<TabBarItemRef> items;
    std::shared_ptr<TabRecorder> recorder = std::make_shared<TabRecorder>();
};

// Three items share 300 points, 100 each. Taps at x 250 and 150 fall in the third and second slot,
// and the recorder has to list them in that order.
TEST_F(BarsTabTest, ItemsShareTheWidthAndATapSelectsTheSlotUnderIt) {
    EXPECT_EQ(tabBar->itemFrame(0), (Rect{0, 0, 100, 49}));
    EXPECT_EQ(tabBar->itemFrame(2), (Rect{200, 0, 100, 49}));
    // Index 3 is one past the last item and gives an empty rectangle instead of an error.
    EXPECT_EQ(tabBar->itemFrame(3), Rect{});

    window->tap({250, 460});
    EXPECT_EQ(tabBar->selectedItem(), items[2]);
    window->tap({150, 440});
    EXPECT_EQ(tabBar->selectedItem(), items[1]);
    EXPECT_EQ(recorder->selected, (std::vector<std::string>{"Me", "Messages"}));

    items[0]->setEnabled(false);
    window->tap({50, 460});
    EXPECT_EQ(tabBar->selectedItem(), items[1]) << "a disabled item does not select";
    EXPECT_EQ(recorder->selected.size(), 2u);
}

TEST_F(BarsTabTest, BadgesFollowTheItemsBadgeValue) {
    EXPECT_EQ(tabBar->badgeView(1), nullptr);

    items[1]->setBadgeValue("3");
    window->layoutIfNeeded();
    auto badge = std::dynamic_pointer_cast<Label>(tabBar->badgeView(1));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), "3");
    EXPECT_EQ(badge->textColor(), Color::whiteColor());
    EXPECT_EQ(badge->backgroundColor(), Color::systemRedColor());
    EXPECT_EQ(badge->frame().size.height, 18);
    // Half the height of 18, which makes the ends of the badge round.
    EXPECT_EQ(badge->layer().cornerRadius(), 9);
    EXPECT_EQ(badge->superview(), tabBar->itemView(1));

    items[1]->setBadgeValue("128");
    window->layoutIfNeeded();
    // This pointer dates from the value "3", so the badge must be updated in place and not
    // replaced by a new view.
    EXPECT_GT(badge->frame().size.width, 18) << "widens with the text";

    // An empty text keeps a badge, without text; none removes it.
    items[1]->setBadgeValue("");
    window->layoutIfNeeded();
    ASSERT_TRUE(tabBar->badgeView(1));
    EXPECT_EQ(items[1]->badgeValue(), std::optional<std::string>(""));
    // Without text the badge shrinks to a 10-point dot. The empty string and no value are
    // different states, which is why badgeValue is optional.
    EXPECT_EQ(tabBar->badgeView(1)->frame().size, (Size{10, 10}));
    items[1]->setBadgeValue(std::nullopt);
    // Unlike the changes of text above, the removal is checked without a layout in between.
    EXPECT_EQ(tabBar->badgeView(1), nullptr);
}

TEST_F(BarsTabTest, SelectionShowsSelectedImageAndTints) {
    auto selectedImage = Image::withColor(Color::blueColor(), {25, 25});
    items[1]->setSelectedImage(selectedImage);
    tabBar->setTintColor(Color::orangeColor());
    tabBar->setUnselectedItemTintColor(Color::darkGrayColor());
    tabBar->setSelectedItem(items[1]);
    // Takes the first image view directly inside the slot and gives a null image when there is
    // none.
    auto slotImage = [&](size_t i) {
        for (auto& v : tabBar->itemView(i)->subviews())
            if (auto image = std::dynamic_pointer_cast<ImageView>(v))
                return image->image();
        return ImageRef{};
    };
    // Labels without text are skipped, so the result is the first label that shows something, or
    // null. The checks below dereference it, so the slot must have a title.
    auto slotTitle = [&](size_t i) {
        for (auto& v : tabBar->itemView(i)->subviews())
            if (auto label = std::dynamic_pointer_cast<Label>(v); label && !label->text().empty())
                return label;
        return std::shared_ptr<Label>{};
    };
    EXPECT_EQ(slotImage(1), selectedImage);
    EXPECT_EQ(slotTitle(1)->textColor(), Color::orangeColor());
    EXPECT_EQ(slotTitle(0)->textColor(), Color::darkGrayColor());

    // A selection of something not on the bar is ignored.
    tabBar->setSelectedItem(std::make_shared<TabBarItem>());
    // The previous selection stays; it is not cleared by the ignored call.
    EXPECT_EQ(tabBar->selectedItem(), items[1]);
}

} // namespace
