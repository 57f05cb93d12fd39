/*
 * Runs the form in which a student rates a call with stars and a comment. initWithUser fixes the
 * categories as three parallel lists, and viewDidLoad then makes the bar, the keyboard observers
 * and the rows. Star rows write into scores_, the text view keeps the comment, and onFinish,
 * reached from the button or the Return key, checks the stars and sends both. A successful answer
 * runs the block, posts the notification and leaves through onBack. The keyboard handlers scroll
 * the table so that the form stays reachable while typing.
 */
#include "ReviewUI/MVStudentRateController.h"

#include "ReviewUI/MVReviewStyle.h"

#include "Review/MVEvaluateRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "People/MVRateDetailModel.h"
#include "Share/MVCheckInShareContent.h"
#include "Share/MVShareViewHelper.h"

#include "Base/MVUtils.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

using platform::localized;

constexpr double kFactsRowHeight = 100;
constexpr double kHintRowHeight = 36;
constexpr double kCommentRowHeight = 215;
constexpr double kCommentHeight = 120;
constexpr double kFinishHeight = 44;
constexpr double kRateMargin = 15;

// A fixed row at the table's width: its content view takes that width now, so what it holds grows and shrinks
// with the row from there.
std::shared_ptr<MVTableViewCell> fixedRateRow(double width, double height) {
    auto row = ui::View::create<MVTableViewCell>();
    row->setFrame({0, 0, width, height});
    row->setContentViewNormalColor(ui::Color::whiteColor());
    row->setContentViewHighlightedColor(ui::Color::whiteColor());
    row->setEnableHighlighted(false);
    row->setSeparatorsHidden(true);
    row->setCellHeight(height);
    // The layout has to happen before the caller adds anything. A flexible-width label of 320 put
    // into a content view still 0 wide would grow by the full 320 once the row is laid out, to
    // 640.
    row->layoutIfNeeded();
    return row;
}

} // namespace

// ---- comment box

MVRateCommentTextView::MVRateCommentTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVReviewStyle::kCommentPlaceholder);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(14));
    placeholderLabel_->setNumberOfLines(0);
    // Touches on the placeholder fall through to the text view, so a tap on the grey words starts
    // editing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
}

void MVRateCommentTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

void MVRateCommentTextView::updatePlaceholder() {
    // Hidden as soon as there is any text, and also while no placeholder is set.
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVRateCommentTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    // Leaves 6 points on each side; the height is then measured for that width, so a long
    // placeholder wraps instead of being cut.
    const double width = std::max(0.0, bounds().width() - 12);
    placeholderLabel_->setFrame({6, 8, width, std::ceil(placeholderLabel_->sizeThatFits({width, 0}).height)});
    // Text set from code may not reach textViewDidChange, so each layout brings the placeholder up
    // to date as well.
    updatePlaceholder();
}

// ---- screen

std::shared_ptr<MVStudentRateController>
MVStudentRateController::initWithUser(std::shared_ptr<MVUserModel> user, std::shared_ptr<MVCourseInfoModel> course,
                                      int64_t orderId, int64_t duration, double payment,
                                      std::shared_ptr<MVCheckInShareModel> checkInShare) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVStudentRateController>();
    // A missing user becomes an empty one, because buildUI and onFinish use user_ without a check.
    screen->user_ = user ? std::move(user) : MVUserModel::create();
    screen->course_ = std::move(course);
    screen->orderId_ = orderId;
    screen->duration_ = duration;
    screen->payment_ = payment;
    screen->checkInShare_ = std::move(checkInShare);
    // The categories as the configuration lists them now.
    auto detail = MVRateDetailModel::initWithRates(MVAppConfigManager::sharedManager()->rateDetail());
    // Index i means the same category in scores_, names_ and keys_, so the three must grow
    // together. A score of 0 stands for "not rated yet", which is what onFinish looks for. The
    // lists are filled only here, so an open form keeps its categories even if the configuration
    // changes.
    for (size_t i = 0; i < detail->count(); ++i) {
        screen->scores_.push_back(0);
        screen->names_.push_back(detail->nameAtIndex(i));
        screen->keys_.push_back(detail->keyAtIndex(i));
    }
    return screen;
}

MVStudentRateController::~MVStudentRateController() = default;

uint64_t MVStudentRateController::meanScore(const std::vector<uint64_t>& scores) {
    if (scores.empty())
        return 0;
    // Summing in floating point keeps the fraction and cannot wrap around: {7, 8} gives 15 / 2 =
    // 7.5 and returns 8, where integer division would give 7.
    long double sum = 0;
    for (auto score : scores)
        sum += static_cast<long double>(score);
    return static_cast<uint64_t>(std::llround(sum / static_cast<long double>(scores.size())));
}

