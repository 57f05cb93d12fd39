/*
 * Runs the form in which a teacher evaluates a student after a call, with stars and a comment that
 * are both required. initWithUser copies the configured categories into parallel lists, and
 * viewDidLoad builds the bar, the keyboard observers and the rows. Star rows write into scores_,
 * and onFinish checks the form, sends it and, on success, refreshes the teacher's profile and
 * leaves through onBack. The comment box class and the lifting of the table above the keyboard are
 * shared with the student's rating form.
 */
#include "ReviewUI/MVTeacherEvaluateController.h"

#include "ReviewUI/MVReviewStyle.h"

#include "Review/MVEvaluateRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "People/MVRateDetailModel.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/MVUtils.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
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

constexpr double kIncomeRowHeight = 100;
constexpr double kEvaluateHintRowHeight = 36;
constexpr double kEvaluateCommentRowHeight = 215;
constexpr double kEvaluateCommentHeight = 120;
constexpr double kEvaluateFinishHeight = 44;
constexpr double kEvaluateMargin = 15;

std::shared_ptr<MVTableViewCell> fixedEvaluateRow(double width, double height) {
    auto row = ui::View::create<MVTableViewCell>();
    row->setFrame({0, 0, width, height});
    row->setContentViewNormalColor(ui::Color::whiteColor());
    row->setContentViewHighlightedColor(ui::Color::whiteColor());
    row->setEnableHighlighted(false);
    row->setSeparatorsHidden(true);
    row->setCellHeight(height);
    // Laid out at once so that the content view has its real width before labels with a flexible
    // width are added; they resize by the difference from that width.
    row->layoutIfNeeded();
    return row;
}

// A label across the full width, centred horizontally only; top places it. The height is measured
// from the text and font, so both are set before the frame, and a later change of text does not
// measure it again.
std::shared_ptr<ui::Label> centredLabel(double width, double top, const ui::Font& font, ui::Color color,
                                        const std::string& text) {
    auto label = ui::View::create<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(color);
    label->setFont(font);
    label->setText(text);
    label->setFrame({0, top, width, std::ceil(label->sizeThatFits({}).height)});
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    return label;
}

} // namespace

std::shared_ptr<MVTeacherEvaluateController>
MVTeacherEvaluateController::initWithUser(std::shared_ptr<MVUserModel> user, int64_t orderId, double payment) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVTeacherEvaluateController>();
    // user_ must not be null, as buildUI reads the nickname without a check, so an empty user
    // stands in for a missing one.
    screen->user_ = user ? std::move(user) : MVUserModel::create();
    screen->orderId_ = orderId;
    screen->payment_ = payment;
    // The evaluation's categories as the configuration lists them now.
    auto detail = MVRateDetailModel::initWithRates(MVAppConfigManager::sharedManager()->evaluateDetail());
    // The three lists share one index for each category, and 0 marks a category without a star.
    // onFinish sends keys_ and scores_ side by side, so an entry added to one alone would shift
    // the pairs.
    for (size_t i = 0; i < detail->count(); ++i) {
        screen->scores_.push_back(0);
        screen->names_.push_back(detail->nameAtIndex(i));
        screen->keys_.push_back(detail->keyAtIndex(i));
    }
    return screen;
}

MVTeacherEvaluateController::~MVTeacherEvaluateController() = default;

void MVTeacherEvaluateController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    buildUI();
    buildRows();
    // Reported when the view loads, so coming back to a screen that is already loaded does not
    // count again.
    MVAnalyticsHelper::teacherEvent(kEvent, kTagShown);
}

// Tells whether this screen is the root of its navigation stack. The close picture in buildUI and
// the way out in onBack both depend on it; without a navigation controller the answer is false.
bool MVTeacherEvaluateController::isFirstScreen() const {
    auto navigation = navigationController();
    return navigation && !navigation->viewControllers().empty() &&
           navigation->viewControllers().front().get() == static_cast<const ui::ViewController*>(this);
}

void MVTeacherEvaluateController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        platform::fillPlaceholders("%@(%@)", {localized("评测"), user_->nickname()}));
    view()->setBackgroundColor(ui::Color::whiteColor());
    auto weak = weakFrom(this);
    // Decided once while the view loads, so the screen has to be in its navigation stack before
    // that to get the close picture.
    if (isFirstScreen())
        UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weak, &MVTeacherEvaluateController::onBack));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The handlers reach the screen weakly, so observing the keyboard does not prolong its life.
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVTeacherEvaluateController& self, const platform::Notification& note) {
            self.keyboardWillShow(note);
        }));
    keyboardHideToken_ =
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                           platform::weakCall(weak, [](MVTeacherEvaluateController& self,
                                                       const platform::Notification&) { self.keyboardWillHide(); }));
}

