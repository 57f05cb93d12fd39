/*
 * Checks how the skin turns keys into colours and images, and how fonts are chosen for phones and
 * pads. Colours are looked up in the skin's current plist, with black and a logged warning as the
 * answer to a failed lookup; images come from files in the bundle. The font tests switch the
 * screen's idiom first and then ask for fonts, either directly or by loading a layout whose fonts
 * are replaced on the way. The skin is one shared object, so a plist or class chosen for it
 * affects later callers.
 */
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/MVStyle.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "support/LogCapture.h"
#include "support/PlatformTest.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/PageControl.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ui;

using testing_support::LogCapture;

class QBSkinTest : public testing_support::PlatformTest {};

// The text is a hex colour, optionally followed by a comma and an alpha counted out of 64: 64 is
// opaque, 32 gives 0.5 and 0 is clear. A third part, a missing key or a value that is not text
// gives black with a warning.
TEST_F(QBSkinTest, ColourForKeyReadsEachFormAndFailsToBlackWithAWarning) {
    auto skin = QBSkin::sharedManager();
    // Replaces the plist of the shared skin, so the lookups below see these keys and not the
    // bundle's.
    skin->setCurrentPlist(nlohmann::json{
        {"plain", "FF6600"},
        {"hash", "#ff6600"},
        {"prefixed", "0xFF6600"},
        {"alpha_full", "FF6600,64"},
        {"alpha_half", "ff6600,32"},
        {"alpha_none", "ff6600,0"},
        {"three_parts", "ff6600,32,10"},
        {"too_short", "#FFF"},
        {"not_text", 0xFF6600},
    });
    // FF6600 by channel: 0xFF is 1, 0x66 is 102 / 255 = 0.4, and 00 is 0.
    const Color orange(1, 0x66 / 255.0, 0, 1);
    struct Case {
        const char* key;
        Color color;
        bool warns;
    };
    const Case cases[] = {
        {"plain", orange, false},
        {"hash", orange, false},
        {"prefixed", orange, false},
        {"alpha_full", orange, false},
        {"alpha_half", orange.withAlpha(0.5), false},
        {"alpha_none", orange.withAlpha(0), false},
        {"too_short", Color::blackColor(), false}, // one part that is not a colour: black, as the reader gives
        {"three_parts", Color::blackColor(), true},
        {"missing", Color::blackColor(), true},
        {"not_text", Color::blackColor(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new capture for each key, so the lines compared below belong to this lookup alone.
        LogCapture log;
        EXPECT_EQ(skin->colorForKey(c.key), c.color);
        auto lines = log.lines();
        if (c.warns)
            EXPECT_EQ(lines, std::vector<std::string>{std::string("warning: 这个颜色找不到：") + c.key});
        else
            EXPECT_TRUE(lines.empty());
    }
}

TEST_F(QBSkinTest, BundleSkinHasTheColoursTheScreensRead) {
    auto skin = QBSkin::sharedManager();
    ASSERT_TRUE(skin->currentPlist());
    for (const char* key : {"view_background", "nav_item_black"}) {
        SCOPED_TRACE(key);
        LogCapture log;
        Color color = skin->colorForKey(key);
        // The silent log is what shows that the key was found: a missing one would give black,
        // which is opaque too and would pass the alpha check and the darkness check below.
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(color.alpha, 1);
    }
    // The backgrounds are light, the navigation texts dark.
    EXPECT_GT(skin->colorForKey("view_background").red, 0.9);
    EXPECT_LT(skin->colorForKey("nav_item_black").red, 0.3);
}

TEST_F(QBSkinTest, ImagesByNameAreKeptAndFilesByResourceNameAreReadAfresh) {
    auto skin = QBSkin::sharedManager();
    auto back = skin->imageForKey("nav_button_back");
    ASSERT_TRUE(back);
    // Scale 2 with a size of 22 by 22 points means a picture of 44 by 44 pixels.
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), (Size{22, 22}));
    // Shared pointers compare by address, so this checks that the same image object comes back and
    // not just an equal picture.
    EXPECT_EQ(skin->imageForKey("nav_button_back"), back);
    EXPECT_EQ(skin->imageForKey("nav_button_back.png"), skin->imageForKey("nav_button_back.png"));

    // An unknown name, an empty one and one that steps up a folder each give null, so callers have
    // to allow for no image.
    EXPECT_FALSE(skin->imageForKey("no_such_image"));
    EXPECT_FALSE(skin->imageForKey(""));
    EXPECT_FALSE(skin->imageForKey("../skin/nav_button_back"));

    auto file = skin->imageForResourceName("skin/user_default_head@2x.png");
    ASSERT_TRUE(file);
    // Reading by resource name makes a new object on each call, so two results differ even for one
    // file. Callers that need a stable image have to hold on to it.
    EXPECT_NE(skin->imageForResourceName("skin/user_default_head@2x.png"), file);
    EXPECT_FALSE(skin->imageForResourceName("no_such_background.jpg"));
    EXPECT_FALSE(skin->imageForResourceName("../Resources/Skin.json"));
}

