/*
 * Declares a table screen whose rows are read straight from one favourites list, which the load
 * helper fills and the screen's own methods edit in place. The list and the helper are made in
 * viewDidLoad; before that both are null and the table reports no rows. Work on single rows goes
 * through courseAtRow, and changes to the list go through insertCourse and deleteRowAtIndexPath,
 * which also refresh the hint.
 */
#pragma once

#include "Course/MVCourseFavoritesListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

// The signed-in student's favourite courses, paged on at the end. A row opens its course's page; a swipe offers
// "取消收藏". Favouring and unfavouring on the course pages put a course at the top or take its row away.
class MVStudentFavoriteCoursesController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVStudentFavoriteCoursesController";
    static constexpr const char* kEvent = "s_favorite_courses_page";

    ~MVStudentFavoriteCoursesController() override;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;
    void refreshHintType();
    void favorCourse(const platform::Notification& notification);
    // Does not look for the course in the list first; favorCourse does so before calling, and
    // without that check a second row would be added to the table.
    void insertCourse(const std::shared_ptr<MVCourseInfoModel>& course);
    // The row is used as a position in the list, so work it out from the current list right before
    // the call.
    void deleteRowAtIndexPath(ui::IndexPath indexPath);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;

    const std::shared_ptr<MVCourseFavoritesListModel>& favoriteCoursesListModel() const {
        return favoriteCoursesListModel_;
    }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    // Null for a row outside the loaded list, so callers test the course and not the row.
    std::shared_ptr<MVCourseInfoModel> courseAtRow(long row) const;

private:
    std::shared_ptr<MVCourseFavoritesListModel> favoriteCoursesListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    platform::NotificationToken favoriteToken_;
};
