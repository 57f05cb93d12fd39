#pragma once

#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include "People/MVUserModel.h"

#include <memory>

// A person's page (the student page for identity 1, else the teacher page) and the low-balance alert that
// leads to the top-up screen. Main run loop only.
class MVPageJumpHelper {
public:
    // The page hides the bottom bar when pushed.
    // No person: the teacher page of nobody, as a person with the defaults would open.
    static std::shared_ptr<ui::ViewController>
    userDetailControllerWithUser(const std::shared_ptr<const MVUserModel>& user);
    // Pushed animated; false without a navigation controller.
    static bool pushDetailWithUser(const std::shared_ptr<const MVUserModel>& user,
                                   const std::shared_ptr<ui::NavigationController>& navigationController);
    // On the navigation controller of the visible screen.
    static bool pushDetailWithUser(const std::shared_ptr<const MVUserModel>& user);
    // "您的余额不足，请充值": "取消" only closes; "立即充值" presents the top-up screen with its dismiss button in a
    // new navigation controller from the visible screen.
    static void showNoEnoughMoneyAlert();
    // Lets rows of the interface layer (avatar rows) open a person's page; called once at start-up.
    static void installUserPageRoute();
};
