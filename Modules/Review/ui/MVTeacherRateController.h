#pragma once

#include "ReviewUI/MVStudentRateController.h"

#include "Chat/MVChatSessionBase.h"
#include "Chat/MVChatSessionSingle.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"

#include <cstdint>
#include <memory>
#include <string>

// The teacher's comment to the student after any paid call other than a level test: the income from the call,
// its discount line when it had one, and a comment that goes to the student as a one-to-one chat text. Sending
// closes the screen and, once it has gone, opens the conversation with the student, where the message's delivery
// shows. Main run loop only.
class MVTeacherRateController : public MVAutoHideKeyboardViewController,
                                public ui::TextViewDelegate,
                                public MVChatSessionBaseDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherRateController";
    static constexpr const char* kChatScreenClass = "MVChatSingleController";
    static constexpr const char* kEvent = "t_evaluate_page";
    static constexpr const char* kTagShown = "t_tag_页面进入";
    static constexpr const char* kTagSent = "t_tag_点评成功（发送成功才算）";
    static constexpr int64_t kHelpPageType = 14;
    static constexpr double kTopGap = 94;
    static constexpr double kDiscountGap = 15;
    static constexpr double kKeyboardGap = 15;
    static constexpr double kKeyboardAnimation = 0.3;

    static std::shared_ptr<MVTeacherRateController> initWithUser(std::shared_ptr<MVUserModel> user, double payment,
                                                                 std::string discount);
    ~MVTeacherRateController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void onFinish();
    void onHelp();
    void onDismiss();

    void chatMessageListChangedWithShouldScrollToBottom(bool) override {}
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide();

    bool textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                         const std::string& replacementText) override;
    void textViewDidChange(ui::TextView& textView) override;

    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    double payment() const { return payment_; }
    const std::string& discount() const { return discount_; }
    const std::shared_ptr<MVChatSessionSingle>& chatSession() const { return chatSession_; }
    double topGap() const { return topGap_; }
    double discountGap() const { return discountGap_; }
    const std::shared_ptr<ui::Label>& incomeTitleLabel() const { return incomeTitleLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Label>& discountLabel() const { return discountLabel_; }
    const std::shared_ptr<MVRateCommentTextView>& commentTextView() const { return commentTextView_; }
    const std::shared_ptr<ui::Button>& finishButton() const { return finishButton_; }
    const std::shared_ptr<ui::Button>& helpButton() const { return helpButton_; }

private:
    void buildUI();
    // Hands the comment to the conversation's session; false when there is no conversation to send in.
    bool sendComment(const std::string& text);

    std::shared_ptr<MVUserModel> user_;
    double payment_ = 0;
    std::string discount_;
    std::shared_ptr<MVChatSessionSingle> chatSession_;
    double topGap_ = kTopGap;
    double discountGap_ = kDiscountGap;

    std::shared_ptr<ui::Label> incomeTitleLabel_;
    std::shared_ptr<ui::Label> amountLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Label> discountLabel_;
    std::shared_ptr<MVRateCommentTextView> commentTextView_;
    std::shared_ptr<ui::Button> finishButton_;
    std::shared_ptr<ui::Button> helpButton_;
    platform::NotificationToken keyboardShowToken_, keyboardHideToken_;
};
