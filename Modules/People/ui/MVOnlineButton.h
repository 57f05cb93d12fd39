#pragma once

#include "ui/Button.h"

#include <cstdint>

// The teacher's start/stop-taking-calls button. Its look follows the review state first: only an approved
// teacher can tap it, and then it shows what a tap asks for.
class MVOnlineButton : public ui::Button {
public:
    static constexpr int64_t kActionOnline = 1;
    static constexpr int64_t kActionOffline = 3;

    MVOnlineButton();

    int64_t action() const { return action_; }
    // Stores the action, then shows it as the review state allows.
    void setAction(int64_t action);
    int64_t verifyStatus() const { return verifyStatus_; }
    // 0 approved, 1 under review, 2 profile incomplete, 3 rejected; re-applies the current action.
    void setVerifyStatus(int64_t verifyStatus);

private:
    int64_t action_ = kActionOffline;
    int64_t verifyStatus_ = 0;
};
