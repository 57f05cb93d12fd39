/*
 * Lays out a row of bar items and paints the bar behind them. setItems adopts the items' views as
 * subviews and makes each item request a new layout when it changes; detachItems undoes both
 * before a new set or destruction. layoutSubviews then works in two passes, first adding up the
 * widths and then placing the views.
 */
#include "ui/Toolbar.h"
#include "platform/WeakCall.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

Toolbar::Toolbar() : Toolbar(Rect{0, 0, 320, kDefaultHeight}) {}

Toolbar::Toolbar(const Rect& frame) : View(frame) {
    setAutoresizingMask(AutoresizingFlexibleWidth);
}

Toolbar::~Toolbar() {
    detachItems();
}

void Toolbar::detachItems() {
    // Items are shared and may outlive the bar, so their handlers are cleared.
    for (auto& item : items_)
        item->setChangeHandler({});
    // A view that has since moved to another parent must stay there.
    for (auto& view : shownViews_)
        if (view->superview().get() == this)
            view->removeFromSuperview();
    shownViews_.clear();
}

void Toolbar::setItems(std::vector<BarButtonItemRef> items, bool /*animated*/) {
    // Later loops dereference each item without a check.
    std::erase(items, nullptr);
    detachItems();
    items_ = std::move(items);
    for (auto& item : items_) {
        // Held weakly, so an item does not keep its toolbar alive.
        std::weak_ptr<View> weak = weak_from_this();
        item->setChangeHandler(platform::weakCall(weak, &View::setNeedsLayout));
        if (auto view = item->barView()) {
            addSubview(view);
            shownViews_.push_back(view);
        }
    }
    setNeedsLayout();
}

void Toolbar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

void Toolbar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

Size Toolbar::sizeThatFits(Size size) const {
    // Without a positive width the current one is kept; the height is fixed.
    return {size.width > 0 ? size.width : bounds().width(), kDefaultHeight};
}

void Toolbar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    // Widths first: views and fixed spaces take theirs, flexible spaces wait for the rest.
    std::vector<double> widths;
    std::vector<std::shared_ptr<View>> views;
    double used = 2 * kEdgeMargin;
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        std::shared_ptr<View> view = item->barView();
        double w = 0;
        if (item->isFlexibleSpace())
            ++flexible;
        else if (item->isFixedSpace())
            w = item->width();
        else if (view)
            w = item->width() > 0 ? item->width() : view->frame().width();
        // Items without a view also get entries, so both lists share the indexes of items_.
        widths.push_back(w);
        views.push_back(view);
        used += w + (i > 0 ? kItemSpacing : 0);
    }
    // With 320 of width, 200 used and two flexible spaces, each gets 60. If the items need more
    // than the bar has, the share is 0 and they run past the right edge.
    double share = flexible > 0 ? std::max(0.0, b.width() - used) / flexible : 0;
    double x = b.minX() + kEdgeMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            x += kItemSpacing;
        double w = items_[i]->isFlexibleSpace() ? share : widths[i];
        if (auto& view = views[i]; view && !items_[i]->isFixedSpace()) {
            double h = view->frame().height();
            // Only the placed position is rounded; x keeps its fraction, so rounding errors do not
            // add up along the row.
            view->setFrame({std::round(x), std::round(b.midY() - h / 2), w, h});
        }
        x += w;
    }
}

void Toolbar::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    Rect b = bounds();
    Color fill = barTintColor_ ? *barTintColor_ : Color::fromHex(0xF7F7F7);
    // Only the default fill is made translucent; a chosen tint keeps its own alpha.
    if (translucent_ && !barTintColor_)
        fill = fill.withAlpha(0.94);
    cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_fill(cr);
    // The hairline along the top edge.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), 0.5);
    cairo_fill(cr);
}

} // namespace ui
