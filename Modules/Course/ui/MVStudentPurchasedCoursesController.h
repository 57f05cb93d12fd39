/*
 * Declares a table screen that lists course purchases from an MVCourseDealInfoListModel and pairs
 * that model with an MVLoadHelper. The screen plays three parts at once: it answers the table's
 * questions about rows, hears from the load helper when the first load finishes, and hears from
 * the cells when an avatar or call button is tapped. The type and the optional title come in
 * through the two factories, and read-only accessors expose them together with the model and
 * helper.
 */
#pragma once

#include "CourseUI/MVCourseDealCell.h"

#include "Course/MVCourseDealInfoListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The signed-in student's purchases, one row each, paged on at the end. A row opens its course's page, its
// avatar the teacher's page and its call button the purchase call. The list loads again 2 s after a call ends, so
// the minutes left and the end states follow it.
class MVStudentPurchasedCoursesController : public MVCustomTableViewController,
                                            public MVLoadAnimationHelperDelegate,
                                            public MVCourseDealCellDelegate {
public:
    static constexpr const char* kClassName = "MVStudentPurchasedCoursesController";
    static constexpr const char* kEvent = "s_purchased_courses_page";
    // In seconds.
    static constexpr double kReloadAfterCallDelay = 2;

    // Leaves the title unset, the type at its default strategy, and the model and helper null.
    MVStudentPurchasedCoursesController() = default;
    // Takes no title, unlike initWithTitle.
    static std::shared_ptr<MVStudentPurchasedCoursesController> initWithType(int64_t type);
    static std::shared_ptr<MVStudentPurchasedCoursesController> initWithTitle(const std::string& title, int64_t type);
    ~MVStudentPurchasedCoursesController() override;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;
    void callStatusChanged();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void avatarClickedAtCell(MVCourseDealCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void callButtonClickedAtCell(MVCourseDealCell& cell,
                                 const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) override;

    // This and the helper's accessor return references to the members, so copy the pointer if it
    // must outlive the screen. Either may be null, as both start out that way.
    const std::shared_ptr<MVCourseDealInfoListModel>& purchasedCoursesListModel() const {
        return purchasedCoursesListModel_;
    }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    const std::optional<std::string>& customTitle() const { return customTitle_; }
    int64_t type() const { return type_; }
    std::shared_ptr<MVCourseDealInfoModel> purchaseAtRow(long row) const;

private:
    void buildModel();

    std::shared_ptr<MVCourseDealInfoListModel> purchasedCoursesListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    // Optional, so a title that was not given can be told from an empty one.
    std::optional<std::string> customTitle_;
    int64_t type_ = MVCourseDealListStrategyDefault;
    platform::NotificationToken callToken_;
};
