/*
 * Shows a teacher the income from a call and sends a written comment to the student as a chat
 * text. The screen is laid out as one column hanging from topGap_, which the keyboard handlers
 * lower and restore to keep the comment box in view. Both the finish button and the Return key
 * lead to onFinish, which checks the text, sends it through sendComment and, on success, dismisses
 * the screen and opens the chat. On failure the screen and its text stay.
 */
#include "ReviewUI/MVTeacherRateController.h"

#include "ReviewUI/MVReviewStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/MVUtils.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::localized;

constexpr double kCommentMargin = 15;
constexpr double kCommentBoxHeight = 120;
constexpr double kCommentFinishHeight = 44;
constexpr double kHelpSide = 30;

std::shared_ptr<ui::Label> commentScreenLabel(const ui::Font& font, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(color);
    label->setFont(font);
    return label;
}

// Rounds up to a whole unit, so a line measuring 16.4 gets 17 and its glyphs are not cut off.
double lineHeight(const std::shared_ptr<ui::Label>& label) {
    return std::ceil(label->sizeThatFits({}).height);
}

} // namespace

// The values are set before the view loads, because buildUI reads them once to fill the labels. A
// null user is replaced by a new model, so user_ is set from here on.
std::shared_ptr<MVTeacherRateController> MVTeacherRateController::initWithUser(std::shared_ptr<MVUserModel> user,
                                                                               double payment, std::string discount) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVTeacherRateController>();
    screen->user_ = user ? std::move(user) : MVUserModel::create();
    screen->payment_ = payment;
    screen->discount_ = std::move(discount);
    return screen;
}

MVTeacherRateController::~MVTeacherRateController() = default;

void MVTeacherRateController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLoad();
    buildUI();
    // Logged once per view load, not each time the screen comes back to the front.
    MVAnalyticsHelper::teacherEvent(kEvent, kTagShown);
}

// Runs from viewDidLoad and creates all the controls; until then the label, button and text view
// members are null, which the layout and keyboard methods check for.
void MVTeacherRateController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("老师点评"));
    // The column starts at a fixed distance from the top of the view, so automatic insets must not
    // move it as well.
    setAutomaticallyAdjustsScrollViewInsets(false);
    view()->setBackgroundColor(ui::Color::whiteColor());
    // The controls belong to this controller and keep their handlers, so a strong reference in a
    // handler would form a cycle and the screen would never be freed.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
        platform::weakCall(weak, &MVTeacherRateController::onDismiss));

    incomeTitleLabel_ = commentScreenLabel(UIFontEnlargedFontSize::systemFontOfSize(14), MVReviewStyle::kCallFacts);
    incomeTitleLabel_->setText(localized("本次收入"));
    amountLabel_ = commentScreenLabel(UIFontEnlargedFontSize::boldSystemFontOfSize(22), MVReviewStyle::kCallFacts);
    amountLabel_->setText(platform::fillPlaceholders("￥%@", {MVUtils::priceStringWithPrice(payment_)}));
    tipLabel_ = commentScreenLabel(UIFontEnlargedFontSize::systemFontOfSize(12), MVReviewStyle::kHint);
    tipLabel_->setText(localized("好点评会增加上课机会哦"));
    discountLabel_ = commentScreenLabel(UIFontEnlargedFontSize::systemFontOfSize(13), MVReviewStyle::kHint);
    discountLabel_->setNumberOfLines(0);
    // A discount of blanks is still the order's line and shows as it came.
    discountLabel_->setText(discount_);
    discountLabel_->setHidden(discount_.empty());
    // The gap goes together with the hidden line, so an order without a discount leaves no hole
    // above the comment box.
    discountGap_ = discount_.empty() ? 0 : kDiscountGap;

    commentTextView_ = ui::View::create<MVRateCommentTextView>();
    commentTextView_->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    commentTextView_->setReturnKeyType(ui::ReturnKeyType::Done);
    commentTextView_->layer().setCornerRadius(5);
    commentTextView_->layer().setBorderWidth(0.5);
    commentTextView_->layer().setBorderColor(MVReviewStyle::kCommentBorder);
    commentTextView_->setPlaceholder(localized("学生学到了什么？哪方面还需要加强？"));
    // Needs the controller to be owned by a shared_ptr already, as it is when made by
    // initWithUser; shared_from_this throws otherwise.
    commentTextView_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));

    finishButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    finishButton_->setBackgroundColor(MVReviewStyle::kFinishButton);
    finishButton_->layer().setCornerRadius(4);
    finishButton_->setTitle(localized("完成"), ui::ControlStateNormal);
    finishButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    finishButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    finishButton_->addAction(platform::weakCall(weak, [](MVTeacherRateController& self, ui::Control&,
                                                         const ui::Event*) { self.onFinish(); }),
                             ui::ControlEventTouchUpInside);

    helpButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    helpButton_->setTitle("?", ui::ControlStateNormal);
    helpButton_->setTitleColor(MVReviewStyle::kHint, ui::ControlStateNormal);
    helpButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    helpButton_->layer().setCornerRadius(kHelpSide / 2);
    helpButton_->layer().setBorderWidth(0.5);
    helpButton_->layer().setBorderColor(MVReviewStyle::kHint);
    helpButton_->addAction(
        platform::weakCall(weak, [](MVTeacherRateController& self, ui::Control&, const ui::Event*) { self.onHelp(); }),
        ui::ControlEventTouchUpInside);

    // The help button is added last and so lies above the tip label, whose frame spans the full
    // width beneath it.
    for (const auto& part : std::initializer_list<std::shared_ptr<ui::View>>{
             incomeTitleLabel_, amountLabel_, tipLabel_, discountLabel_, commentTextView_, finishButton_, helpButton_})
        view()->addSubview(part);

    // The notification centre is shared and can outlive this screen, so its handlers also get only
    // the weak reference.
    auto& center = platform::NotificationCenter::defaultCenter();
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVTeacherRateController& self, const platform::Notification& note) {
            self.keyboardWillShow(note);
        }));
    keyboardHideToken_ =
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                           platform::weakCall(weak, [](MVTeacherRateController& self, const platform::Notification&) {
                               self.keyboardWillHide();
                           }));
}