void MVTeacherEvaluateController::buildRows() {
    auto& table = *tableView();
    table.setBackgroundColor(ui::Color::whiteColor());
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);
    const double width = view()->bounds().width();

    auto income = fixedEvaluateRow(width, kIncomeRowHeight);
    incomeTitleLabel_ = centredLabel(width, 25, UIFontEnlargedFontSize::systemFontOfSize(14), MVReviewStyle::kCallFacts,
                                     localized("本次收入"));
    income->contentView()->addSubview(incomeTitleLabel_);
    amountLabel_ = centredLabel(width, 50, UIFontEnlargedFontSize::boldSystemFontOfSize(22), MVReviewStyle::kCallFacts,
                                platform::fillPlaceholders("￥%@", {MVUtils::priceStringWithPrice(payment_)}));
    income->contentView()->addSubview(amountLabel_);

    auto hint = fixedEvaluateRow(width, kEvaluateHintRowHeight);
    hintLabel_ = centredLabel(width, 0, UIFontEnlargedFontSize::systemFontOfSize(12), MVReviewStyle::kHint,
                              localized("请客观评价学生的水平"));
    // Replaces the measured height with the row's whole 36, so the one line sits in the middle of
    // the row and not at its top.
    hintLabel_->setFrame({0, 0, width, kEvaluateHintRowHeight});
    hint->contentView()->addSubview(hintLabel_);

    auto comment = fixedEvaluateRow(width, kEvaluateCommentRowHeight);
    commentTextView_ = ui::View::create<MVRateCommentTextView>();
    commentTextView_->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    commentTextView_->setReturnKeyType(ui::ReturnKeyType::Done);
    commentTextView_->layer().setCornerRadius(5);
    commentTextView_->layer().setBorderWidth(0.5);
    commentTextView_->layer().setBorderColor(MVReviewStyle::kCommentBorder);
    commentTextView_->setPlaceholder(localized("该学生水平如何？有哪些建议？"));
    // The delegate is taken from shared_from_this, so the screen must be held by a shared_ptr
    // before its view loads; initWithUser sees to that.
    commentTextView_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    commentTextView_->setFrame({kEvaluateMargin, 10, width - 2 * kEvaluateMargin, kEvaluateCommentHeight});
    commentTextView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    comment->contentView()->addSubview(commentTextView_);
    finishButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    finishButton_->setBackgroundColor(MVReviewStyle::kFinishButton);
    finishButton_->layer().setCornerRadius(4);
    finishButton_->setTitle(localized("完成"), ui::ControlStateNormal);
    finishButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    finishButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    // Inside the row of 215 the box takes 10 to 130 and the button 155 to 199. The row has a fixed
    // height, so a taller box needs a taller row too.
    finishButton_->setFrame(
        {kEvaluateMargin, 10 + kEvaluateCommentHeight + 25, width - 2 * kEvaluateMargin, kEvaluateFinishHeight});
    finishButton_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // Weak again, because the screen holds the button and a strong action would close a cycle.
    finishButton_->addAction(platform::weakCall(weakFrom(this), [](MVTeacherEvaluateController& self, ui::Control&,
                                                                   const ui::Event*) { self.onFinish(); }),
                             ui::ControlEventTouchUpInside);
    comment->contentView()->addSubview(finishButton_);

    // The rows start from scores_, all 0 at this point, and report each tap to this screen under
    // the index of their category.
    starCells_ = MVEvaluateStarCell::rowsForNames(
        names_, scores_, std::dynamic_pointer_cast<MVEvaluateStarCellDelegate>(shared_from_this()), width);
    Section stars(starCells_.begin(), starCells_.end());
    // The sections are shown in this order: income and hint, stars, comment and button. They are
    // set before the reload, which reads them.
    setSections({{income, hint}, std::move(stars), {comment}});
    table.reloadData();
}