std::string MVStudentRateController::durationText(int64_t duration) {
    // Exactly one hour still takes the short form: 3600 reads 60 minutes 0 seconds, while 3661
    // reads 1 hour 1 minute 1 second.
    if (duration <= 3600)
        return platform::fillPlaceholders(localized("通话时长：%@分%@秒"),
                                          {std::to_string(duration / 60), std::to_string(duration % 60)});
    return platform::fillPlaceholders(
        localized("通话时长：%@小时%@分%@秒"),
        {std::to_string(duration / 3600), std::to_string((duration % 3600) / 60), std::to_string(duration % 60)});
}

void MVStudentRateController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    buildUI();
    buildRows();
}

// True when this screen is the root of its navigation stack, where there is nothing below to pop
// to. buildUI uses it to choose the close button and onBack to choose between dismissing and
// popping, so both must ask the same question.
bool MVStudentRateController::isFirstScreen() const {
    auto navigation = navigationController();
    return navigation && !navigation->viewControllers().empty() &&
           navigation->viewControllers().front().get() == static_cast<const ui::ViewController*>(this);
}

void MVStudentRateController::buildUI() {
    // A missing course and a course without a title count the same: the bar then names the teacher
    // instead, and buildRows makes the same test for its layout.
    const std::string courseTitle = course_ ? course_->title.value_or("") : "";
    const bool withCourse = !courseTitle.empty();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::fillPlaceholders(
        localized("%@(%@)"), {localized("评分"), withCourse ? courseTitle : user_->nickname()}));
    view()->setBackgroundColor(ui::Color::whiteColor());
    auto weak = weakFrom(this);
    // This is asked once, while the view loads, so the screen must already be in its navigation
    // stack by then to get the close picture.
    if (isFirstScreen())
        UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weak, &MVStudentRateController::onBack));
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers go through weakCall, so the notification centre does not keep the screen
    // alive and a notification that comes after its end does nothing.
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVStudentRateController& self, const platform::Notification& note) {
            self.keyboardWillShow(note);
        }));
    keyboardHideToken_ =
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                           platform::weakCall(weak, [](MVStudentRateController& self, const platform::Notification&) {
                               self.keyboardWillHide();
                           }));
}

void MVStudentRateController::buildRows() {
    auto& table = *tableView();
    table.setBackgroundColor(ui::Color::whiteColor());
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);
    const double width = view()->bounds().width();
    const bool withCourse = course_ && !course_->title.value_or("").empty();

    // The call's length and what it cost; a course call shows the length alone, larger and lower.
    auto facts = fixedRateRow(width, kFactsRowHeight);
    durationLabel_ = ui::View::create<ui::Label>();
    durationLabel_->setTextAlignment(ui::TextAlignment::Center);
    durationLabel_->setTextColor(MVReviewStyle::kCallFacts);
    durationLabel_->setText(durationText(duration_));
    // Without a course the duration sits at 30 above the amount at 55. With one, the amount is
    // hidden and the duration takes its place at 55.
    const double durationSize = withCourse ? 16 : 14;
    durationLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(durationSize));
    // The text and font are set before this line because the measured height depends on both.
    durationLabel_->setFrame({0, withCourse ? 55.0 : 30.0, width, std::ceil(durationLabel_->sizeThatFits({}).height)});
    durationLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    facts->contentView()->addSubview(durationLabel_);
    amountLabel_ = ui::View::create<ui::Label>();
    amountLabel_->setTextAlignment(ui::TextAlignment::Center);
    amountLabel_->setTextColor(MVReviewStyle::kCallFacts);
    amountLabel_->setFont(UIFontEnlargedFontSize::boldSystemFontOfSize(22));
    amountLabel_->setText(platform::fillPlaceholders("￥%@", {MVUtils::priceStringWithPrice(payment_)}));
    amountLabel_->setFrame({0, 55, width, std::ceil(amountLabel_->sizeThatFits({}).height)});
    amountLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // The label is built in either case and only hidden for a course, so amountLabel() is valid
    // once the rows exist.
    amountLabel_->setHidden(withCourse);
    facts->contentView()->addSubview(amountLabel_);

    auto hint = fixedRateRow(width, kHintRowHeight);
    hintLabel_ = ui::View::create<ui::Label>();
    hintLabel_->setTextAlignment(ui::TextAlignment::Center);
    hintLabel_->setTextColor(MVReviewStyle::kHint);
    hintLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(12));
    hintLabel_->setText(localized("老师看不到评分，只能看到评论"));
    hintLabel_->setFrame({0, 0, width, kHintRowHeight});
    hintLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    hint->contentView()->addSubview(hintLabel_);

    auto comment = fixedRateRow(width, kCommentRowHeight);
    commentTextView_ = ui::View::create<MVRateCommentTextView>();
    commentTextView_->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    commentTextView_->setReturnKeyType(ui::ReturnKeyType::Done);
    commentTextView_->layer().setCornerRadius(5);
    commentTextView_->layer().setBorderWidth(0.5);
    commentTextView_->layer().setBorderColor(MVReviewStyle::kCommentBorder);
    commentTextView_->setPlaceholder(localized("说说这节课的感受吧（外教用英文哦）"));
    // shared_from_this needs a screen that is already owned by a shared_ptr, which is why screens
    // come from initWithUser and the rows are built only when the view loads.
    commentTextView_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    commentTextView_->setFrame({kRateMargin, 10, width - 2 * kRateMargin, kCommentHeight});
    commentTextView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    comment->contentView()->addSubview(commentTextView_);
    finishButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    finishButton_->setBackgroundColor(MVReviewStyle::kFinishButton);
    finishButton_->layer().setCornerRadius(4);
    finishButton_->setTitle(localized("完成"), ui::ControlStateNormal);
    finishButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    finishButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    // The button starts at 10 + 120 + 25 = 155 and ends at 199, which leaves 16 of the row's 215
    // below it. Changing one of these heights means checking the others.
    finishButton_->setFrame({kRateMargin, 10 + kCommentHeight + 25, width - 2 * kRateMargin, kFinishHeight});
    finishButton_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // The screen owns the button, so an action holding the screen strongly would form a cycle and
    // neither would be freed.
    finishButton_->addAction(platform::weakCall(weakFrom(this), [](MVStudentRateController& self, ui::Control&,
                                                                   const ui::Event*) { self.onFinish(); }),
                             ui::ControlEventTouchUpInside);
    comment->contentView()->addSubview(finishButton_);

    // One row for each name, in the order of names_. The rows report taps to
    // starWithEvaluateStarCell, which uses the row's index as the index into scores_.
    starCells_ = MVEvaluateStarCell::rowsForNames(
        names_, scores_, std::dynamic_pointer_cast<MVEvaluateStarCellDelegate>(shared_from_this()), width);
    Section stars(starCells_.begin(), starCells_.end());
    // Three sections from top to bottom: the facts with the hint, the star rows, then the comment
    // with the button. The reload comes last so that the table reads the finished sections.
    setSections({{facts, hint}, std::move(stars), {comment}});
    table.reloadData();
}