void MVTeacherRateController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLayoutSubviews();
    // A layout pass can come before buildUI has made the controls.
    if (!incomeTitleLabel_)
        return;
    const double width = view()->bounds().width();
    const double inner = std::max(0.0, width - 2 * kCommentMargin);
    // Every frame below is derived from this running y, so changing topGap_ alone moves the whole
    // column. That is how the keyboard handlers shift it.
    double y = topGap_;
    incomeTitleLabel_->setFrame({0, y, width, lineHeight(incomeTitleLabel_)});
    y += incomeTitleLabel_->frame().height() + 8;
    amountLabel_->setFrame({0, y, width, lineHeight(amountLabel_)});
    y += amountLabel_->frame().height() + 12;
    tipLabel_->setFrame({0, y, width, lineHeight(tipLabel_)});
    // Centres the button on the tip line. With a tip 16 high the offset is (16 - 30) / 2 = -7, so
    // the button reaches 7 above and 7 below the line without adding to y.
    helpButton_->setFrame(
        {width - kCommentMargin - kHelpSide, y + (tipLabel_->frame().height() - kHelpSide) / 2, kHelpSide, kHelpSide});
    y += tipLabel_->frame().height();
    // A hidden label counts as zero height. With a discount 18 high the column moves on by 15 + 18
    // + 20 = 53; without one, by 20.
    const double discountHeight =
        discountLabel_->isHidden() ? 0 : std::ceil(discountLabel_->sizeThatFits({inner, 0}).height);
    discountLabel_->setFrame({kCommentMargin, y + discountGap_, inner, discountHeight});
    y += discountGap_ + discountHeight + 20;
    commentTextView_->setFrame({kCommentMargin, y, inner, kCommentBoxHeight});
    y += kCommentBoxHeight + 25;
    finishButton_->setFrame({kCommentMargin, y, inner, kCommentFinishHeight});
}

bool MVTeacherRateController::textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange,
                                                              const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    // Return sends instead of breaking the line.
    if (replacementText == "\n") {
        // Only a replacement that is exactly one line break gets here; pasted text with breaks
        // inside it is accepted as it is. Returning false keeps the break itself out of the
        // comment.
        onFinish();
        return false;
    }
    return true;
}

void MVTeacherRateController::textViewDidChange(ui::TextView&) {
    MV_CHECK_MAIN_LOOP();
    if (commentTextView_)
        commentTextView_->updatePlaceholder();
}

void MVTeacherRateController::onHelp() {
    MV_CHECK_MAIN_LOOP();
    MVWebPageJumpHelper::pushStaticWebPageWithType(kHelpPageType);
}

