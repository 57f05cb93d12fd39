/*
 * Shows the levels as a fixed set of rows, built once when the view loads, and reports a tapped
 * one through the select block. The choice lives in selectedLevel_ and not in the rows: each
 * reload compares a row's position with that of the chosen level and sets the mark.
 */
#include "CourseUI/MVOfficialCourseSelectLevelController.h"

#include "CourseUI/MVOfficialCourseLevelTableViewCell.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/TableView.h"

std::shared_ptr<MVOfficialCourseSelectLevelController>
MVOfficialCourseSelectLevelController::initWithCourseLevels(std::vector<std::shared_ptr<MVCourseLevelModel>> levels) {
    return std::make_shared<MVOfficialCourseSelectLevelController>(std::move(levels));
}

MVOfficialCourseSelectLevelController::MVOfficialCourseSelectLevelController(
    std::vector<std::shared_ptr<MVCourseLevelModel>> courseLevels)
    : courseLevels_(std::move(courseLevels)) {}

void MVOfficialCourseSelectLevelController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("课程级别"));

    Section rows;
    // The controller keeps the rows and they keep their blocks, so a strong hold here would close
    // a cycle.
    auto weak = weakFrom(this);
    for (size_t i = 0; i < courseLevels_.size(); ++i) {
        auto cell = MVOfficialCourseLevelTableViewCell::cell();
        cell->setCourseLevel(courseLevels_[i]);
        cell->setCellClickedBlock([weak, i] {
            if (auto self = weak.lock())
                self->chooseLevelAt(i);
        });
        rows.push_back(cell);
    }
    setSections({rows});
    tableView()->reloadData();
}

void MVOfficialCourseSelectLevelController::setSelectedLevel(std::shared_ptr<MVCourseLevelModel> level) {
    selectedLevel_ = std::move(level);
    // A choice preset before the view loads is only stored; the first load of the table then marks
    // it.
    if (isViewLoaded())
        tableView()->reloadData();
}

size_t MVOfficialCourseSelectLevelController::selectedIndex() const {
    if (!selectedLevel_)
        return kNotFound;
    // The first equal level wins and null entries are skipped: with ids 4, 7 and 9 and a chosen
    // level of id 7 the result is 1.
    for (size_t i = 0; i < courseLevels_.size(); ++i)
        if (courseLevels_[i] && courseLevels_[i]->isEqual(*selectedLevel_))
            return i;
    return kNotFound;
}

void MVOfficialCourseSelectLevelController::chooseLevelAt(size_t index) {
    if (index >= courseLevels_.size())
        return;
    setSelectedLevel(courseLevels_[index]);
    tableView()->reloadData();
    // A copy: the host may drop this chooser (and its block) while the block runs.
    auto block = selectBlock_;
    if (block && selectedLevel_)
        block(selectedLevel_);
}

std::shared_ptr<ui::TableViewCell>
MVOfficialCourseSelectLevelController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto cell = MVStaticTableViewController::cellForRowAtIndexPath(tableView, indexPath);
    // The sign is checked before the cast because -1 cast to size_t equals kNotFound, and such a
    // row would be marked while nothing is chosen.
    if (auto row = std::dynamic_pointer_cast<MVOfficialCourseLevelTableViewCell>(cell))
        row->setChecked(indexPath.row >= 0 && static_cast<size_t>(indexPath.row) == selectedIndex());
    return cell;
}
