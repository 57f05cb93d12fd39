#pragma once

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Nib.h"

#include <cstdint>
#include <memory>

class MVScheduleWeekView;

class MVScheduleWeekViewDelegate {
public:
    virtual ~MVScheduleWeekViewDelegate() = default;
    virtual void scheduleWeekView(MVScheduleWeekView& view, int64_t weekDay) = 0;
};

// A weekday over the teacher's open slots of that day, with the button that edits the day: "添加" while the day
// has no open slot, else "修改".
class MVScheduleWeekView : public ui::CollectionReusableView, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVScheduleWeekView";
    static constexpr double kHeight = 45;

    static std::shared_ptr<MVScheduleWeekView> view();
    // The weekday's name, 0 Sunday … 6 Saturday; empty outside.
    static std::string weekDayName(int64_t weekDay);

    MVScheduleWeekView();

    void setViewWithWeekDay(int64_t weekDay, bool isAdd, const std::shared_ptr<MVScheduleWeekViewDelegate>& delegate);
    void onButton();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }
    std::shared_ptr<MVScheduleWeekViewDelegate> delegate() const { return delegate_.lock(); }
    int64_t weekDay() const { return weekDay_; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> button_;
    std::weak_ptr<MVScheduleWeekViewDelegate> delegate_;
    int64_t weekDay_ = 0;
};
