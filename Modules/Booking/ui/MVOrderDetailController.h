#pragma once

#include "Booking/MVOrderModel.h"
#include "BookingUI/MVBookingStyle.h"

#include "Interface/Base/MVViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <functional>
#include <memory>

// One partner order: its facts, how the call reaches the teacher, and the three actions. "开始接听" has the
// teacher's phone rung and leaves the screen open; completing (no question asked) or cancelling (after a
// confirmation) marks the order done and leaves the screen. The block set by the opener hears, when the screen
// goes away, whether the order was done here.
class MVOrderDetailController : public MVViewController {
public:
    static constexpr const char* kClassName = "MVOrderDetailController";
    static constexpr ui::Color kBorderColor = MVBookingStyle::kOrderButtonBorder;
    static constexpr double kCornerRadius = 4;

    using DellocBlock = std::function<void(bool isDelete)>;

    explicit MVOrderDetailController(std::shared_ptr<MVOrderModel> order);
    ~MVOrderDetailController() override;

    void viewDidLoad() override;

    void onStartAnswer();
    void onCancelOrder();
    void onCompleteOrder();

    bool isDelete() const { return isDelete_; }
    const DellocBlock& dellocOrderDetailControllerBlock() const { return dellocOrderDetailControllerBlock_; }
    void setDellocOrderDetailControllerBlock(DellocBlock block) {
        dellocOrderDetailControllerBlock_ = std::move(block);
    }
    const std::shared_ptr<MVOrderModel>& order() const { return order_; }

    std::shared_ptr<ui::Label> studentTelLabel() const { return studentTelLabel_.lock(); }
    std::shared_ptr<ui::Label> submitTimeLabel() const { return submitTimeLabel_.lock(); }
    std::shared_ptr<ui::Label> unFinishedDurationLabel() const { return unFinishedDurationLabel_.lock(); }
    ui::LayoutConstraintRef separatorBottomViewHeightCt() const { return separatorBottomViewHeightCt_.lock(); }
    std::shared_ptr<ui::Label> hintLabelOne() const { return hintLabelOne_.lock(); }
    std::shared_ptr<ui::Label> hintLabelTwo() const { return hintLabelTwo_.lock(); }
    std::shared_ptr<ui::Button> bnStartAnswer() const { return bnStartAnswer_.lock(); }
    std::shared_ptr<ui::Button> bnCancelOrder() const { return bnCancelOrder_.lock(); }
    std::shared_ptr<ui::Button> bnCompleteOrder() const { return bnCompleteOrder_.lock(); }

private:
    void buildUI();
    void updateOrder(int64_t updateType, const char* successText);

    bool isDelete_ = false;
    DellocBlock dellocOrderDetailControllerBlock_;
    std::shared_ptr<MVOrderModel> order_;
    std::weak_ptr<ui::Label> studentTelLabel_;
    std::weak_ptr<ui::Label> submitTimeLabel_;
    std::weak_ptr<ui::Label> unFinishedDurationLabel_;
    std::weak_ptr<ui::LayoutConstraint> separatorBottomViewHeightCt_;
    std::weak_ptr<ui::Label> hintLabelOne_;
    std::weak_ptr<ui::Label> hintLabelTwo_;
    std::weak_ptr<ui::Button> bnStartAnswer_;
    std::weak_ptr<ui::Button> bnCancelOrder_;
    std::weak_ptr<ui::Button> bnCompleteOrder_;
};
