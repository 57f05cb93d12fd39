#pragma once

#include "ui/TabBarController.h"

// The base of the application's tab bar controller: a white bar over a one-pixel 0xE0E0E0 line.
class QBTabBarController : public ui::TabBarController {
public:
    static constexpr double kTabBarHeight = 49;

    void viewWillAppear(bool animated) override;
};
