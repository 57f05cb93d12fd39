#pragma once

#include "BookingUI/MVReserveTextView.h"

#include "Booking/MVReserveModel.h"

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "ui/Button.h"

#include <functional>
#include <memory>
#include <string>

// Posted once per cancelled booking, without object; userInfo {"reserve": the booking as a
// std::shared_ptr<MVReserveModel>}.
inline constexpr char kNotificationCancelReserve[] = "NotificationCancelReserve";

// The cancel form of a booking, for its student or its teacher: a reason is required, and the service either
// cancels at once or asks for consent first, in which case its own question is put to the user before the second
// request. The host's block runs once, as the screen leaves after a cancel; the booking itself is the host's to
// change. Main run loop only.
class MVCancelReserveController : public MVAutoHideKeyboardViewController {
public:
    static constexpr const char* kClassName = "MVCancelReserveController";
    static constexpr const char* kEvent = "s_cancel_appoint";
    static constexpr const char* kTagCancelledAtOnce = "s_tag_6小时外成功取消预约（我的预约界面）";
    static constexpr const char* kTagCancelledAfterConsent = "s_tag_6小时内成功取消预约（我的预约界面）";

    explicit MVCancelReserveController(std::shared_ptr<MVReserveModel> reserve);

    void setCancelReserveSuccessBlock(std::function<void()> block) { cancelReserveSuccessBlock_ = std::move(block); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The typed reason, white space and line breaks trimmed from both ends.
    std::string getReason() const;
    void onCancelReserve();
    // After a cancel: the host's block, then away. With a typed reason: asks first. Otherwise away at once.
    void popSelf() override;

    const std::shared_ptr<MVReserveTextView>& textViewReason() const { return textViewReason_; }
    const std::shared_ptr<ui::Button>& bnCancelReserve() const { return bnCancelReserve_; }
    const std::shared_ptr<MVReserveModel>& reserve() const { return reserve_; }
    bool isCancelReserveSuccess() const { return isCancelReserveSuccess_; }

private:
    void buildUI();
    void askForConsent(const std::string& question);
    void unsubscribe();
    void cancelReserveSucceeded(const char* tag);

    std::shared_ptr<MVReserveTextView> textViewReason_;
    std::shared_ptr<ui::Button> bnCancelReserve_;
    std::shared_ptr<MVReserveModel> reserve_;
    bool isCancelReserveSuccess_ = false;
    std::function<void()> cancelReserveSuccessBlock_;
};