void MVTeacherEvaluateController::starWithEvaluateStarCell(MVEvaluateStarCell& cell, uint64_t score) {
    MV_CHECK_MAIN_LOOP();
    // A row index beyond the categories is ignored, so it cannot write outside scores_.
    if (cell.index() < scores_.size())
        scores_[cell.index()] = score;
}

bool MVTeacherEvaluateController::textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange,
                                                                  const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    // Return finishes instead of breaking the line.
    if (replacementText == "\n") {
        onFinish();
        return false;
    }
    return true;
}

void MVTeacherEvaluateController::textViewDidChange(ui::TextView&) {
    MV_CHECK_MAIN_LOOP();
    // Typing the first character hides the placeholder and deleting the last one brings it back.
    if (commentTextView_)
        commentTextView_->updatePlaceholder();
}

void MVTeacherEvaluateController::onFinish() {
    MV_CHECK_MAIN_LOOP();
    // The stars first, then the comment: a teacher who left both out hears of the stars.
    for (auto score : scores_)
        if (score == 0) {
            QBToast::showText(localized("请点击星星评分"));
            return;
        }
    const std::string text = commentTextView_ ? commentTextView_->text() : std::string();
    // Only a comment with no characters is refused; a single space passes this test.
    if (text.empty()) {
        QBToast::showText(localized("请输入评语"));
        return;
    }
    // From here on the form is complete, so the keyboard closes and the progress display goes up
    // before the request starts.
    if (isViewLoaded())
        view()->endEditing(true);
    QBHub::showHubOnWindow();
    std::vector<int64_t> scores(scores_.begin(), scores_.end());
    // Copied so that the answer can use the order id without the screen, which it holds only
    // weakly.
    const int64_t orderId = orderId_;
    auto weak = weakFrom(this);
    MVEvaluateRequest::evaluateStudentWithOrderId(
        orderId, keys_, scores, text,
        [weak, orderId] {
            // Taken down first and without the screen, since the display lies on the window and
            // would otherwise stay when the teacher has already left.
            QBHub::hideHud();
            QBToast::showText(localized("评测成功"));
            auto self = weak.lock();
            // The owner hears of the order before onBack takes the screen off its stack.
            if (self && self->evaluateSuccessBlock_)
                self->evaluateSuccessBlock_(orderId);
            // The pending count changed on the service whether or not the screen is still there.
            if (auto profile = MVTeacherProfileManager::sharedManager())
                profile->updateProfile();
            // Closing is the one step besides the block that needs the screen; the profile update
            // and the event happen without it.
            if (self)
                self->onBack();
            MVAnalyticsHelper::teacherEvent(kEvent, kTagEvaluated);
        },
        MVRequestWithHud::failure());
}

void MVTeacherEvaluateController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    // Sends this way of leaving through onBack too, so a root screen is dismissed and not popped.
    onBack();
}

void MVTeacherEvaluateController::onBack() {
    MV_CHECK_MAIN_LOOP();
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Popping would do nothing for the root of a stack, so there the navigation controller itself
    // is dismissed.
    if (isFirstScreen())
        navigation->dismissViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

void MVTeacherEvaluateController::keyboardWillShow(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // The observers exist before the rows do, so a keyboard notification may find no comment box
    // yet.
    if (!isViewLoaded() || !commentTextView_ || !tableView())
        return;
    const auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    if (!end)
        return;
    // Only the keyboard's height is passed on; the lifting measures it from the bottom edge of the
    // screen's view.
    if (finishButton_)
        liftRateFormForKeyboard(*tableView(), *view(), *commentTextView_, *finishButton_, end->size.height,
                                kKeyboardGap);
}

void MVTeacherEvaluateController::keyboardWillHide() {
    MV_CHECK_MAIN_LOOP();
    if (!isViewLoaded() || !tableView())
        return;
    auto& table = *tableView();
    auto inset = table.contentInset();
    // Clears the room made for the keyboard. It comes before the offset is corrected, so the
    // table's range is its normal one again.
    inset.bottom = 0;
    table.setContentInset(inset);
    // What the keyboard scrolled beyond the end scrolls back, so the finish button is not left under the bar.
    const double lowest = std::max(-inset.top, table.contentSize().height - table.bounds().height());
    if (auto offset = table.contentOffset(); offset.y > lowest) {
        offset.y = lowest;
        table.setContentOffset(offset, true);
    }
    // Ends editing in the comment box as well, so that it does not stay active without a keyboard.
    view()->endEditing(true);
}
