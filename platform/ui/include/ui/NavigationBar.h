#pragma once

#include "ui/Image.h"
#include "ui/NavigationItem.h"
#include "ui/Text.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Label;

enum class BarMetrics { Default = 0, Compact = 1, DefaultPrompt = 101, CompactPrompt = 102 };
enum class BarStyle { Default = 0, Black = 1 };

// A navigation bar: a stack of navigation items, the top one shown. Usable on its own as a plain subview
// (frame (0, 0, width, 64) with the status bar area on top) or inside a navigation controller.
//
// The content row is the bottom 44 points of the bounds. Left items run from x = 16, right items from the
// right edge less 16, each separated by 8; a fixed space moves the next item by its width (negative widths
// move it outward). The title view, or a label with the title, is centred on the bar and pushed aside or
// shortened so it stays between the left and right items.
class NavigationBar : public View {
public:
    static constexpr double kContentHeight = 44;
    static constexpr double kEdgeMargin = 16;
    static constexpr double kItemSpacing = 8;

    NavigationBar();
    explicit NavigationBar(const Rect& frame);
    ~NavigationBar() override;

    // --- items ---
    const std::vector<NavigationItemRef>& items() const { return items_; }
    void setItems(std::vector<NavigationItemRef> items, bool animated = false);
    void pushNavigationItem(NavigationItemRef item, bool animated = false);
    // The popped item; none for an empty bar.
    NavigationItemRef popNavigationItem(bool animated = false);
    NavigationItemRef topItem() const;
    // The item under the top one, whose back item the bar would show.
    NavigationItemRef backItem() const;
    // What a tap on the bar's own back button does (a navigation controller pops); without a handler the bar
    // pops its top item.
    void setBackButtonHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    // The back button the bar shows for a stack of two or more items, or none.
    const std::shared_ptr<View>& backButtonView() const { return backButton_; }

    // --- appearance ---
    // Replaces the attributes; unset ones mean the defaults (17-point bold system font, black).
    const TextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TextAttributes& attributes);
    // Sets only the attributes that are set in the argument and keeps the others.
    void mergeTitleTextAttributes(const TextAttributes& attributes);
    // The font and colour the title is drawn with.
    Font titleFont() const;
    Color titleColor() const;

    // Colour of the bar's background when there is no background image.
    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);
    void setBackgroundImage(ImageRef image, BarMetrics metrics = BarMetrics::Default);
    ImageRef backgroundImage(BarMetrics metrics = BarMetrics::Default) const;
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // The line under the bar. None: the default hairline; an image: drawn in its place.
    const ImageRef& shadowImage() const { return shadowImage_; }
    void setShadowImage(ImageRef image);
    // No line at all (what the platform's empty shadow image means). Setting an image clears it.
    bool hidesShadow() const { return hidesShadow_; }
    void setHidesShadow(bool hides);
    bool showsShadowLine() const { return !hidesShadow_; }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);

    // --- layout results, for tests and for callers that place marks over items ---
    // The views the bar shows for the top item, in the bar's coordinates; hidden ones are not listed.
    std::vector<std::shared_ptr<View>> leftItemViews() const;
    std::vector<std::shared_ptr<View>> rightItemViews() const;
    // The title view of the top item, or the bar's own title label.
    std::shared_ptr<View> titleDisplayView() const;
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    // The content row: the bottom 44 points.
    Rect contentRect() const;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void drawRect(cairo_t* cr, const Rect& rect) override;
    void tintColorDidChange() override;

private:
    void setUp();
    void attach(const NavigationItemRef& item);
    void detach(const NavigationItemRef& item);
    void itemChanged();
    void rebuildItemViews();
    void applyTitleStyle();
    void updateShadow();

    std::vector<NavigationItemRef> items_;
    TextAttributes titleAttributes_;
    std::optional<Color> barTintColor_;
    ImageRef backgroundImage_;
    ImageRef compactBackgroundImage_;
    bool translucent_ = true;
    ImageRef shadowImage_;
    bool hidesShadow_ = false;
    BarStyle barStyle_ = BarStyle::Default;

    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<View>> leftViews_;
    std::vector<std::shared_ptr<View>> rightViews_;
    std::shared_ptr<View> shownTitleView_;
    std::shared_ptr<View> backButton_;
    std::shared_ptr<View> shadowView_;
    std::function<void()> backHandler_;
};

using NavigationBarRef = std::shared_ptr<NavigationBar>;

} // namespace ui
