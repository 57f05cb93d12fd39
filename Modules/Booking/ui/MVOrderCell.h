#pragma once

#include "Booking/MVOrderModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"

#include <memory>

// One partner order in the teacher's list: the student's phone number, when the order was placed and the
// minutes left.
class MVOrderCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVOrderCell";

    static std::shared_ptr<MVOrderCell> cell();
    static double cellHeight() { return 70; }

    MVOrderCell();
    void awakeFromNib() override;

    void setCellWithOrder(const std::shared_ptr<MVOrderModel>& order);

    std::shared_ptr<ui::Label> studentTelLabel() const { return studentTelLabel_.lock(); }
    std::shared_ptr<ui::Label> submitTimeLabel() const { return submitTimeLabel_.lock(); }
    std::shared_ptr<ui::Label> unFinishedDurationLabel() const { return unFinishedDurationLabel_.lock(); }

private:
    std::weak_ptr<ui::Label> studentTelLabel_;
    std::weak_ptr<ui::Label> submitTimeLabel_;
    std::weak_ptr<ui::Label> unFinishedDurationLabel_;
};