// A missing picture gives null without any failure, so a lost or renamed file would show up only
// as a blank spot on a screen. This list catches it sooner.
TEST_F(QBSkinTest, EveryNamedSkinImageIsInTheBundle) {
    auto skin = QBSkin::sharedManager();
    for (const char* name :
         {"nav_button_back", "nav_button_dismiss", "icon_load_fish", "icon_online_status_online",
          "icon_online_status_busy", "icon_online_status_offline", "button_green", "button_green_hl", "button_gray",
          "user_default_head", "tabbar_icon_home", "tabbar_icon_home_selected", "tabbar_icon_message",
          "tabbar_icon_message_selected", "tabbar_icon_my", "tabbar_icon_my_selected", "dropdown_bg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(skin->imageForKey(name));
    }
}

// The class named in the first call decides what is created; later calls, with or without a class,
// share that object. The test therefore relies on no skin existing yet when it starts.
TEST_F(QBSkinTest, ASubclassAskedFirstIsTheSharedSkin) {
    class ThemedSkin : public QBSkin {};
    auto skin = QBSkin::sharedManager<ThemedSkin>();
    EXPECT_TRUE(dynamic_cast<ThemedSkin*>(skin.get()));
    EXPECT_EQ(QBSkin::sharedManager(), skin);
}

TEST_F(QBSkinTest, PageIndicatorsTakeTheStyleMadeAtStart) {
    // The style is applied before the control is created, which is the order the start of the
    // program has to keep.
    MVStyle::customizeSystemControls();
    PageControl dots;
    EXPECT_EQ(dots.pageIndicatorTintColor(), Color(0, 0, 0, 0.4));
    EXPECT_EQ(dots.currentPageIndicatorTintColor(), Color::whiteColor());
}

TEST_F(QBSkinTest, SystemFontsAreThreePointsLargerOnAPad) {
    struct Case {
        UserInterfaceIdiom idiom;
        bool bold;
        double asked;
        double got;
    };
    // Only the pad adds points: 14 becomes 17 there, in regular and bold, while an unknown idiom
    // leaves 15 as asked.
    const Case cases[] = {
        {UserInterfaceIdiom::Phone, false, 14, 14},   {UserInterfaceIdiom::Phone, true, 14, 14},
        {UserInterfaceIdiom::Pad, false, 14, 17},     {UserInterfaceIdiom::Pad, true, 14, 17},
        {UserInterfaceIdiom::Unknown, false, 15, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "idiom " << static_cast<int>(c.idiom) << " bold " << c.bold);
        Screen::main().setIdiom(c.idiom);
        Font font = c.bold ? UIFontEnlargedFontSize::boldSystemFontOfSize(c.asked)
                           : UIFontEnlargedFontSize::systemFontOfSize(c.asked);
        EXPECT_EQ(font.pointSize(), c.got);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_EQ(font.familyName(), Font::kSystemFamily);
        // A widget that asks the platform directly gets the same font: the rule cannot be missed, and the
        // helper adds nothing of its own.
        Font platform = c.bold ? Font::boldSystemFontOfSize(c.asked) : Font::systemFontOfSize(c.asked);
        EXPECT_EQ(platform, font);
        // The font remembers the size asked for, 14, beside the 17 it shows, so the enlargement
        // can be told apart from the request.
        EXPECT_EQ(platform.requestedPointSize(), c.asked);
    }
    // Back to the phone, where nothing is added by the idiom; the 17 below is then 14 + 3 from the
    // helper itself.
    Screen::main().setIdiom(UserInterfaceIdiom::Phone);
    EXPECT_EQ(UIFontEnlargedFontSize::enlargedFontOfSize(14).pointSize(), 17) << "on every device";
    EXPECT_EQ(UIFontEnlargedFontSize::enlargedBoldFontOfSize(14), Font(Font::kSystemFamily, 17, FontWeight::Bold));
}

// A layout with one of each kind of text view, set in bold or custom fonts.
std::vector<std::shared_ptr<View>> buildTextLayout(NibContext&) {
    auto root = View::create(Rect{0, 0, 320, 200});
    auto label = View::create<Label>(Rect{0, 0, 100, 20});
    label->setFont(Font::boldSystemFontOfSize(16));
    label->setTag(1);
    auto button = View::create<Button>(Rect{0, 30, 100, 20});
    // A family other than the system's, so the load has to change the family as well as the
    // weight.
    button->titleLabel()->setFont(Font("Noto Color Emoji", 12));
    button->setTag(2);
    auto field = View::create<TextField>(Rect{0, 60, 100, 20});
    field->setFont(Font::boldSystemFontOfSize(13));
    field->setTag(3);
    auto text = View::create<TextView>(Rect{0, 90, 100, 40});
    text->setFont(Font::systemFontOfSize(11));
    text->setTag(4);
    // The label inside a plain container shows whether the font replacement goes down the tree and
    // does not stop at the root's direct children.
    auto inner = View::create(Rect{0, 140, 100, 40});
    auto nested = View::create<Label>(Rect{0, 0, 100, 20});
    nested->setFont(Font::boldSystemFontOfSize(10));
    nested->setTag(5);
    inner->addSubview(nested);
    for (auto& view : std::vector<std::shared_ptr<View>>{label, button, field, text, inner})
        root->addSubview(view);
    return {root};
}

TEST_F(QBSkinTest, LayoutsLoadWithTheRegularSystemFontOfTheirPointSize) {
    // Registered through MVNib but loaded through the plain Nib below, so ordinary loading must
    // already deliver the replaced fonts.
    MVNib::registerNib("TextLayout", buildTextLayout);
    struct Case {
        UserInterfaceIdiom idiom;
        double enlargement;
    };
    for (const auto& c : {Case{UserInterfaceIdiom::Phone, 0}, Case{UserInterfaceIdiom::Pad, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.idiom));
        // Set before the load, because the builder asks for its fonts while the layout is being
        // loaded.
        Screen::main().setIdiom(c.idiom);
        auto root = Nib::loadFirstTopLevelObject("TextLayout");
        ASSERT_TRUE(root);
        // Finds the font by kind of view, since a button keeps its font on its title label. What
        // is none of the first three is taken for a TextView, so the tag must be one of the five
        // set by the builder.
        auto fontOf = [&](long tag) -> Font {
            auto view = root->viewWithTag(tag);
            if (auto label = std::dynamic_pointer_cast<Label>(view))
                return label->font();
            if (auto button = std::dynamic_pointer_cast<Button>(view))
                return button->titleLabel()->font();
            if (auto field = std::dynamic_pointer_cast<TextField>(view))
                return field->font();
            return std::dynamic_pointer_cast<TextView>(view)->font();
        };
        // The layout asked the system fonts itself (enlarged already on a pad): enlarged once, not twice.
        const std::pair<long, double> expected[] = {{1, 16}, {2, 12}, {3, 13}, {4, 11}, {5, 10}};
        // Tag 1 asks for bold 16, which a pad makes 19. The loaded font must be regular 19 and not
        // 22, so replacement has to start from the requested size.
        for (const auto& [tag, size] : expected) {
            SCOPED_TRACE(tag);
            EXPECT_EQ(fontOf(tag), Font(Font::kSystemFamily, size + c.enlargement));
        }
    }
}

} // namespace
