/*
 * Shows the top of a stack of navigation items as a bar with a title, left and right items and a
 * back button named after the item below. A change to the stack, or to an item in it, ends in
 * itemChanged, which rebuilds the subviews and asks for layout. Layout then places the left items,
 * the right items, and the title in the room between them. Title styling goes through
 * applyTitleStyle, while background settings only ask for a redraw in drawRect. The shadow is a
 * subview that hangs just below the bar.
 */
#include "ui/NavigationBar.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kBarHeight = 64;
const Color kDefaultHairline = Color::colorWithWhite(0, 0.3);

// An item's extent along the bar: its width when set, else its view's width.
double itemWidth(const BarButtonItem& item, const View& view) {
    // A width of zero or less counts as not set.
    return item.width() > 0 ? item.width() : view.frame().size.width;
}

} // namespace

NavigationBar::NavigationBar() : View(Rect(0, 0, 320, kBarHeight)) {
    setUp();
}

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    setUp();
}

NavigationBar::~NavigationBar() {
    for (auto& item : items_)
        detach(item);
}

// Runs inside the constructors, where weak_from_this() is still empty, so nothing here may take a
// weak reference to the bar. The label and shadow view must exist before updateShadow and
// applyTitleStyle, which use them without a test.
void NavigationBar::setUp() {
    setAutoresizingMask(AutoresizingFlexibleWidth);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateTail);
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
    auto shadow = std::make_shared<ImageView>();
    shadow->setUserInteractionEnabled(false);
    shadowView_ = shadow;
    addSubview(shadowView_);
    updateShadow();
    applyTitleStyle();
}

// --- items ---

void NavigationBar::setItems(std::vector<NavigationItemRef> items, bool /*animated*/) {
    // Together with the test in pushNavigationItem this keeps nulls out of items_, so the rest of
    // the class uses items without checking.
    std::erase(items, nullptr);
    for (auto& item : items_)
        detach(item);
    items_ = std::move(items);
    for (auto& item : items_)
        attach(item);
    itemChanged();
}

void NavigationBar::pushNavigationItem(NavigationItemRef item, bool /*animated*/) {
    if (!item)
        return;
    // Pushing an item already in the stack changes nothing, even if it is not on top.
    if (std::find(items_.begin(), items_.end(), item) != items_.end())
        return;
    items_.push_back(item);
    attach(item);
    itemChanged();
}

// Returns null for an empty stack. The last item can be popped too, which leaves a bar without
// title or buttons.
NavigationItemRef NavigationBar::popNavigationItem(bool /*animated*/) {
    if (items_.empty())
        return nullptr;
    auto item = items_.back();
    // The item must leave the list before detach, which clears the change handler only for items
    // no longer in it.
    items_.pop_back();
    detach(item);
    itemChanged();
    return item;
}

NavigationItemRef NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

// The item below the top. The size test comes first because size() - 2 would wrap around for a
// shorter list.
NavigationItemRef NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

// The handler holds the bar weakly, as an item may outlive it; a change after the bar is gone does
// nothing. The static cast is sound because the weak pointer was taken from a NavigationBar.
void NavigationBar::attach(const NavigationItemRef& item) {
    std::weak_ptr<View> weak = weak_from_this();
    item->setChangeHandler([weak] {
        if (auto self = std::static_pointer_cast<NavigationBar>(weak.lock()))
            self->itemChanged();
    });
}

void NavigationBar::detach(const NavigationItemRef& item) {
    // An item moved to another bar keeps that bar's handler.
    if (std::find(items_.begin(), items_.end(), item) == items_.end())
        item->setChangeHandler({});
}

// Rebuilding comes first, since layoutSubviews works with the views and the back button made
// there.
void NavigationBar::itemChanged() {
    rebuildItemViews();
    setNeedsLayout();
}

