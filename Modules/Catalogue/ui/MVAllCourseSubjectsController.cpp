/*
 * Shows the subjects given to the constructor as a table whose rows hold several subjects side by
 * side. The constructor derives entries_ from subjects_ once, and the table methods read entries_
 * alone; the cell class decides the row count, the row height and which entries belong to a row.
 */
#include "CatalogueUI/MVAllCourseSubjectsController.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Localized.h"

MVAllCourseSubjectsController::MVAllCourseSubjectsController(
    std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects)
    : subjects_(std::move(subjects)) {
    // Reads the member, not the parameter, which was moved from just above. Null subjects get no
    // entry, so they leave no gap in the grid.
    for (const auto& subject : subjects_)
        if (subject)
            entries_.emplace_back(subject);
}

void MVAllCourseSubjectsController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("全部分类"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->registerNibForCellReuseIdentifier([] { return MVCourseSubjectCell::cell(); },
                                                   MVCourseSubjectCell::kClassName);
}

long MVAllCourseSubjectsController::numberOfRowsInSection(ui::TableView&, long) {
    return MVCourseSubjectCell::cellCountWithSubjectCount(static_cast<long>(entries_.size()));
}

std::shared_ptr<ui::TableViewCell> MVAllCourseSubjectsController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                        ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseSubjectCell::kClassName, indexPath);
    // The row gets the full entry list with its own row number, because one table row stands for
    // several entries and not for one.
    if (auto row = std::dynamic_pointer_cast<MVCourseSubjectCell>(cell))
        row->setCellWithSubjects(entries_, indexPath.row);
    return cell;
}

std::optional<double> MVAllCourseSubjectsController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseSubjectCell::cellHeight();
}
