#pragma once

#include "ui/NavigationController.h"

#include <memory>

// The base of the application's navigation controllers; the platform's behaviour as it stands.
class QBNavigationController : public ui::NavigationController {
public:
    QBNavigationController() = default;
    explicit QBNavigationController(std::shared_ptr<ui::ViewController> rootViewController)
        : ui::NavigationController(std::move(rootViewController)) {}
};
