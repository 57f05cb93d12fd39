/*
 * Keeps the content, look and action of one bar entry and makes the view that represents it. The
 * factories fill in a bare item, and the setters store a new value and tell the listener in
 * changed_. barView builds a button on first request, refreshButton copies the stored state into
 * it, and a touch on it ends in performAction. A custom view takes the button's place, and spaces
 * have no view at all.
 */
#include "ui/BarButtonItem.h"

#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace ui {

namespace {

// The platform's titles for system items that are not spaces.
const char* systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Add:
        return "+";
    default:
        return "";
    }
}

} // namespace

BarButtonItem::~BarButtonItem() = default;

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImageRef image, BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->systemItem_ = systemItem;
    item->action_ = std::move(action);
    // Spaces keep title_ unset. Of the other items only Done changes the style, which
    // refreshButton turns into a bold font.
    if (systemItem != BarButtonSystemItem::FixedSpace && systemItem != BarButtonSystemItem::FlexibleSpace) {
        item->title_ = systemItemTitle(systemItem);
        if (systemItem == BarButtonSystemItem::Done)
            item->style_ = BarButtonItemStyle::Done;
    }
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = withSystemItem(BarButtonSystemItem::FixedSpace);
    // barView returns null for a space, so its size can only be read from the item.
    item->width_ = width;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return withSystemItem(BarButtonSystemItem::FlexibleSpace);
}

// The old view is taken out of its superview before it is let go, or it would stay on display.
// Setting the same view again changes nothing and notifies nobody.
void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    if (customView_ == view)
        return;
    if (customView_ && customView_->superview())
        customView_->removeFromSuperview();
    customView_ = std::move(view);
    notifyChanged();
}

void BarButtonItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    refreshButton();
    notifyChanged();
}

void BarButtonItem::setImage(ImageRef image) {
    image_ = std::move(image);
    refreshButton();
    notifyChanged();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    refreshButton();
    notifyChanged();
}

void BarButtonItem::setWidth(double width) {
    width_ = width;
    notifyChanged();
}

// An unchanged value returns early, so it causes no notification.
void BarButtonItem::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    refreshButton();
    notifyChanged();
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    if (customView_)
        customView_->setTintColor(color);
    // Before barView has run there is no button to tint; barView applies the stored colour when it
    // makes one.
    if (button_)
        button_->setTintColor(color);
    notifyChanged();
}

// Does nothing if the item is disabled or has no action, so a call from code obeys the same rule
// as a touch.
void BarButtonItem::performAction() {
    if (!enabled_ || !action_)
        return;
    // Copied so an action that replaces itself does not destroy the running function.
    Action action = action_;
    action();
}

// A custom view wins over everything else, then spaces give null. Otherwise the same button comes
// back on each call, so changes made to the item later reach the one already in the bar.
std::shared_ptr<View> BarButtonItem::barView() {
    if (customView_)
        return customView_;
    if (isFixedSpace() || isFlexibleSpace())
        return nullptr;
    if (!button_) {
        auto button = Button::buttonWithType(ButtonType::System);
        // Weak, because the item owns the button and a strong capture would keep both alive for
        // good.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button->addAction(
            [weak](Control&, const Event*) {
                if (auto self = weak.lock())
                    self->performAction();
            },
            ControlEventTouchUpInside);
        // Assigned before refreshButton, which works on button_ and returns at once while it is
        // null.
        button_ = button;
        if (tintColor_)
            button_->setTintColor(tintColor_);
        refreshButton();
    }
    return button_;
}

// Does nothing until barView has made the button, which then picks up all the stored state in one
// go.
void BarButtonItem::refreshButton() {
    auto button = std::dynamic_pointer_cast<Button>(button_);
    if (!button)
        return;
    // An image displaces the title, which stays stored and returns when the image is cleared.
    button->setTitle(image_ ? std::nullopt : title_, ControlStateNormal);
    button->setImage(image_, ControlStateNormal);
    button->titleLabel()->setFont(style_ == BarButtonItemStyle::Done ? Font::boldSystemFontOfSize(17)
                                                                     : Font::systemFontOfSize(17));
    button->setEnabled(enabled_);
    // Comes after title, image and font, since the fitted size depends on them. A positive width_
    // then overrides the fitted width: a button that fits in 52 becomes 80 wide with width_ 80 and
    // keeps its height.
    button->sizeToFit();
    if (width_ > 0) {
        Rect frame = button->frame();
        frame.size.width = width_;
        button->setFrame(frame);
    }
}

void BarButtonItem::notifyChanged() {
    if (changed_) {
        // Called through a copy, so a handler may replace or clear changed_ while it runs.
        auto handler = changed_;
        handler();
    }
}

} // namespace ui
