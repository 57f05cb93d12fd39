#pragma once

#include "Interface/Navigation/QBNavigationController.h"

#include <functional>
#include <memory>

// The navigation controller a modal flow runs in. Its dismiss block runs once, when the controller goes away,
// that is after the flow was dismissed and nothing holds it any more.
class MVNavigationController : public QBNavigationController {
public:
    using DismissBlock = std::function<void()>;

    MVNavigationController() = default;
    explicit MVNavigationController(std::shared_ptr<ui::ViewController> rootViewController)
        : QBNavigationController(std::move(rootViewController)) {}
    ~MVNavigationController() override;

    const DismissBlock& dismissBlock() const { return dismissBlock_; }
    void setDismissBlock(DismissBlock block) { dismissBlock_ = std::move(block); }

private:
    DismissBlock dismissBlock_;
};
