/*
 * Shows a row of equally wide tabs, one slot view per item, and turns taps into selection. Items
 * call a change handler that the bar installs, which refreshes the matching slot; refreshSlot
 * copies item state into the views and layoutSubviews positions them. A tap goes from touchesEnded
 * through handleTap to selectItemFromUser, which asks for permission, selects, then notifies. The
 * items and slots lists run in parallel by index. The bar must be owned by a shared_ptr before
 * setItems or a tap, since both rely on a pointer to itself.
 */
#include "ui/TabBar.h"

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Touch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kBadgeHeight = 18;
constexpr double kEmptyBadgeSide = 10;
constexpr double kTabTitleFontSize = 10;
// The strip along the bottom of a slot kept for the title: a line of it and a 2-point margin under it.
constexpr double kTitleRoom = 14;
const Color kDefaultUnselected = Color::colorWithWhite(0.57, 1);
const Color kTabHairline = Color::colorWithWhite(0, 0.3);

} // namespace

// --- TabBarItem ---

TabBarItem::~TabBarItem() = default;

void TabBarItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    notifyChanged();
}

void TabBarItem::setImage(ImageRef image) {
    image_ = std::move(image);
    notifyChanged();
}

void TabBarItem::setSelectedImage(ImageRef image) {
    selectedImage_ = std::move(image);
    notifyChanged();
}

void TabBarItem::setImageInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    notifyChanged();
}

// An absent value means no badge, while an empty string is a value and shows as a small dot.
void TabBarItem::setBadgeValue(std::optional<std::string> value) {
    if (badgeValue_ == value)
        return;
    badgeValue_ = std::move(value);
    notifyChanged();
}

void TabBarItem::setBadgeColor(std::optional<Color> color) {
    badgeColor_ = color;
    notifyChanged();
}

void TabBarItem::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    notifyChanged();
}

// --- TabBar ---

// The view of one item: image, title and badge. Touches pass through it to the bar.
struct TabBar::Slot {
    std::shared_ptr<View> view;
    std::shared_ptr<ImageView> image;
    std::shared_ptr<Label> title;
    std::shared_ptr<Label> badge;
};

TabBar::TabBar() : View(Rect(0, 0, Screen::main().bounds().size.width, kHeight)) {
    setUp();
}

TabBar::TabBar(const Rect& frame) : View(frame) {
    setUp();
}

// Items are shared and may outlive the bar, so their handlers are cleared here.
TabBar::~TabBar() {
    for (auto& item : items_)
        item->setChangeHandler({});
}

void TabBar::setUp() {
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    setMultipleTouchEnabled(false);
}

void TabBar::setItems(std::vector<TabBarItemRef> items, bool /*animated*/) {
    // Null items are dropped first, since the rest of the class dereferences items without
    // checking.
    std::erase(items, nullptr);
    // The outgoing items are detached before the new handlers go in; an item present in both lists
    // is simply attached again below.
    for (auto& item : items_)
        item->setChangeHandler({});
    items_ = std::move(items);
    auto selected = selected_.lock();
    // The selection survives if its item is also in the new list, even at another index; otherwise
    // nothing is selected.
    if (selected && !indexOfItem(selected.get()))
        selected_.reset();
    // Both captures are weak: the item stores this handler, so a strong item pointer would make it
    // own itself, and a strong bar pointer would let an item keep the bar alive.
    std::weak_ptr<View> weak = weak_from_this();
    for (auto& item : items_) {
        std::weak_ptr<TabBarItem> weakItem = item;
        item->setChangeHandler([weak, weakItem] {
            auto self = std::static_pointer_cast<TabBar>(weak.lock());
            auto changed = weakItem.lock();
            if (!self || !changed)
                return;
            // The index is looked up at call time, not captured, so the handler relies on the
            // item's current place in the list.
            if (auto index = self->indexOfItem(changed.get()))
                self->refreshSlot(*index);
        });
    }
    rebuildSlots();
}

