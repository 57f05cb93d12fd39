#pragma once

#include "ui/TabBar.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace ui {

class TabBarController;

// Asked and told only about selections made by tapping the bar.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& /*tabBarController*/, ViewController& /*controller*/) {
        return true;
    }
    virtual void didSelectViewController(TabBarController& /*tabBarController*/, ViewController& /*controller*/) {}
};

// A row of tabs, one child controller each: the selected child's view fills the area above the bar. The bar
// is hidden while the selected child is a navigation controller whose stack asks for it.
class TabBarController : public ViewController {
public:
    static constexpr size_t kNoSelection = std::numeric_limits<size_t>::max();

    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    // The children become these, in this order, and the bar shows their tab bar items. The selected child is
    // kept when it is still among them, else the first is selected.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);

    // kNoSelection without children.
    size_t selectedIndex() const { return selectedIndex_; }
    // An index out of range is ignored with a warning. Appearance calls reach the old and new child only while
    // this controller is on screen.
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    // Ignored for a controller that is not a child.
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    const std::shared_ptr<TabBar>& tabBar();

    std::weak_ptr<TabBarControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The area the selected child's view fills, in this controller's view.
    Rect contentFrame();

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void select(size_t index);
    void showSelected();
    void layoutContent();
    void updateBarVisibility();
    void watchStack(const std::shared_ptr<ViewController>& controller);
    bool shouldSelectFromBar(size_t index);
    void didSelectFromBar(size_t index);

    std::vector<std::shared_ptr<ViewController>> controllers_;
    size_t selectedIndex_ = kNoSelection;
    std::shared_ptr<TabBar> tabBar_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

using TabBarControllerRef = std::shared_ptr<TabBarController>;

} // namespace ui