void MVTeacherRateController::onDismiss() {
    MV_CHECK_MAIN_LOOP();
    // When the screen sits inside a navigation controller, that container is what was presented
    // and has to be dismissed; otherwise the screen dismisses itself.
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// Opens the one-to-one session with this screen as its delegate, hands over the text, and then
// judges the result by the session's message list, since the send call's result is not used. True
// means the message was queued, not that it was delivered.
bool MVTeacherRateController::sendComment(const std::string& text) {
    // Without a signed-in teacher or a student to write to, the chat core would make a message nobody can send.
    const int64_t me = QBAccountService::shared()->mid();
    // Equal ids are refused too, so nobody writes to themselves.
    if (me <= 0 || !user_ || user_->mid <= 0 || user_->mid == me)
        return false;
    chatSession_ = MVChatManager::sharedManager()->sessionSingleWithUser(
        user_, std::dynamic_pointer_cast<MVChatSessionBaseDelegate>(shared_from_this()));
    if (!chatSession_)
        return false;
    // The length is taken before sending so that an older message with the same text is not
    // mistaken for this one. With 4 messages before, success needs at least 5 and a last one of
    // type text with exactly this content. This works only while the session appends before the
    // send call returns.
    const size_t before = chatSession_->chatMessageList.size();
    chatSession_->sendTextWithContent(text, false, {});
    // Taken off on success and failure alike; another try goes through sessionSingleWithUser and
    // passes the delegate again.
    chatSession_->removeDelegate(this);
    // The session appends what it queued; nothing appended is nothing sent.
    const auto& list = chatSession_->chatMessageList;
    return list.size() > before && list.back() && list.back()->messageType == MVChatMessageTypeText &&
           list.back()->content == text;
}

void MVTeacherRateController::onFinish() {
    MV_CHECK_MAIN_LOOP();
    const std::string text = commentTextView_ ? commentTextView_->text() : std::string();
    if (text.empty()) {
        QBToast::showText(localized("请填写评价内容"));
        return;
    }
    // Closes the keyboard before sending, which also brings the column back down through
    // keyboardWillHide. The check keeps view() from loading a view just for this.
    if (isViewLoaded())
        view()->endEditing(true);
    if (!sendComment(text)) {
        // The comment stays for another try.
        QBToast::showText(localized("发送失败"));
        return;
    }
    // Reached only after sendComment has succeeded, so failed tries are not counted.
    MVAnalyticsHelper::teacherEvent(kEvent, kTagSent);
    // The closure holds the student itself and not the controller, which may be gone by the time
    // the dismissal has finished.
    auto student = user_;
    // Runs as the completion of the dismissal. Presenting the chat earlier would put it on a
    // screen that is about to leave, and for the same reason the top controller is looked up
    // inside the closure and not before.
    auto openChat = [student] {
        auto chat = MVScreenRegistry::makeScreen(
            kChatScreenClass, {{"user", student->responseJSONDictionary().value_or(nlohmann::json::object())}});
        auto top = QBViewControllerUtils::topViewController();
        if (chat && top)
            top->presentViewController(std::make_shared<MVNavigationController>(chat), true);
    };
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true, openChat);
    else
        dismissViewControllerAnimated(true, openChat);
}

// Moves the column up by just as much as the comment box lacks. With the view 667 high, the box
// ending at 400 and a keyboard of 300, the gap is 267 and the need 315, so topGap_ drops by 48,
// from 94 to 46.
void MVTeacherRateController::keyboardWillShow(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    if (!isViewLoaded() || !commentTextView_)
        return;
    const auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    if (!end)
        return;
    const auto box = commentTextView_->frame();
    const double gap = view()->bounds().height() - (box.origin.y + box.height());
    const double need = end->size.height + kKeyboardGap;
    // Once moved, the box has exactly the space it needs, so a repeated notification changes
    // nothing and a taller keyboard adds only the difference. A shorter one leaves the column
    // where it is until the keyboard hides.
    if (gap >= need)
        return;
    // The result may be negative, in which case the income lines slide off the top while the
    // teacher types.
    topGap_ -= need - gap;
    auto weak = weakFrom(this);
    ui::View::animateWithDuration(kKeyboardAnimation, [weak] {
        if (auto self = weak.lock()) {
            // Marking the layout and forcing it inside the block makes the new frames part of the
            // animation; left to the next layout pass, they would jump.
            self->view()->setNeedsLayout();
            self->view()->layoutIfNeeded();
        }
    });
}

void MVTeacherRateController::keyboardWillHide() {
    MV_CHECK_MAIN_LOOP();
    // keyboardWillShow only ever lowers topGap_, so a value at kTopGap means nothing was moved and
    // no animation is needed.
    if (!isViewLoaded() || topGap_ >= kTopGap)
        return;
    // Set outright, not added back, which undoes several shifts at once.
    topGap_ = kTopGap;
    auto weak = weakFrom(this);
    ui::View::animateWithDuration(kKeyboardAnimation, [weak] {
        if (auto self = weak.lock()) {
            self->view()->setNeedsLayout();
            self->view()->layoutIfNeeded();
        }
    });
}