// An item that is not in the bar is ignored, whereas null clears the selection. All slots are
// refreshed, as the old tab must lose its selected look too. No callbacks run from here.
void TabBar::setSelectedItem(const TabBarItemRef& item) {
    if (item && !indexOfItem(item.get()))
        return;
    selected_ = item;
    for (size_t i = 0; i < slots_.size(); ++i)
        refreshSlot(i);
}

void TabBar::setTapHandlers(std::function<bool(size_t)> shouldSelect, std::function<void(size_t)> didSelect) {
    shouldSelect_ = std::move(shouldSelect);
    didSelect_ = std::move(didSelect);
}

std::optional<size_t> TabBar::indexOfItem(const TabBarItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return i;
    return std::nullopt;
}

void TabBar::setBackgroundImage(ImageRef image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

// A custom line and a hidden line exclude each other: setting an image cancels hiding, and hiding
// discards the image, so turning hiding off later does not bring it back.
void TabBar::setShadowImage(ImageRef image) {
    shadowImage_ = std::move(image);
    if (shadowImage_)
        hidesShadow_ = false;
    setNeedsDisplay();
}

void TabBar::setHidesShadow(bool hides) {
    hidesShadow_ = hides;
    if (hides)
        shadowImage_ = nullptr;
    setNeedsDisplay();
}

void TabBar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

void TabBar::setUnselectedItemTintColor(std::optional<Color> color) {
    unselectedTint_ = color;
    for (size_t i = 0; i < slots_.size(); ++i)
        refreshSlot(i);
}

void TabBar::tintColorDidChange() {
    for (size_t i = 0; i < slots_.size(); ++i)
        refreshSlot(i);
}

// With 4 items in a 320-point bar each slot is 80 wide, and index 2 starts at 160. The index check
// also prevents division by zero when there are no items.
Rect TabBar::itemFrame(size_t index) const {
    if (index >= items_.size())
        return {};
    Rect b = bounds();
    double width = b.size.width / static_cast<double>(items_.size());
    return {b.origin.x + width * static_cast<double>(index), b.origin.y, width, b.size.height};
}

std::shared_ptr<View> TabBar::itemView(size_t index) const {
    return index < slots_.size() ? slots_[index]->view : nullptr;
}

std::shared_ptr<View> TabBar::badgeView(size_t index) const {
    if (index >= slots_.size() || slots_[index]->badge->isHidden())
        return nullptr;
    return slots_[index]->badge;
}

void TabBar::rebuildSlots() {
    for (auto& slot : slots_)
        slot->view->removeFromSuperview();
    slots_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto slot = std::make_shared<Slot>();
        slot->view = std::make_shared<View>();
        // With interaction on, a slot could take the touch itself, and the bar's touchesEnded
        // would not be the one to handle it.
        slot->view->setUserInteractionEnabled(false);
        slot->image = std::make_shared<ImageView>();
        slot->image->setContentMode(ContentMode::Center);
        slot->title = std::make_shared<Label>();
        slot->title->setFont(Font::systemFontOfSize(kTabTitleFontSize));
        slot->title->setTextAlignment(TextAlignment::Center);
        slot->title->setNumberOfLines(1);
        slot->badge = std::make_shared<Label>();
        slot->badge->setFont(Font::systemFontOfSize(13));
        slot->badge->setTextColor(Color::whiteColor());
        slot->badge->setTextAlignment(TextAlignment::Center);
        slot->badge->setNumberOfLines(1);
        // Clipping makes the badge's background follow the corner radius set during layout.
        slot->badge->setClipsToBounds(true);
        slot->view->addSubview(slot->image);
        slot->view->addSubview(slot->title);
        slot->view->addSubview(slot->badge);
        addSubview(slot->view);
        slots_.push_back(slot);
        // This has to come after push_back, because refreshSlot ignores an index that has no slot
        // yet.
        refreshSlot(i);
    }
    setNeedsLayout();
}