void MVStudentRateController::starWithEvaluateStarCell(MVEvaluateStarCell& cell, uint64_t score) {
    MV_CHECK_MAIN_LOOP();
    // The index comes from the row, so it is checked before the write; a row beyond the list
    // changes nothing.
    if (cell.index() < scores_.size())
        scores_[cell.index()] = score;
}

bool MVStudentRateController::textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange,
                                                              const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    // Return finishes instead of breaking the line.
    if (replacementText == "\n") {
        onFinish();
        return false;
    }
    return true;
}

void MVStudentRateController::textViewDidChange(ui::TextView&) {
    MV_CHECK_MAIN_LOOP();
    if (commentTextView_)
        commentTextView_->updatePlaceholder();
}

void MVStudentRateController::onFinish() {
    MV_CHECK_MAIN_LOOP();
    // A single unrated category stops the sending before anything else has happened, so the
    // student can go on with the form as it was. An empty category list passes this check, and its
    // mean is 0.
    for (auto score : scores_)
        if (score == 0) {
            QBToast::showText(localized("请点击星星评分"));
            return;
        }
    // Closes the keyboard before the progress display covers the window.
    if (isViewLoaded())
        view()->endEditing(true);
    QBHub::showHubOnWindow();
    const std::string text = commentTextView_ ? commentTextView_->text() : std::string();
    std::vector<int64_t> scores(scores_.begin(), scores_.end());
    // The id, the mean and the comment are copied now, because the answer may come after the
    // screen has gone and the notification still needs the id.
    const int64_t teacherId = user_->mid;
    const uint64_t mean = meanScore(scores_);
    // The request holds the screen only weakly, so leaving the form while it runs does not keep
    // the form alive.
    auto weak = weakFrom(this);
    MVEvaluateRequest::rateTeacherWithOrderId(
        orderId_, teacherId, course_ ? course_->courseId : 0, keys_, scores, text,
        [weak, teacherId, mean, text](bool, int64_t, const std::optional<std::string>&,
                                      const std::optional<std::string>&, const std::optional<std::string>&,
                                      const std::optional<std::string>&) {
            // The progress display belongs to the window and not to the screen, so it is taken
            // down before asking whether the screen still exists.
            QBHub::hideHud();
            QBToast::showText(localized("评分成功"));
            auto self = weak.lock();
            // The block runs before onBack, while the screen is still in its stack.
            if (self && self->evaluateSuccessBlock_)
                self->evaluateSuccessBlock_(mean, text);
            // The rating stands whether or not the screen is still there to close.
            platform::NotificationCenter::defaultCenter().post(kEvaluateSuccessNotification, nullptr,
                                                               {{"mid", teacherId}});
            if (self)
                self->onBack();
            MVAnalyticsHelper::studentEvent(kEvent, kTagRated);
        },
        MVRequestWithHud::failure());
}

