#pragma once

#include "Interface/PopView/QBPopView.h"

#include "ui/Button.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MVDatePickerView;

// Every operation is optional; the base answers by doing nothing.
class MVDatePickerViewDelegate {
public:
    virtual ~MVDatePickerViewDelegate() = default;
    // Dates are seconds since 1970.
    virtual void datePickerViewOkPressedWithDate(MVDatePickerView& /*view*/, double /*date*/) {}
    virtual void datePickerViewDateChangedWithDate(MVDatePickerView& /*view*/, double /*date*/) {}
    virtual void cancelPressedAtDatePickerView(MVDatePickerView& /*view*/) {}
};

// A pop-up from the bottom with a title and a date picker, "取消" and "确定"; either closes it. It sets no
// earliest or latest date and no minute step. It goes with the screen it was opened for.
class MVDatePickerView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVDatePickerView";
    static constexpr double kPopHeight = 271;
    static constexpr int64_t kPickerModeDate = 1;
    static constexpr int64_t kPickerModeDateAndTime = 2;

    MVDatePickerView();

    std::shared_ptr<MVDatePickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVDatePickerViewDelegate>& delegate) { delegate_ = delegate; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // A date moves the picker at once, without animation; none leaves it where it is.
    void setDate(std::optional<double> date);
    int64_t pickerMode() const { return pickerMode_; }
    void setPickerMode(int64_t mode);

    void onOk();
    void onCancel();
    void datePickerChanged();

    const std::shared_ptr<ui::DatePicker>& datePicker() const { return datePicker_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& bnCancel() const { return bnCancel_; }
    const std::shared_ptr<ui::Button>& bnOK() const { return bnOK_; }

protected:
    void didAttach() override;

private:
    static void registerNib();

    std::weak_ptr<MVDatePickerViewDelegate> delegate_;
    std::string title_;
    int64_t pickerMode_ = kPickerModeDate;
    std::shared_ptr<ui::DatePicker> datePicker_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> bnCancel_;
    std::shared_ptr<ui::Button> bnOK_;
};