void TabBar::refreshSlot(size_t index) {
    // Checks both lists because they can briefly differ in length, as when setItems has replaced
    // the items but not yet rebuilt the slots.
    if (index >= slots_.size() || index >= items_.size())
        return;
    auto& slot = *slots_[index];
    auto& item = *items_[index];
    // With no selection this compares against null, which matches no item.
    bool selected = selected_.lock().get() == &item;
    // A selected item without a selected image falls back to its normal one.
    ImageRef image = selected && item.selectedImage() ? item.selectedImage() : item.image();
    slot.image->setImage(image);
    slot.title->setText(item.title().value_or(""));
    slot.title->setHidden(!item.title() || item.title()->empty());
    Color color = selected ? tintColor() : unselectedTint_.value_or(kDefaultUnselected);
    if (!item.isEnabled())
        color = color.withAlpha(color.alpha * 0.5);
    slot.title->setTextColor(color);
    slot.view->setAlpha(item.isEnabled() ? 1 : 0.5);
    if (item.badgeValue()) {
        slot.badge->setText(*item.badgeValue());
        slot.badge->setBackgroundColor(item.badgeColor().value_or(Color::systemRedColor()));
        slot.badge->setHidden(false);
    } else {
        slot.badge->setText("");
        slot.badge->setHidden(true);
    }
    // A new title, image or badge can change the sizes, so positions are worked out again.
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    for (size_t i = 0; i < slots_.size(); ++i) {
        auto& slot = *slots_[i];
        // Safe indexing here depends on rebuildSlots having made one slot per item.
        auto& item = *items_[i];
        Rect frame = itemFrame(i);
        slot.view->setFrame(frame);
        double w = frame.size.width;
        double h = frame.size.height;

        bool hasTitle = !slot.title->isHidden();
        Size titleSize = hasTitle ? slot.title->sizeThatFits({w, kTextUnlimited}) : Size{};
        // Rounding up keeps a fractional text width from being cut off; the title is never wider
        // than its slot.
        titleSize = {std::min(w, std::ceil(titleSize.width)), std::ceil(titleSize.height)};
        Size imageSize = slot.image->image() ? slot.image->image()->size() : Size{};

        // The image is centred above the room of a title, whether the item has one or not (as the platform
        // does), so an image alone sits above the middle and insets of kTitleRoom / 2 move it down to it. The
        // insets inset the image's rectangle: equal and opposite top and bottom ones move it without changing
        // its size.
        const EdgeInsets& in = item.imageInsets();
        // For a 49-point slot and a 25-point image, the top is (49 - 14 - 25) / 2 = 5. Insets of 7
        // at the top and -7 at the bottom move it to 12, the true middle, with the height still
        // 25.
        double imageTop = std::round((h - kTitleRoom - imageSize.height) / 2);
        Rect imageRect{std::round((w - imageSize.width) / 2), imageTop, imageSize.width, imageSize.height};
        imageRect = {imageRect.origin.x + in.left, imageRect.origin.y + in.top,
                     std::max(0.0, imageRect.size.width - in.left - in.right),
                     std::max(0.0, imageRect.size.height - in.top - in.bottom)};
        slot.image->setFrame(imageRect);
        if (hasTitle)
            slot.title->setFrame(
                {std::round((w - titleSize.width) / 2), h - 2 - titleSize.height, titleSize.width, titleSize.height});

        if (!slot.badge->isHidden()) {
            Size badgeSize;
            if (slot.badge->text().empty()) {
                badgeSize = {kEmptyBadgeSide, kEmptyBadgeSide};
            } else {
                double textWidth = std::ceil(slot.badge->sizeThatFits({kTextUnlimited, kTextUnlimited}).width);
                // Text gets 5 points on either side, but the badge is never narrower than it is
                // high, so a short value gives a circle: 6 points of text would need 16 and gets
                // 18.
                badgeSize = {std::max(kBadgeHeight, textWidth + 10), kBadgeHeight};
            }
            // At the top right of the image, overlapping its corner.
            double anchorX = imageSize.width > 0 ? imageRect.origin.x + imageSize.width : w / 2 + 6;
            // The second limit keeps a wide badge inside the slot. In an 80-point slot with the
            // image's right edge at 53, an 18-point badge starts at 47, but a 70-point one is
            // pulled back to 10. Without an image the badge starts at the slot's centre.
            double x = std::min(anchorX - 6, w - badgeSize.width);
            double y = std::max(0.0, imageRect.origin.y - 2);
            slot.badge->setFrame({std::round(x), std::round(y), badgeSize.width, badgeSize.height});
            // Half the height gives fully rounded ends, and a circle for the empty badge.
            slot.badge->layer().setCornerRadius(badgeSize.height / 2);
        }
    }
}

