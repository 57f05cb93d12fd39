#pragma once

#include "LiveUI/MVDatePickerView.h"
#include "LiveUI/MVLiveFormRows.h"
#include "LiveUI/MVSelecteDurationViewController.h"
#include "LiveUI/MVTeacherCreateLiveSetPriceViewController.h"

#include "Live/MVLiveModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVTeacherCreateLiveViewController;

class MVTeacherCreateLiveViewControllerDelegate {
public:
    virtual ~MVTeacherCreateLiveViewControllerDelegate() = default;
    // The form stays open: the delegate closes it.
    virtual void controllerDidCreateLive(MVTeacherCreateLiveViewController& controller,
                                         const std::shared_ptr<MVLiveModel>& live) = 0;
};

// The teacher's form for a new live: title, start time, duration, price, brief and cover. The fields are checked
// in a fixed order with one message for the first failure, the teacher confirms (start, length and price cannot
// change afterwards), and the live is created; the new live goes to the delegate. Leaving always asks first.
class MVTeacherCreateLiveViewController : public MVStaticTableViewController,
                                          public MVDatePickerViewDelegate,
                                          public MVSelecteDurationViewControllerDelegate,
                                          public MVTeacherCreateLiveSetPriceViewControllerDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherCreateLiveViewController";
    static constexpr int64_t kDefaultDurationMin = 60;
    // A title of this many display units or more is too long (15 units, stated as 30 half-width characters).
    static constexpr int64_t kTitleTooLongUnits = 16;
    // A brief needs more display units than this.
    static constexpr int64_t kBriefTooShortUnits = 79;
    static constexpr double kCoverWidthRatio = 160.0 / 375.0;

    // What the checks read; the message of the first failing check, nothing when all pass.
    struct Fields {
        std::string title; // as typed
        bool hasStartTime = false;
        int64_t durationMin = 0;
        bool hasPrice = false;
        std::string brief; // as typed
        bool hasCover = false;
    };
    static std::optional<std::string> firstFailure(const Fields& fields);
    static std::vector<int64_t> durationItems() { return {30, 60, 90, 120, 150, 180}; }
    // "%@-%@-%@ %02lu:%02lu" of the local calendar.
    static std::string startTimeText(double date);

    ~MVTeacherCreateLiveViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;

    void onStartTime();
    void onDuration();
    void onPrice();
    void onCover();
    void onOk();
    // The confirmed creation, as the alert's "确认创建" runs it.
    void createLive();

    void datePickerViewOkPressedWithDate(MVDatePickerView& view, double date) override;
    void controllerSelectWithDuration(MVSelecteDurationViewController& controller, int64_t duration) override;
    void controllerDidFinishedWithPrice(MVTeacherCreateLiveSetPriceViewController& controller, int64_t price) override;
    // The cover the picker handed back.
    void setCoverImage(const ui::ImageRef& image);

    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide();

    std::shared_ptr<MVTeacherCreateLiveViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVTeacherCreateLiveViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::shared_ptr<QBTableViewCell>& editTitleCell() const { return editTitleCell_; }
    const std::shared_ptr<QBTableViewCell>& editStartTimeCell() const { return editStartTimeCell_; }
    const std::shared_ptr<QBTableViewCell>& editDurationCell() const { return editDurationCell_; }
    const std::shared_ptr<QBTableViewCell>& editPriceCell() const { return editPriceCell_; }
    const std::shared_ptr<QBTableViewCell>& editBriefCell() const { return editBriefCell_; }
    const std::shared_ptr<QBTableViewCell>& editCoverCell() const { return editCoverCell_; }
    const std::shared_ptr<ui::TextField>& titleCellTextField() const { return titleCellTextField_; }
    const std::shared_ptr<ui::TextField>& startTimeCellTextField() const { return startTimeCellTextField_; }
    const std::shared_ptr<ui::TextField>& durationCellTextField() const { return durationCellTextField_; }
    const std::shared_ptr<ui::TextField>& priceCellTextField() const { return priceCellTextField_; }
    const std::shared_ptr<MVLiveBriefTextView>& briefCellTextView() const { return briefCellTextView_; }
    const std::shared_ptr<ui::Button>& bnCover() const { return bnCover_; }
    const std::shared_ptr<ui::ImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::Label>& coverCellTipLabel() const { return coverCellTipLabel_; }
    double titleWidth() const { return titleWidth_; }
    const std::optional<double>& startTimeDate() const { return startTimeDate_; }
    int64_t durationMin() const { return durationMin_; }
    int64_t price() const { return price_; }
    const ui::ImageRef& coverImege() const { return coverImege_; }

private:
    void buildUI();
    void buildTableView();

    std::weak_ptr<MVTeacherCreateLiveViewControllerDelegate> delegate_;
    std::shared_ptr<QBTableViewCell> editTitleCell_, editStartTimeCell_, editDurationCell_, editPriceCell_,
        editBriefCell_, editCoverCell_;
    std::shared_ptr<ui::TextField> titleCellTextField_, startTimeCellTextField_, durationCellTextField_,
        priceCellTextField_;
    std::shared_ptr<MVLiveBriefTextView> briefCellTextView_;
    std::shared_ptr<ui::Button> bnCover_;
    std::shared_ptr<ui::ImageView> coverImageView_;
    std::shared_ptr<ui::Label> coverCellTipLabel_;
    double titleWidth_ = 0;
    std::optional<double> startTimeDate_;
    int64_t durationMin_ = kDefaultDurationMin;
    int64_t price_ = 0;
    ui::ImageRef coverImege_;
    platform::NotificationToken keyboardShowToken_, keyboardHideToken_;
};