void MVStudentRateController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    // Leaving through popSelf makes the same choice between dismissing and popping as the close
    // button.
    onBack();
}

void MVStudentRateController::onBack() {
    MV_CHECK_MAIN_LOOP();
    auto navigation = navigationController();
    if (!navigation)
        return;
    // A root screen cannot be popped, so the whole navigation controller is dismissed instead.
    if (isFirstScreen())
        navigation->dismissViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

void MVStudentRateController::viewDidDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidDisappear(animated);
    // This hangs on the disappearance and not on the rating, so a student who leaves without
    // rating is offered the share too.
    openCheckInShare();
}

void MVStudentRateController::openCheckInShare() {
    // Once: a screen that disappears again (covered by another and shown again) does not offer it twice.
    if (!checkInShare_ || checkInShareOpened_)
        return;
    // The flag is set before the sheet is posted, so another disappearance in between cannot queue
    // a second one.
    checkInShareOpened_ = true;
    MVAnalyticsHelper::studentEvent(kShareEvent, kShareTagOpened);
    // The content is built now and moved into the posted call, which therefore does not need the
    // screen; it may be destroyed by then.
    auto content = std::make_shared<MVCheckInShareContent>(checkInShare_);
    // On the next turn: the stack this screen leaves is still on its way out now.
    platform::RunLoop::main().post([content = std::move(content)] {
        MVShareViewHelper::showShareViewControllerWithClockInShare(content, nullptr);
    });
}

void MVStudentRateController::keyboardWillShow(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    if (!isViewLoaded() || !commentTextView_ || !tableView())
        return;
    // The frame is the keyboard's final one. Without it there is no height to make room for, and
    // the table stays as it is.
    const auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    if (!end)
        return;
    if (finishButton_)
        liftRateFormForKeyboard(*tableView(), *view(), *commentTextView_, *finishButton_, end->size.height,
                                kKeyboardGap);
}

void MVStudentRateController::keyboardWillHide() {
    MV_CHECK_MAIN_LOOP();
    if (!isViewLoaded() || !tableView())
        return;
    auto& table = *tableView();
    // Only the bottom inset was changed for the keyboard, so the top one is kept.
    auto inset = table.contentInset();
    inset.bottom = 0;
    table.setContentInset(inset);
    // What the keyboard scrolled beyond the end scrolls back, so the finish button is not left under the bar.
    const double lowest = std::max(-inset.top, table.contentSize().height - table.bounds().height());
    if (auto offset = table.contentOffset(); offset.y > lowest) {
        offset.y = lowest;
        table.setContentOffset(offset, true);
    }
    view()->endEditing(true);
}

void liftRateFormForKeyboard(ui::TableView& table, const ui::View& root, const ui::View& commentBox,
                             const ui::View& finishButton, double keyboardHeight, double gap) {
    // Both frames are taken in the root's coordinates, so they include the present scroll
    // position. The shifts below are therefore added to the current offset and do not replace it.
    const auto box = commentBox.convertRectTo(commentBox.bounds(), &root);
    const auto button = finishButton.convertRectTo(finishButton.bounds(), &root);
    const double need = keyboardHeight + gap;
    const double height = root.bounds().height();
    // How far the content moves for the box alone to end above the keyboard, and for the button too.
    const double boxShift = box.maxY() + need - height;
    // With a root of 600, a keyboard of 250 and a gap of 15, need is 265. A box ending at 320
    // gives boxShift -15, and a button ending at 389 gives buttonShift 54.
    const double buttonShift = std::max(box.maxY(), button.maxY()) + need - height;
    // Both already end above the keyboard, so neither the inset nor the offset is touched.
    if (buttonShift <= 0)
        return;
    auto inset = table.contentInset();
    // The inset lengthens the scroll range, so the button can be dragged clear of the keyboard
    // even when the shift below stops short of it.
    inset.bottom = need;
    table.setContentInset(inset);
    // The box's top stays below the bar: typing into a box half hidden would be worse than a button a drag away.
    const double roomAboveBox = box.minY() - UIViewControllerCustomNavigationBar::kBarHeight;
    // Continuing the example, a room of 136 lets the whole 54 through, while a room of 30 limits
    // the shift to 30 and leaves the button 24 short. If the box itself needs more than the room,
    // boxShift wins, so the end of the box is what stays visible.
    const double shift = std::max(boxShift, std::min(buttonShift, roomAboveBox));
    if (shift <= 0)
        return;
    auto offset = table.contentOffset();
    offset.y += shift;
    table.setContentOffset(offset, true);
}
