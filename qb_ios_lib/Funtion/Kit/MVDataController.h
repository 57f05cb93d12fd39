#pragma once

#include <memory>

namespace ui {
class ViewController;
}

// What a screen's data controller reports back; screens define their own operations on it.
class MVDataControllerDelegate {
public:
    virtual ~MVDataControllerDelegate() = default;
};

// Base of screen data controllers: knows its screen and its delegate, both weakly.
class MVDataController {
public:
    MVDataController(const std::shared_ptr<ui::ViewController>& viewController,
                     const std::shared_ptr<MVDataControllerDelegate>& delegate)
        : viewController_(viewController), delegate_(delegate) {}
    virtual ~MVDataController() = default;

    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::shared_ptr<ui::ViewController>& controller) { viewController_ = controller; }
    std::shared_ptr<MVDataControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVDataControllerDelegate>& delegate) { delegate_ = delegate; }

private:
    std::weak_ptr<ui::ViewController> viewController_;
    std::weak_ptr<MVDataControllerDelegate> delegate_;
};
