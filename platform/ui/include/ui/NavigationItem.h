#pragma once

#include "ui/BarButtonItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class View;

// What a navigation bar shows for one screen: a title or title view and the buttons on either side.
// Changes are reported to the bar that shows the item, which lays out again.
class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}
    ~NavigationItem();

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    // Shown in place of the title when set.
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);

    // The first of the items, or none.
    BarButtonItemRef leftBarButtonItem() const;
    BarButtonItemRef rightBarButtonItem() const;
    // One item makes a one-element list; none empties it.
    void setLeftBarButtonItem(BarButtonItemRef item);
    void setRightBarButtonItem(BarButtonItemRef item);
    // Left items run from the left edge inward; right items from the right edge inward (the first is
    // outermost).
    const std::vector<BarButtonItemRef>& leftBarButtonItems() const { return left_; }
    const std::vector<BarButtonItemRef>& rightBarButtonItems() const { return right_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemRef> items);
    void setRightBarButtonItems(std::vector<BarButtonItemRef> items);

    // The item the next screen's bar shows to come back here.
    const BarButtonItemRef& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemRef item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

    // The showing bar installs it; one listener. Item changes inside the lists are forwarded too.
    void setChangeHandler(std::function<void()> handler);

private:
    void notifyChanged();
    void watch(const BarButtonItemRef& item);

    std::optional<std::string> title_;
    std::shared_ptr<View> titleView_;
    std::vector<BarButtonItemRef> left_;
    std::vector<BarButtonItemRef> right_;
    BarButtonItemRef back_;
    bool hidesBackButton_ = false;
    std::function<void()> changed_;
};

using NavigationItemRef = std::shared_ptr<NavigationItem>;

} // namespace ui
