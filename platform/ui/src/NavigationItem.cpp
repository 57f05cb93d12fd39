/*
 * Holds what a navigation bar would show for one screen: title, title view, bar button items and
 * the back button. The setters store a value and then report through the single change handler;
 * the title, title view and back-button flag skip the report when nothing changed. Items are
 * watched too, so an edit to an installed item reaches the same handler.
 */
#include "ui/NavigationItem.h"

#include "platform/WeakCall.h"
#include "ui/View.h"

namespace ui {

NavigationItem::~NavigationItem() = default;

void NavigationItem::setTitle(std::optional<std::string> title) {
    if (title_ == title)
        return;
    title_ = std::move(title);
    notifyChanged();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    if (titleView_ == view)
        return;
    titleView_ = std::move(view);
    notifyChanged();
}

BarButtonItemRef NavigationItem::leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_.front();
}
BarButtonItemRef NavigationItem::rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front();
}

// A null item becomes an empty list, so passing null clears the whole side, not just its first
// item.
void NavigationItem::setLeftBarButtonItem(BarButtonItemRef item) {
    std::vector<BarButtonItemRef> items;
    if (item)
        items.push_back(std::move(item));
    setLeftBarButtonItems(std::move(items));
}

void NavigationItem::setRightBarButtonItem(BarButtonItemRef item) {
    std::vector<BarButtonItemRef> items;
    if (item)
        items.push_back(std::move(item));
    setRightBarButtonItems(std::move(items));
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemRef> items) {
    // Nulls go first because watch() dereferences each item.
    std::erase(items, nullptr);
    left_ = std::move(items);
    for (auto& item : left_)
        watch(item);
    notifyChanged();
}

void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemRef> items) {
    std::erase(items, nullptr);
    right_ = std::move(items);
    for (auto& item : right_)
        watch(item);
    notifyChanged();
}

void NavigationItem::setBackBarButtonItem(BarButtonItemRef item) {
    back_ = std::move(item);
    if (back_)
        watch(back_);
    notifyChanged();
}

void NavigationItem::setHidesBackButton(bool hides) {
    if (hidesBackButton_ == hides)
        return;
    hidesBackButton_ = hides;
    notifyChanged();
}

void NavigationItem::setChangeHandler(std::function<void()> handler) {
    changed_ = std::move(handler);
}

void NavigationItem::watch(const BarButtonItemRef& item) {
    // Weak, so an item kept by its owner does not keep this navigation item alive.
    std::weak_ptr<NavigationItem> weak = weak_from_this();
    // An item has one change handler set here, so installing it replaces the handler it was given
    // before.
    item->setChangeHandler(platform::weakCall(weak, &NavigationItem::notifyChanged));
}

void NavigationItem::notifyChanged() {
    if (changed_) {
        // The handler may call setChangeHandler; calling a copy keeps the running function from
        // being destroyed under itself.
        auto handler = changed_;
        handler();
    }
}

} // namespace ui
