#pragma once

#include "ReviewUI/MVEvaluateStarCell.h"
#include "ReviewUI/MVStudentRateController.h"

#include "People/MVUserModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The teacher's evaluation of a student after a level-test call, or later from the pending evaluations: one row
// of five stars per evaluation category of the configuration and a required comment. Every category needs a star
// and the comment a character, in that order; once the service took it the opener hears the order, the own
// profile (its pending count) is refreshed and the screen closes. Main run loop only.
class MVTeacherEvaluateController : public MVStaticTableViewController,
                                    public ui::TextViewDelegate,
                                    public MVEvaluateStarCellDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherEvaluateController";
    static constexpr const char* kEvent = "t_evaluation_chance";
    static constexpr const char* kTagShown = "t_tag_评测页面展示";
    static constexpr const char* kTagEvaluated = "t_tag_评测页面评测成功";
    static constexpr double kKeyboardGap = 15;

    // The evaluated call's order.
    using EvaluateSuccessBlock = std::function<void(int64_t orderId)>;

    static std::shared_ptr<MVTeacherEvaluateController> initWithUser(std::shared_ptr<MVUserModel> user, int64_t orderId,
                                                                     double payment);
    ~MVTeacherEvaluateController() override;

    void setEvaluateSuccessBlock(EvaluateSuccessBlock block) { evaluateSuccessBlock_ = std::move(block); }

    void viewDidLoad() override;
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
    int64_t orderId() const { return orderId_; }
    double payment() const { return payment_; }
    const std::vector<uint64_t>& scores() const { return scores_; }
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::shared_ptr<MVEvaluateStarCell>>& starCells() const { return starCells_; }
    const std::shared_ptr<ui::Label>& incomeTitleLabel() const { return incomeTitleLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<MVRateCommentTextView>& commentTextView() const { return commentTextView_; }
    const std::shared_ptr<ui::Button>& finishButton() const { return finishButton_; }

private:
    void buildUI();
    void buildRows();
    bool isFirstScreen() const;

    std::shared_ptr<MVUserModel> user_;
    int64_t orderId_ = 0;
    double payment_ = 0;
    std::vector<uint64_t> scores_;
    std::vector<std::string> names_;
    std::vector<std::string> keys_;
    EvaluateSuccessBlock evaluateSuccessBlock_;

    std::vector<std::shared_ptr<MVEvaluateStarCell>> starCells_;
    std::shared_ptr<ui::Label> incomeTitleLabel_;
    std::shared_ptr<ui::Label> amountLabel_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<MVRateCommentTextView> commentTextView_;
    std::shared_ptr<ui::Button> finishButton_;
    platform::NotificationToken keyboardShowToken_, keyboardHideToken_;
};