// Takes down the views of the previous state, then builds those of the current top item from
// nothing, so no caller needs to know what changed.
void NavigationBar::rebuildItemViews() {
    auto removeOwn = [this](const std::shared_ptr<View>& view) {
        // A custom view may have been moved to another parent in the meantime; it is then no
        // longer this bar's to remove.
        if (view && view->superview().get() == this)
            view->removeFromSuperview();
    };
    for (auto& view : leftViews_)
        removeOwn(view);
    for (auto& view : rightViews_)
        removeOwn(view);
    removeOwn(shownTitleView_);
    removeOwn(backButton_);
    leftViews_.clear();
    rightViews_.clear();
    shownTitleView_ = nullptr;
    backButton_ = nullptr;

    auto top = topItem();
    if (!top) {
        titleLabel_->setHidden(true);
        return;
    }
    // Items without a bar view add no subview here. Layout walks the item list again, so their
    // place in the order is not lost.
    for (auto& item : top->leftBarButtonItems())
        if (auto view = item->barView()) {
            leftViews_.push_back(view);
            addSubview(view);
        }
    for (auto& item : top->rightBarButtonItems())
        if (auto view = item->barView()) {
            rightViews_.push_back(view);
            addSubview(view);
        }
    // Left items of the top item replace the back button. Its text is the first of these to exist:
    // the title of the lower item's back button item, even an empty one, then that item's own
    // title if not empty, then "Back".
    if (auto back = backItem(); back && top->leftBarButtonItems().empty() && !top->hidesBackButton()) {
        std::string text = "Back";
        if (back->backBarButtonItem() && back->backBarButtonItem()->title())
            text = *back->backBarButtonItem()->title();
        else if (back->title() && !back->title()->empty())
            text = *back->title();
        auto button = Button::buttonWithType(ButtonType::System);
        button->setTitle(text, ControlStateNormal);
        button->titleLabel()->setFont(Font::systemFontOfSize(17));
        // Sized now because layoutSubviews takes the button's width and height from its frame.
        button->sizeToFit();
        // The bar owns the button and the button owns this action, so a strong reference would
        // keep the bar alive for good.
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction(
            [weak](Control&, const Event*) {
                auto self = std::static_pointer_cast<NavigationBar>(weak.lock());
                if (!self)
                    return;
                if (self->backHandler_) {
                    // Runs a copy, so the handler may replace or clear backHandler_ while it is
                    // running.
                    auto handler = self->backHandler_;
                    handler();
                } else {
                    // With no handler set, the bar pops its own item; with one, changing the stack
                    // is left to the handler.
                    self->popNavigationItem(true);
                }
            },
            ControlEventTouchUpInside);
        backButton_ = button;
        addSubview(backButton_);
    }
    if (top->titleView()) {
        shownTitleView_ = top->titleView();
        addSubview(shownTitleView_);
        titleLabel_->setHidden(true);
    } else {
        titleLabel_->setText(top->title().value_or(""));
        titleLabel_->setHidden(!top->title() || top->title()->empty());
    }
    // Added again so that it ends up above the item views added in this pass.
    shadowView_->removeFromSuperview();
    addSubview(shadowView_);
}

// --- appearance ---

void NavigationBar::setTitleTextAttributes(const TextAttributes& attributes) {
    // Replaces the whole set, so attributes left out fall back to the defaults of titleFont and
    // titleColor.
    titleAttributes_ = attributes;
    applyTitleStyle();
}

// Only values that are present override the current ones. The two flags can be switched on here
// but not off: merging underline = false into an underlined title leaves it underlined.
void NavigationBar::mergeTitleTextAttributes(const TextAttributes& attributes) {
    if (attributes.font)
        titleAttributes_.font = attributes.font;
    if (attributes.color)
        titleAttributes_.color = attributes.color;
    if (attributes.backgroundColor)
        titleAttributes_.backgroundColor = attributes.backgroundColor;
    if (attributes.strikethroughColor)
        titleAttributes_.strikethroughColor = attributes.strikethroughColor;
    titleAttributes_.strikethrough = titleAttributes_.strikethrough || attributes.strikethrough;
    titleAttributes_.underline = titleAttributes_.underline || attributes.underline;
    applyTitleStyle();
}

Font NavigationBar::titleFont() const {
    return titleAttributes_.font.value_or(Font::boldSystemFontOfSize(17));
}