Size TabBar::sizeThatFits(Size size) const {
    return {size.width, kHeight};
}

void TabBar::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    Rect b = bounds();
    // A background image replaces the colour fill entirely, so the bar tint has no effect while
    // one is set.
    if (backgroundImage_) {
        backgroundImage_->drawInRect(cr, b);
    } else {
        Color fill = barTintColor_.value_or(Color::colorWithWhite(0.97, translucent_ ? 0.92 : 1));
        cairo_save(cr);
        cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The line sits along the top edge, inside the bar.
    if (showsShadowLine()) {
        if (shadowImage_) {
            shadowImage_->drawInRect(cr, {b.origin.x, b.origin.y, b.size.width, shadowImage_->size().height});
        } else {
            // One device pixel expressed in points: at a scale of 2 this is 0.5.
            double line = 1 / Screen::main().scale();
            cairo_save(cr);
            cairo_set_source_rgba(cr, kTabHairline.red, kTabHairline.green, kTabHairline.blue, kTabHairline.alpha);
            cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, line);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }
}

// --- touches ---

void TabBar::touchesBegan(const std::vector<Touch*>& /*touches*/, const Event& /*event*/) {}
void TabBar::touchesMoved(const std::vector<Touch*>& /*touches*/, const Event& /*event*/) {}
void TabBar::touchesCancelled(const std::vector<Touch*>& /*touches*/, const Event& /*event*/) {}

// Selection depends on where the finger lifts, not where it landed, so sliding to another tab
// before release picks that one. A cancelled touch selects nothing.
void TabBar::touchesEnded(const std::vector<Touch*>& touches, const Event& /*event*/) {
    if (touches.empty() || !touches.front())
        return;
    handleTap(touches.front()->locationInView(this));
}

void TabBar::handleTap(Point point) {
    // A finger lifted outside the bar selects nothing.
    if (!bounds().contains(point) || items_.empty())
        return;
    for (size_t i = 0; i < items_.size(); ++i)
        if (itemFrame(i).contains(point)) {
            selectItemFromUser(i);
            return;
        }
}

// The order matters: shouldSelect_ can refuse before anything changes, and by the time the
// delegate and didSelect_ run the new selection is in place. Tapping the selected tab goes through
// the same steps, so callbacks hear about repeated taps too.
void TabBar::selectItemFromUser(size_t index) {
    if (index >= items_.size())
        return;
    // Holding its own pointer keeps the item valid even if a callback replaces the bar's items.
    auto item = items_[index];
    if (!item->isEnabled())
        return;
    // Keeps the bar alive through callbacks that may tear down its owner.
    auto keep = shared_from_this();
    if (shouldSelect_ && !shouldSelect_(index))
        return;
    setSelectedItem(item);
    if (auto delegate = delegate_.lock())
        delegate->tabBarDidSelectItem(*this, *item);
    if (didSelect_) {
        // Runs a copy, since the callback may call setTapHandlers and replace the stored function
        // while it is executing.
        auto handler = didSelect_;
        handler(index);
    }
}

} // namespace ui
