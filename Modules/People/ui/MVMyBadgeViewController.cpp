/*
 * Shows a student's achievements as a table of fixed sections: 0 a title, 1 the check-in figures,
 * 2 a spacer, 3 the badge title with its count, and 4 the badge rows. viewDidLoad registers the
 * cells, builds the figures cell from the student profile, then requests the badges and reloads
 * once they arrive. The row count, cell and height methods each branch on the section number, so a
 * change to the order has to be made in all of them.
 */
#include "PeopleUI/MVMyBadgeViewController.h"

#include "People/MVFailureText.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVUserActionRequest.h"
#include "PeopleUI/MVPeopleStyle.h"
#include "PeopleUI/MVStudentPageTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/MVUtils.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

using student_page::localized;

namespace {

const char* const kPage = "s_course_my_badge_page";
constexpr ui::Color kSpacerColor = MVPeopleStyle::kBadgeSpacer;

// A figure over its title, centred in its frame.
void addFigure(const std::shared_ptr<ui::View>& parent, const ui::Rect& frame, const std::string& number,
               const std::string& title, std::weak_ptr<ui::Label>& numberOut) {
    // The number takes y 10 to 34 of the frame and the title 36 to 54. Both span the frame's full
    // width and centre their text, so they stay aligned when the column stretches.
    auto numberLabel = ui::View::create<ui::Label>();
    numberLabel->setFont(ui::Font::boldSystemFontOfSize(17));
    numberLabel->setTextColor(MVPalette::kTextDark);
    numberLabel->setTextAlignment(ui::TextAlignment::Center);
    numberLabel->setText(number);
    numberLabel->setFrame({frame.origin.x, frame.origin.y + 10, frame.size.width, 24});
    numberLabel->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                     ui::AutoresizingFlexibleWidth);
    parent->addSubview(numberLabel);
    // The caller gets only a weak reference; the parent view keeps the label alive, so the label
    // ends with its cell.
    numberOut = numberLabel;
    auto titleLabel = ui::View::create<ui::Label>();
    titleLabel->setFont(ui::Font::systemFontOfSize(12));
    titleLabel->setTextColor(MVPalette::kTextGray);
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setText(title);
    titleLabel->setFrame({frame.origin.x, frame.origin.y + 36, frame.size.width, 18});
    titleLabel->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                    ui::AutoresizingFlexibleWidth);
    parent->addSubview(titleLabel);
}

} // namespace

void MVMyBadgeViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("成就徽章"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->registerNibForCellReuseIdentifier([] { return MVUserBadgesCell::cell(); },
                                                   MVUserBadgesCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                                   MVHeaderTableViewCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                                   MVHeaderTitleTableViewCell::kClassName);
    // Has to run before the table first asks for section 1, which returns this cell directly and
    // not a dequeued one.
    buildCheckInCell();
    MVAnalyticsHelper::studentEvent(kPage, "s_tag_页面进入");

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    MVUserActionRequest::getBadgesWithUserId(
        QBAccountService::shared()->mid(),
        [weak](std::vector<std::shared_ptr<MVUserBadgeModel>> badges) {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            // The list is replaced before the reload, because the number of badge rows is worked
            // out from it.
            self->badges_ = std::move(badges);
            self->tableView()->reloadData();
        },
        [weak](const QBError& error) {
            // On failure badges_ stays as it was and the other sections remain usable. The toast
            // is outside the check, so it appears even if the screen has closed.
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            QBToast::showText(failureText(error.errMessage.value_or("")));
        });
    // Lays out the fixed sections without waiting for the badge request.
    tableView()->reloadData();
}

