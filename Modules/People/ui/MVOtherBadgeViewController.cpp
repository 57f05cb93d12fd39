/*
 * Lists badges handed over at construction and loads nothing itself. The badge cell class decides
 * how many rows the list needs and which badges each row shows, so the controller only passes on
 * the full list and a row index. The title's number is a separate value given along with the list.
 */
#include "PeopleUI/MVOtherBadgeViewController.h"

#include "PeopleUI/MVStudentPageTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/SharedFrom.h"

// The count is not checked against the list, so the title can state a different number than the
// badges shown.
MVOtherBadgeViewController::MVOtherBadgeViewController(MVUserBadgesCell::Badges badges, int64_t count)
    : badges_(std::move(badges)), count_(count) {}

std::shared_ptr<MVOtherBadgeViewController> MVOtherBadgeViewController::initWithBadges(MVUserBadgesCell::Badges badges,
                                                                                       int64_t count) {
    return std::make_shared<MVOtherBadgeViewController>(std::move(badges), count);
}

void MVOtherBadgeViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        student_page::format("%@(%@)", {student_page::localized("全部徽章"), std::to_string(count_)}));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    // Registration has to come before the rows are requested, because cellForRowAtIndexPath()
    // dequeues by this same name.
    tableView()->registerNibForCellReuseIdentifier([] { return MVUserBadgesCell::cell(); },
                                                   MVUserBadgesCell::kClassName);
    tableView()->reloadData();
}

long MVOtherBadgeViewController::numberOfRowsInSection(ui::TableView&, long) {
    // Not the number of badges but the number of rows they fill; setCellWithBadges() must divide
    // the list in the same way.
    return MVUserBadgesCell::cellCountWithBadges(badges_);
}

std::shared_ptr<ui::TableViewCell> MVOtherBadgeViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVUserBadgesCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVUserBadgesCell>(cell))
        row->setCellWithBadges(badges_, indexPath.row, sharedFrom(this));
    return cell;
}

std::optional<double> MVOtherBadgeViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVUserBadgesCell::cellHeight();
}

void MVOtherBadgeViewController::badgeClicked() {
    // A tap is only recorded and opens nothing. Both the student and the teacher event are sent,
    // with no check here of who is looking.
    MVAnalyticsHelper::studentEvent("s_student_detail_page", "s_tag_点击徽章");
    MVAnalyticsHelper::teacherEvent("t_student_detail_page", "t_tag_点击徽章");
}
