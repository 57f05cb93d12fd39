/*
 * Declares a course row of fixed height and the screen that lists such rows. The row keeps the
 * course it shows and two measurements that its fill method leaves for its layout. The screen is
 * both the table's source of rows and a QBListModelDelegate: loadMore sends a page request out,
 * and the two getList methods take the answer. The screen stores no courses, just the token of its
 * notification observer.
 */
#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "platform/NotificationCenter.h"
#include "ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// One of the teacher's own courses: review state, title, price (with the struck-through regular price when
// discounted), class time and copies sold.
class MVCourseForTeacherHomeCell : public MVTableViewCell {
public:
    // Registration and dequeuing must both use this identifier.
    static constexpr const char* kReuseIdentifier = "MVCourseForTeacherHomeCell";
    // Used twice on the price line: before the struck-through price and before the class time.
    static constexpr double kOriginalPriceGap = 10;

    MVCourseForTeacherHomeCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    // 70, 85 on a pad.
    static double cellHeight();
    // Call it again for each reuse of the row; it also requests the layout that the new texts
    // need.
    void setCellInTeacherHomeWithCourse(const std::shared_ptr<MVCourseInfoModel>& course);
    void layoutSubviews() override;

    // The course last passed in, which may be null.
    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    const std::shared_ptr<ui::Label>& courseNameLabel() const { return courseNameLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& originalPriceLabel() const { return originalPriceLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& checkLabel() const { return checkLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    // The gap before and the width of the struck-through price.
    double originalPriceLeft() const { return originalPriceLeft_; }
    double originalPriceWidth() const { return originalPriceWidth_; }

private:
    std::shared_ptr<MVCourseInfoModel> course_;
    std::shared_ptr<ui::Label> courseNameLabel_, priceLabel_, originalPriceLabel_, timeLabel_, checkLabel_, tipLabel_;
    // Written when the row is filled and read in layoutSubviews. Both are 0 without a discount, so
    // the class time moves left to close the gap.
    double originalPriceLeft_ = 0;
    double originalPriceWidth_ = 0;
};

// The teacher's own courses, from the teacher's course store: create one, open one, pin one with a swipe.
class MVTeacherMyCourseController : public MVCustomTableViewController, public QBListModelDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherMyCourseController";

    // Creates the screen in a shared_ptr, which viewDidLoad relies on to hand out weak and shared
    // pointers to it.
    static std::shared_ptr<MVTeacherMyCourseController> init() {
        return std::make_shared<MVTeacherMyCourseController>();
    }
    // Has to run before the screen can be made by name through the registry.
    static void registerScreen();

    ~MVTeacherMyCourseController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadMore() override;

    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) override;
    void getListFailureWithListModel(const std::shared_ptr<QBListModel>& listModel, const QBError& error) override;

    void onAdd();
    // Refreshes title, hint and rows, whereas reloadInfo leaves the rows alone.
    void reloadData();
    void reloadInfo();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    // Governs which rows can be pinned, as the swipe's edit action is the pin.
    bool canEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath indexPath) override;

private:
    // Looks the row up in the store on each call, so the result reflects the list at that moment;
    // null when there is no such course.
    std::shared_ptr<MVCourseInfoModel> courseAt(long row) const;

    // Belongs to the observer that viewDidLoad adds for the store's update notification.
    platform::NotificationToken updatedToken_;
};