// Builds the single check-in row by hand. Its figures are read from the profile here and not again
// when the table reloads.
void MVMyBadgeViewController::buildCheckInCell() {
    auto cell = std::make_shared<MVTableViewCell>(ui::TableViewCellStyle::Default, "MVMyBadgeCheckInCell");
    cell->setSeparatorTopHidden(true);
    cell->setSeparatorBottomHidden(true);
    cell->setSeparatorMiddleHidden(true);
    cell->setEnableHighlighted(false);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setCellBackgroundColor(ui::Color::whiteColor());
    // Profile and check-in record may each be missing, and every figure then falls back to zero,
    // so the row always has four columns.
    auto profile = MVStudentProfileManager::sharedManager();
    const auto clockIn = profile ? profile->clockIn : nullptr;
    const std::string total = std::to_string(clockIn ? clockIn->totalCount : 0);
    const std::string hours = MVUtils::durationByHourStringWithDuration(profile ? profile->duration : 0);
    const std::string row = std::to_string(clockIn ? clockIn->count : 0);
    const std::string targets = std::to_string(profile ? profile->finishedTargetsCount : 0);

    // Four equal columns over a 375-point row that stretch with the table; the last one is tappable.
    const auto& content = cell->contentView();
    content->setFrame({0, 0, 375, kCheckInHeight});
    // 375 / 4 = 93.75, so the columns start at 0, 93.75, 187.5 and 281.25.
    const double column = 375.0 / 4;
    addFigure(content, {0, 0, column, kCheckInHeight}, total, localized("累计打卡"), leftNumLabel_);
    addFigure(content, {column, 0, column, kCheckInHeight}, hours, localized("练习小时"), midNumLabel_);
    // Despite its name the right label is the third column, the days in a row; the last column has
    // a label of its own.
    addFigure(content, {column * 2, 0, column, kCheckInHeight}, row, localized("连续打卡"), rightNumLabel_);
    auto targetsView = ui::View::create<ui::Control>();
    targetsView->setFrame({column * 3, 0, column, kCheckInHeight});
    // No flexible right margin here: the last column ends at 281.25 + 93.75 = 375, the row's edge,
    // and should stay there as the row widens.
    targetsView->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth);
    // The figure's frame starts at 0 because it is placed inside the control, whose own frame
    // already carries the column offset.
    addFigure(targetsView, {0, 0, column, kCheckInHeight}, targets, localized("完成目标"), finishedTargetsNumLabel_);
    targetsView->addTarget(sharedFrom(this), &MVMyBadgeViewController::onFinishedTargets,
                           ui::ControlEventTouchUpInside);
    content->addSubview(targetsView);
    finishedTargetsView_ = targetsView;
    checkInCell_ = cell;
}

// The list is opened by name through the screen registry, so this code does not depend on its
// class. Without a navigation controller the tap does nothing.
void MVMyBadgeViewController::onFinishedTargets(ui::Control&) {
    if (auto navigation = navigationController())
        navigation->pushViewController(MVScreenRegistry::makeScreen("MVFinishedTargetsListController",
                                                                    nlohmann::json::object(), localized("完成目标")),
                                       true);
}

long MVMyBadgeViewController::numberOfRowsInSection(ui::TableView&, long section) {
    // Only the badge section varies in length, and its count comes from the same badges_ that
    // fills the rows, so the table must be reloaded whenever the list changes.
    return section == 4 ? MVUserBadgesCell::cellCountWithBadges(badges_) : 1;
}

std::shared_ptr<ui::TableViewCell> MVMyBadgeViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case 0:
    // Both titles share one reuse identifier, so a cell may come from the other section; the text
    // is therefore set on each pass.
    case 3: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleTableViewCell::kClassName, indexPath);
        if (auto title = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(cell)) {
            if (indexPath.section == 0) {
                title->titleLabel()->setText(localized("我的成就"));
            } else {
                auto profile = MVStudentProfileManager::sharedManager();
                // The count comes from the profile, not from badges_, so it can be shown before
                // the list arrives; 3 gives "我的徽章(3)", and no profile gives 0.
                title->titleLabel()->setText(student_page::format(
                    "%@(%@)", {localized("我的徽章"), std::to_string(profile ? profile->badgeCount() : 0)}));
            }
            title->setCellBackgroundColor(ui::Color::whiteColor());
        }
        return cell;
    }
    case 1:
        // One instance kept for the life of the screen, which is why section 1 must have exactly
        // one row.
        return checkInCell_;
    case 2: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
        if (auto spacer = std::dynamic_pointer_cast<MVHeaderTableViewCell>(cell)) {
            spacer->setSeparatorTopHidden(false);
            spacer->setSeparatorBottomHidden(false);
            spacer->setCellBackgroundColor(kSpacerColor);
        }
        return cell;
    }
    default: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVUserBadgesCell::kClassName, indexPath);
        // The row gets the whole list and its own index and picks out its badges itself. The
        // screen goes along as receiver of taps.
        if (auto row = std::dynamic_pointer_cast<MVUserBadgesCell>(cell))
            row->setCellWithBadges(badges_, indexPath.row, sharedFrom(this));
        return cell;
    }
    }
}

// Follows the same section numbers as cellForRowAtIndexPath. The check-in height must equal the
// one its content was laid out with, so both use kCheckInHeight.
std::optional<double> MVMyBadgeViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case 0:
        return kTitleHeight;
    case 1:
        return kCheckInHeight;
    case 2:
        return kSpacerHeight;
    case 3:
        return kBadgeTitleHeight;
    default:
        return MVUserBadgesCell::cellHeight();
    }
}

// Only reports the tap to analytics; nothing on this screen changes.
void MVMyBadgeViewController::badgeClicked() {
    MVAnalyticsHelper::studentEvent(kPage, "s_tag_点击所有徽章");
}
