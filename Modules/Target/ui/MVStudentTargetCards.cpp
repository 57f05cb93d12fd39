/*
 * Builds two collection cards of equal size, one that shows a target or a purchase and one that
 * invites the student to set a target. Each cell() registers its layout under the class name on
 * first use and loads a card from it. The first card passes its data to a header view created in
 * awakeFromNib(), while the second fills a label and a button joined to it by outlet names.
 * Content is set after loading, since the setters skip views that aren't there.
 */
#include "TargetUI/MVStudentTargetCards.h"

#include "TargetUI/MVTargetStyle.h"

#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include <string>

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;

// Also halved for the corner radius, which is what makes the bordered square a circle: side 22,
// radius 11.
constexpr double kQuestionMarkSide = 22;
constexpr double kButtonWidth = 150;
constexpr double kButtonHeight = 40;
constexpr double kButtonRadius = 4;

std::vector<ui::ViewRef> buildCreatedLayout(ui::NibContext&) {
    // Borrows the size from the invitation card, so the place at the top keeps its height when one
    // card replaces the other.
    const auto size = MVStudentTargetUncreatedCell::cellSize();
    auto card = ui::View::create<MVStudentTargetCreatedCell>();
    card->setFrame({0, 0, size.width, size.height});
    return {card};
}

std::vector<ui::ViewRef> buildUncreatedLayout(ui::NibContext& context) {
    const auto size = MVStudentTargetUncreatedCell::cellSize();
    auto card = ui::View::create<MVStudentTargetUncreatedCell>();
    card->setFrame({0, 0, size.width, size.height});
    card->contentView()->setBackgroundColor(MVTargetStyle::kInvitationBackground);
    const auto& content = card->contentView();

    auto count = label(15, MVTargetStyle::kInvitationText);
    count->setTextAlignment(ui::TextAlignment::Center);
    add(content, count);
    pin(count, A::CenterX, content, A::CenterX);
    // Count and button are placed around the vertical centre: the text ends 12 above it and the
    // button starts 4 below, leaving 16 between them. The button then reaches 44 below the centre.
    pin(count, A::Bottom, content, A::CenterY, -12);

    auto button = textButton(16, MVTargetStyle::kInvitationButtonTitle);
    button->setBackgroundColor(MVTargetStyle::kInvitationButton);
    add(content, button);
    pin(button, A::CenterX, content, A::CenterX);
    pin(button, A::Top, content, A::CenterY, 4);
    fix(button, A::Width, kButtonWidth);
    fix(button, A::Height, kButtonHeight);

    auto question = label(14, MVTargetStyle::kQuestionMark);
    question->setText("?");
    question->setTextAlignment(ui::TextAlignment::Center);
    question->layer().setBorderWidth(1);
    question->layer().setBorderColor(MVTargetStyle::kQuestionMark);
    question->layer().setCornerRadius(kQuestionMarkSide / 2);
    add(content, question);
    // Offsets from a right edge are negative to move inwards.
    pin(question, A::Right, content, A::Right, -kMargin);
    pin(question, A::Top, content, A::Top, 10);
    fix(question, A::Width, kQuestionMarkSide);
    fix(question, A::Height, kQuestionMarkSide);

    // These names have to match the bindOutlet() calls in the constructor exactly; the compiler
    // can't check the strings, so rename both sides together.
    context.connectOutlet(*card, "addTargetButton", button);
    context.connectOutlet(*card, "targetCreatedLabel", count);
    context.connectOutlet(*card, "questionMarkView", question);
    return {card};
}

} // namespace

// ---- the target's card

std::shared_ptr<MVStudentTargetCreatedCell> MVStudentTargetCreatedCell::cell() {
    MV_CHECK_MAIN_LOOP();
    // Registers the builder once per class name; later calls find the nib and go straight to
    // loading.
    if (!ui::Nib::hasNib(kClassName))
        MVNib::registerNib(kClassName, buildCreatedLayout);
    return ui::Nib::loadLast<MVStudentTargetCreatedCell>(kClassName);
}

void MVStudentTargetCreatedCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    ui::CollectionViewCell::awakeFromNib();
    // A header from an earlier call is kept, so the content view holds one at most.
    if (headView_)
        return;
    headView_ = MVTargetDetailHeaderView::targetDetailHeaderView();
    if (!headView_)
        return;
    // Starts at the card's current bounds and stretches with it, so a size assigned later by the
    // collection view carries over to the header.
    headView_->setFrame(bounds());
    headView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    contentView()->addSubview(headView_);
}

void MVStudentTargetCreatedCell::setCellWithTarget(const std::shared_ptr<MVTargetModel>& target) {
    MV_CHECK_MAIN_LOOP();
    if (headView_)
        headView_->setViewWithTarget(target);
}

// Feeds the same header view as setCellWithTarget(), so one card class serves both kinds of
// content. Without a header the call does nothing.
void MVStudentTargetCreatedCell::setCourseDeal(const std::shared_ptr<MVCourseDealInfoModel>& deal) {
    MV_CHECK_MAIN_LOOP();
    if (headView_)
        headView_->setCourseDeal(deal);
}

// ---- the invitation

std::shared_ptr<MVStudentTargetUncreatedCell> MVStudentTargetUncreatedCell::cell() {
    MV_CHECK_MAIN_LOOP();
    if (!ui::Nib::hasNib(kClassName))
        MVNib::registerNib(kClassName, buildUncreatedLayout);
    return ui::Nib::loadLast<MVStudentTargetUncreatedCell>(kClassName);
}

// Keeps the picture's proportions on every width: 375 gives 375 by 154, and 750 gives 750 by 308.
// Both layout builders take their frame from here.
ui::Size MVStudentTargetUncreatedCell::cellSize() {
    MV_CHECK_MAIN_LOOP();
    const double width = ui::Screen::main().size().width;
    return {width, width * 154 / 375};
}

// Binding happens in the constructor because the layout builder connects the outlets right after
// creating the card, and the members have to be known by name at that point.
MVStudentTargetUncreatedCell::MVStudentTargetUncreatedCell() {
    bindOutlet("addTargetButton", addTargetButton_);
    bindOutlet("targetCreatedLabel", targetCreatedLabel_);
    bindOutlet("questionMarkView", questionMarkView_);
}

void MVStudentTargetUncreatedCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    ui::CollectionViewCell::awakeFromNib();
    if (!questionMarkView_)
        return;
    // Labels ignore touches by default in UIKit-style views, and the question mark is a label, so
    // without this the tap would not arrive.
    questionMarkView_->setUserInteractionEnabled(true);
    // The card owns the view, the view its recognizer and the recognizer this closure. A strong
    // pointer here would close the circle and keep the card alive for good.
    auto weak = weakFrom(this);
    questionMarkView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->questionMarkTapped();
    }));
}

void MVStudentTargetUncreatedCell::setCellWithTargetCreatedCount(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    // The text is localized first and filled afterwards, so a translation may put the number
    // elsewhere. A count of 128 gives "已有128人制定了目标".
    if (targetCreatedLabel_)
        targetCreatedLabel_->setText(
            platform::fillPlaceholders(platform::localized("已有%@人制定了目标"), {std::to_string(count)}));
    // The styling is set again on each call, which is harmless because these are plain
    // assignments; no action is added here, so repeated calls can't pile up handlers.
    if (addTargetButton_) {
        addTargetButton_->setTitle(platform::localized("制定学习目标"), ui::ControlStateNormal);
        addTargetButton_->setAlpha(0.8);
        addTargetButton_->layer().setCornerRadius(kButtonRadius);
        addTargetButton_->setClipsToBounds(true);
    }
}

void MVStudentTargetUncreatedCell::questionMarkTapped() {
    MV_CHECK_MAIN_LOOP();
    MVWebPageJumpHelper::pushStaticWebPageWithType(kHelpPageType);
}
