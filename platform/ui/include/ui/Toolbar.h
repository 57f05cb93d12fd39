#pragma once

#include "ui/BarButtonItem.h"
#include "ui/View.h"

#include <optional>
#include <vector>

namespace ui {

// A bar of items, usually at the bottom of a screen. Items stand in a row between margins of kEdgeMargin,
// kItemSpacing apart; a fixed space takes its width, and the flexible spaces share what is left equally
// (nothing when the items already fill the bar). Each item's view is centred vertically. The bar lays out
// again when an item changes.
class Toolbar : public View {
public:
    static constexpr double kDefaultHeight = 44;
    static constexpr double kEdgeMargin = 16;
    static constexpr double kItemSpacing = 8;

    Toolbar();
    explicit Toolbar(const Rect& frame);
    ~Toolbar() override;

    const std::vector<BarButtonItemRef>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemRef> items, bool animated = false);

    // The bar's colour; none: the platform's light grey, see-through when translucent.
    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    void detachItems();

    std::vector<BarButtonItemRef> items_;
    std::vector<std::shared_ptr<View>> shownViews_;
    std::optional<Color> barTintColor_;
    bool translucent_ = true;
};

using ToolbarRef = std::shared_ptr<Toolbar>;

} // namespace ui
