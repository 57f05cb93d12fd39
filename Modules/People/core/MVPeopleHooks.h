#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class MVUserBadgeModel;
class MVUserModel;
class QBModel;

// What the people core asks of the people pages above it, which install it.

// What puts the queue's badges on screen: `show` shows a badge's pop-up, calls `hidden` once it has left the
// screen, and answers what takes that pop-up away, which answers whether it is still there (its `hidden`
// follows). Until one is installed the badges wait in the queue.
struct MVUserBadgePresenter {
    using Hide = std::function<bool()>;
    std::function<Hide(const std::shared_ptr<MVUserBadgeModel>& badge, std::function<void()> hidden)> show;
};

// What the teacher's missing-information prompt needs of the screens: the class name of the screen on top, the
// alert with its one button, and the presenting of a screen by its class name in a navigation of its own. Until
// it is installed there is no prompt.
struct MVTeacherInfoHintPresenter {
    std::function<std::string()> currentScreen;
    std::function<void(const std::string& title, const std::string& text, const std::string& button,
                       std::function<void()> onButton)>
        showAlert;
    std::function<void(const std::string& screen)> presentScreen;
};

// Asks the service for the student's balance in yuan (MVStudentProfileManager::setBalanceRequest). The wallet
// installs it at start-up.
using MVStudentBalanceRequest =
    std::function<void(std::function<void(double balance)> success, MVErrorFailure failure)>;
// The teacher's balance in yuan with the wallet's tips and withdrawal account
// (MVTeacherProfileManager::setBalanceRequest).
using MVTeacherBalanceRequest = std::function<void(
    std::function<void(const std::optional<std::string>& withdrawTip, const std::optional<std::string>& salaryTip,
                       const std::shared_ptr<QBModel>& withdrawAccount, double balance)>
        success,
    MVErrorFailure failure)>;

// Hands a changed person to the chat manager (MVChatUserUpdate::setUpdateUserHandler), which installs it when it
// starts.
using MVChatUserUpdateHandler = std::function<void(const std::shared_ptr<MVUserModel>& user)>;
