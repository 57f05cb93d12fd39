#pragma once

#include "Interface/PopView/QBPopView.h"

#include "ui/Button.h"
#include "ui/DatePicker.h"

#include <memory>

class MVBirthdayViewDelegate {
public:
    virtual ~MVBirthdayViewDelegate() = default;
    // Seconds since 1970.
    virtual void okPressedWithDate(double date) = 0;
    virtual void dateChangedWithDate(double /*date*/) {}
    virtual void cancelPressed() {}
};

// The date pop-up of the birthday: a date-only picker with OK and cancel, sliding up from the bottom. It goes
// with the screen it was opened for.
class MVBirthdayView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVBirthdayView";
    static constexpr double kPopHeight = 271;

    MVBirthdayView(const std::shared_ptr<MVBirthdayViewDelegate>& delegate, double date);

    void onOk();
    void onCancel();
    void datePickerChanged();

    const std::shared_ptr<ui::DatePicker>& datePicker() const { return datePicker_; }
    const std::shared_ptr<ui::Button>& okButton() const { return okButton_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }

protected:
    void didAttach() override;

private:
    static void registerNib();

    std::shared_ptr<ui::DatePicker> datePicker_;
    std::shared_ptr<ui::Button> okButton_, cancelButton_;
    std::weak_ptr<MVBirthdayViewDelegate> delegate_;
};
