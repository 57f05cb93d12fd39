#pragma once

#include "ReviewUI/MVEvaluateStarCell.h"

#include "Chat/MVCheckInShareModel.h"
#include "Course/MVCourseInfoModel.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The comment box: a text view with a grey placeholder while it is empty.
class MVRateCommentTextView : public ui::TextView {
public:
    MVRateCommentTextView();
    void setPlaceholder(const std::string& placeholder);
    void updatePlaceholder();
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};

// A rating form's table made room for a keyboard of the height: its bottom inset becomes the height and the gap,
// and the content moves up until the comment box and the finish button below it end the gap above the keyboard,
// so the keyboard never hides the way to finish. Where both do not fit under the bar, the box stays whole in view
// and the button is a drag of the table away.
void liftRateFormForKeyboard(ui::TableView& table, const ui::View& root, const ui::View& commentBox,
                             const ui::View& finishButton, double keyboardHeight, double gap);

// The student's rating of a teacher (or of the call's course) after a paid call: one row of five stars per rating
// category of the configuration, an optional comment and the finish button. Every category needs a star; the
// service's acceptance is announced ("GlobalNotificationEvaluateSuccess") and closes the screen. When the call
// earned a check-in, its share sheet opens once the screen has gone. Main run loop only.
class MVStudentRateController : public MVStaticTableViewController,
                                public ui::TextViewDelegate,
                                public MVEvaluateStarCellDelegate {
public:
    static constexpr const char* kClassName = "MVStudentRateController";
    // Posted after a rating the service took, without object; userInfo {"mid": the rated teacher's id (int64_t)}.
    static constexpr const char* kEvaluateSuccessNotification = "GlobalNotificationEvaluateSuccess";
    static constexpr const char* kEvent = "s_evaluate_page";
    static constexpr const char* kTagRated = "s_tag_评分成功（成功评分就算）";
    static constexpr const char* kShareEvent = "s_check_in_share_page";
    static constexpr const char* kShareTagOpened = "s_tag_页面进入";
    static constexpr double kKeyboardGap = 15;

    // The rounded mean score (0 to 10) and the comment.
    using EvaluateSuccessBlock = std::function<void(uint64_t score, const std::string& text)>;

    static std::shared_ptr<MVStudentRateController> initWithUser(std::shared_ptr<MVUserModel> user,
                                                                 std::shared_ptr<MVCourseInfoModel> course,
                                                                 int64_t orderId, int64_t duration, double payment,
                                                                 std::shared_ptr<MVCheckInShareModel> checkInShare);
    ~MVStudentRateController() override;

    void setEvaluateSuccessBlock(EvaluateSuccessBlock block) { evaluateSuccessBlock_ = std::move(block); }

    // The scores' mean rounded half away from zero; 0 without scores. Any thread.
    static uint64_t meanScore(const std::vector<uint64_t>& scores);
    // "通话时长：…" for a call of that many seconds: minutes and seconds up to an hour, else hours too. Any
    // thread.
    static std::string durationText(int64_t duration);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;

    void onFinish();
    void onBack();
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide();

    void starWithEvaluateStarCell(MVEvaluateStarCell& cell, uint64_t score) override;
    bool textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                         const std::string& replacementText) override;
    void textViewDidChange(ui::TextView& textView) override;

    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    int64_t orderId() const { return orderId_; }
    int64_t duration() const { return duration_; }
    double payment() const { return payment_; }
    const std::shared_ptr<MVCheckInShareModel>& checkInShare() const { return checkInShare_; }
    const std::vector<uint64_t>& scores() const { return scores_; }
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::shared_ptr<MVEvaluateStarCell>>& starCells() const { return starCells_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<MVRateCommentTextView>& commentTextView() const { return commentTextView_; }
    const std::shared_ptr<ui::Button>& finishButton() const { return finishButton_; }
    bool isCheckInShareOpened() const { return checkInShareOpened_; }

private:
    void buildUI();
    void buildRows();
    bool isFirstScreen() const;
    void openCheckInShare();

    std::shared_ptr<MVUserModel> user_;
    std::shared_ptr<MVCourseInfoModel> course_;
    int64_t orderId_ = 0;
    int64_t duration_ = 0;
    double payment_ = 0;
    std::shared_ptr<MVCheckInShareModel> checkInShare_;
    std::vector<uint64_t> scores_;
    std::vector<std::string> names_;
    std::vector<std::string> keys_;
    EvaluateSuccessBlock evaluateSuccessBlock_;

    std::vector<std::shared_ptr<MVEvaluateStarCell>> starCells_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> amountLabel_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<MVRateCommentTextView> commentTextView_;
    std::shared_ptr<ui::Button> finishButton_;
    platform::NotificationToken keyboardShowToken_, keyboardHideToken_;
    bool checkInShareOpened_ = false;
};