// The fallback depends on the bar style, which is why setBarStyle applies the title style again.
Color NavigationBar::titleColor() const {
    if (titleAttributes_.color)
        return *titleAttributes_.color;
    return barStyle_ == BarStyle::Black ? Color::whiteColor() : Color::blackColor();
}

// A new font changes the natural width of the title, so the bar needs layout as well as new label
// settings.
void NavigationBar::applyTitleStyle() {
    titleLabel_->setFont(titleFont());
    titleLabel_->setTextColor(titleColor());
    setNeedsLayout();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

// There are two slots: Compact and CompactPrompt share one, and other metrics share the other.
// backgroundImage() reads them by the same rule.
void NavigationBar::setBackgroundImage(ImageRef image, BarMetrics metrics) {
    if (metrics == BarMetrics::Compact || metrics == BarMetrics::CompactPrompt)
        compactBackgroundImage_ = std::move(image);
    else
        backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

ImageRef NavigationBar::backgroundImage(BarMetrics metrics) const {
    return metrics == BarMetrics::Compact || metrics == BarMetrics::CompactPrompt ? compactBackgroundImage_
                                                                                  : backgroundImage_;
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

// A custom image ends hiding, while passing null returns to the default hairline only if the
// shadow was not hidden.
void NavigationBar::setShadowImage(ImageRef image) {
    shadowImage_ = std::move(image);
    if (shadowImage_)
        hidesShadow_ = false;
    updateShadow();
}

// Hiding also drops the custom image, so showing the shadow again brings back the default
// hairline.
void NavigationBar::setHidesShadow(bool hides) {
    hidesShadow_ = hides;
    if (hides)
        shadowImage_ = nullptr;
    updateShadow();
}

void NavigationBar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    applyTitleStyle();
    setNeedsDisplay();
}

void NavigationBar::tintColorDidChange() {
    setNeedsDisplay();
}

// --- layout ---

Rect NavigationBar::contentRect() const {
    // The strip along the bottom of the bar that holds items and title. For a content height of
    // 44, a 64 high bar gives a strip starting at 20; a lower bar is used in full.
    Rect b = bounds();
    double height = std::min(kContentHeight, b.size.height);
    return {b.origin.x, b.origin.y + b.size.height - height, b.size.width, height};
}

// In order from the left edge, with the back button first and hidden views left out.
std::vector<std::shared_ptr<View>> NavigationBar::leftItemViews() const {
    std::vector<std::shared_ptr<View>> views;
    if (backButton_)
        views.push_back(backButton_);
    for (auto& view : leftViews_)
        if (!view->isHidden())
            views.push_back(view);
    return views;
}

// In item order, which runs from the right edge inwards.
std::vector<std::shared_ptr<View>> NavigationBar::rightItemViews() const {
    std::vector<std::shared_ptr<View>> views;
    for (auto& view : rightViews_)
        if (!view->isHidden())
            views.push_back(view);
    return views;
}

std::shared_ptr<View> NavigationBar::titleDisplayView() const {
    if (shownTitleView_)
        return shownTitleView_;
    return titleLabel_;
}

// Takes whatever width is offered, but the height is fixed.
Size NavigationBar::sizeThatFits(Size size) const {
    return {size.width, kBarHeight};
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    Rect content = contentRect();
    double width = bounds().size.width;
    // Keeps the view's height and centres it in the content strip: a 30 high view in a 44 high
    // strip sits 7 below its top.
    auto place = [&](View& view, double x, double w) {
        double h = view.frame().size.height;
        view.setFrame({x, content.origin.y + std::round((content.size.height - h) / 2), w, h});
    };

    // Two positions advance here: x is where the next item goes, leftEdge is where the title may
    // begin. A fixed space moves only x, so it parts the items around it, but one after the last
    // item takes no room from the title.
    double leftEdge = kEdgeMargin;
    bool anyLeft = false;
    double x = kEdgeMargin;
    if (backButton_) {
        double w = backButton_->frame().size.width;
        place(*backButton_, x, w);
        x += w + kItemSpacing;
        leftEdge = x;
        anyLeft = true;
    }
    if (auto top = topItem()) {
        // Walks the items and not leftViews_, because fixed spaces and set widths are known only
        // to the items.
        for (auto& item : top->leftBarButtonItems()) {
            if (item->isFixedSpace()) {
                x += item->width();
                continue;
            }
            auto view = item->customView() ? item->customView() : item->barView();
            if (!view || view->isHidden())
                continue;
            double w = itemWidth(*item, *view);
            place(*view, x, w);
            x += w + kItemSpacing;
            leftEdge = x;
            anyLeft = true;
        }
        double right = width - kEdgeMargin;
        double rightEdge = right;
        bool anyRight = false;
        // Mirrors the left side: the first item is the outermost, and each view is placed by its
        // right edge.
        for (auto& item : top->rightBarButtonItems()) {
            if (item->isFixedSpace()) {
                right -= item->width();
                continue;
            }
            auto view = item->customView() ? item->customView() : item->barView();
            if (!view || view->isHidden())
                continue;
            double w = itemWidth(*item, *view);
            place(*view, right - w, w);
            rightEdge = right - w - kItemSpacing;
            right = rightEdge;
            anyRight = true;
        }
        if (!anyLeft)
            leftEdge = kEdgeMargin;
        if (!anyRight)
            rightEdge = width - kEdgeMargin;

        // Centred on the bar, then pushed aside, then shortened, to stay between the items.
        auto titleView = titleDisplayView();
        Size natural = shownTitleView_ ? shownTitleView_->frame().size
                                       : titleLabel_->sizeThatFits({kTextUnlimited, kTextUnlimited});
        // Rounded up so that a label with a fractional text width is not cut short.
        if (!shownTitleView_)
            natural.width = std::ceil(natural.width);
        // Items that meet or overlap leave no room, and the title then gets width 0 and not a
        // negative one.
        double available = std::max(0.0, rightEdge - leftEdge);
        double w = std::min(natural.width, available);
        // In a 320 wide bar with edges at 130 and 200, a title of natural width 100 is cut to 70;
        // centred it would start at 125, so it moves to 130 and ends exactly at 200.
        double tx = std::round((width - w) / 2);
        if (tx < leftEdge)
            tx = leftEdge;
        if (tx + w > rightEdge)
            tx = rightEdge - w;
        // The label is kept within the content strip, while a custom title view keeps its own
        // height.
        double th = shownTitleView_ ? natural.height : std::min(std::ceil(natural.height), content.size.height);
        titleView->setFrame({tx, content.origin.y + std::round((content.size.height - th) / 2), w, th});
    }

    // Only the frame here: changing the image would mark the bar for layout again.
    auto shadow = std::static_pointer_cast<ImageView>(shadowView_);
    // Placed directly under the bar and so outside its bounds; clipping the bar to its bounds
    // would hide it.
    if (shadow->image())
        shadow->setFrame({0, bounds().size.height, width, shadow->image()->size().height});
}

// Chooses between no shadow, the custom image and the default hairline. The hairline is one device
// pixel high: at scale 2 that is 0.5 points.
void NavigationBar::updateShadow() {
    auto shadow = std::static_pointer_cast<ImageView>(shadowView_);
    ImageRef image;
    if (!hidesShadow_) {
        double scale = Screen::main().scale();
        image = shadowImage_ ? shadowImage_ : Image::withColor(kDefaultHairline, {1, 1 / scale}, scale);
    }
    shadow->setImage(image);
    shadow->setHidden(!image);
    // The shadow's frame follows its image's height and is set in layoutSubviews.
    setNeedsLayout();
}

// --- drawing ---

void NavigationBar::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    // Paints the full bounds whatever part was asked for. A background image takes the place of
    // the fill, so tint and style have no effect beneath it.
    Rect b = bounds();
    if (backgroundImage_) {
        backgroundImage_->drawInRect(cr, b);
        return;
    }
    Color fill = barTintColor_.value_or(barStyle_ == BarStyle::Black ? Color::colorWithWhite(0.1, 1)
                                                                     : Color::colorWithWhite(0.97, 1));
    // Only the default colours are made translucent; a tint colour keeps its own alpha.
    if (translucent_ && !barTintColor_)
        fill = fill.withAlpha(0.92);
    // Saved and restored so that later drawing on this context keeps its own source.
    cairo_save(cr);
    cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace ui
