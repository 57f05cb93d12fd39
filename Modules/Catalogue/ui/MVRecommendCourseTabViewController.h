/*
 * Declares a table controller whose state is held in list models and in a set of cells kept as
 * fields. The host drives it through the MVHomeCoursePage methods: one marks the page as due for a
 * fetch, another asks it to fetch, and a third hands out its scroll view. The table callbacks
 * address content by the Section values, so the enum's order is the page's order from top to
 * bottom. The read-only accessors expose the models, cells and labels without giving up the fields
 * themselves.
 */
#pragma once

#include "CatalogueUI/MVCourseGroupTableViewCell.h"
#include "CatalogueUI/MVCourseSubjectCell.h"

#include "Catalogue/MVCourseFeaturedListModel.h"
#include "Catalogue/MVCourseSpecialListModel.h"
#include "Catalogue/MVCourseSubjectAndGroupModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Home/MVBannerTableViewCell.h"
#include "Home/MVHomeCoursePage.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>
#include <vector>

// The general student home's course page: the official carousel, the subject grid, today's specials, the course
// groups and the featured teacher-made courses (paged at the end), in one table. It reloads only when marked.
class MVRecommendCourseTabViewController : public MVCustomTableViewController,
                                           public MVLoadAnimationHelperDelegate,
                                           public MVHomeCoursePage {
public:
    static constexpr const char* kClassName = "MVRecommendCourseTabViewController";
    static constexpr const char* kEvent = "s_course_tab_page";
    // Courses opened from the tab enter with this channel.
    static constexpr int64_t kCourseChannel = 5;
    // The grid shows at most two rows of four; a longer list ends with the more-entry.
    static constexpr long kGridRows = 2;
    // Values count up from 0 in display order: the banner is 0, the subject grid 2, the specials
    // 5, the groups 7 and the featured courses 9. Inserting a section renumbers those after it, so
    // refer to sections by these names and not by number.
    enum Section : long {
        kSectionBanner,
        kSectionSpacerTop,
        kSectionSubjects,
        kSectionSpacerBottom,
        kSectionSpecialHeader,
        kSectionSpecial,
        kSectionGroupHeader,
        kSectionGroups,
        kSectionFeaturedHeader,
        kSectionFeatured,
        // Must stay last: its value is then the number of sections above it, here 10.
        kSections
    };

    static void registerScreen();
    // What the grid shows for n subjects: all of them up to 8, else the first 7 and the more-entry.
    static std::vector<MVCourseSubjectEntry>
    displaySubjects(const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects);

    ~MVRecommendCourseTabViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    // MVHomeCoursePage
    void fetchDataIfNeeded() override;
    // Only raises the flag and starts no request, so marking the page several times before a fetch
    // has the same effect as marking it once.
    void setNeedsFetchData() override { needsFetchData_ = true; }
    // The table is itself the scroll view, so the host gets the very object that scrolls the rows.
    std::shared_ptr<ui::ScrollView> coursePageScrollView() override { return tableView(); }

    void refreshData();
    void checkRecommendCourseHasNew();
    void onServicer();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // The accessors from here on that return a const reference refer to the field itself. Copy the
    // shared_ptr if the object must survive the field being reassigned.
    bool needsFetchData() const { return needsFetchData_; }
    const std::shared_ptr<MVCourseSubjectAndGroupModel>& subjectAndGroupModel() const { return subjectAndGroupModel_; }
    const std::shared_ptr<MVCourseSpecialListModel>& specialListModel() const { return specialListModel_; }
    const std::shared_ptr<MVCourseFeaturedListModel>& featuredListModel() const { return featuredListModel_; }
    const std::shared_ptr<MVCourseFeaturedListModel>& officialCourseListModel() const {
        return officialCourseListModel_;
    }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    const std::vector<MVCourseSubjectEntry>& onDisplaySubjects() const { return onDisplaySubjects_; }
    const std::shared_ptr<MVUserModel>& servicer() const { return servicer_; }
    const std::shared_ptr<ui::Button>& bnServicer() const { return bnServicer_; }
    const std::shared_ptr<ui::Label>& courseSpecialLabel() const { return courseSpecialLabel_; }
    const std::shared_ptr<ui::Label>& courseFeaturedLabel() const { return courseFeaturedLabel_; }
    const std::shared_ptr<ui::Label>& flagNewLabel() const { return flagNewLabel_; }
    const std::shared_ptr<MVBannerTableViewCell>& bannerTableViewCell() const { return bannerTableViewCell_; }
    const std::shared_ptr<MVCourseGroupTableViewCell>& courseGroupTableViewCell1() const {
        return courseGroupTableViewCell1_;
    }

private:
    void buildHeaderCells();
    void reloadTable();
    void fillGroupRow();
    void openCourse(const std::shared_ptr<MVCourseInfoModel>& course, const char* tag);
    // Takes the list as the base type QBListModel, so the lookup is not tied to one section's list
    // class.
    std::shared_ptr<MVCourseInfoModel> courseIn(const std::shared_ptr<QBListModel>& list, long row) const;
    // Being const, this cannot store the cell in a field, and no field is set aside for a spacer.
    std::shared_ptr<MVTableViewCell> spacerCell() const;

    // No constructor or initializer sets these pointers, so they start null and their accessors
    // return null until a method assigns them.
    std::shared_ptr<MVCourseSubjectAndGroupModel> subjectAndGroupModel_;
    std::shared_ptr<MVCourseSpecialListModel> specialListModel_;
    std::shared_ptr<MVCourseFeaturedListModel> featuredListModel_;
    // Has the same type as featuredListModel_, so the compiler will not notice if the two are
    // swapped.
    std::shared_ptr<MVCourseFeaturedListModel> officialCourseListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVUserModel> servicer_;
    std::vector<MVCourseSubjectEntry> onDisplaySubjects_;
    // Starts false, so merely creating the controller does not make a fetch due.
    bool needsFetchData_ = false;

    // These cells are owned by the controller as well as by any table showing them, so they and
    // their content outlive being scrolled off screen.
    std::shared_ptr<MVBannerTableViewCell> bannerTableViewCell_;
    std::shared_ptr<MVCourseGroupTableViewCell> courseGroupTableViewCell1_;
    // Kept as the layout has it; never filled or shown.
    std::shared_ptr<MVCourseGroupTableViewCell> courseGroupTableViewCell2_;
    std::shared_ptr<MVTableViewCell> courseSpecialHeaderCell_;
    std::shared_ptr<MVTableViewCell> courseFeaturedHeaderCell_;
    std::shared_ptr<ui::Label> courseSpecialLabel_;
    std::shared_ptr<ui::Label> courseFeaturedLabel_;
    std::shared_ptr<ui::Label> flagNewLabel_;
    std::shared_ptr<ui::Button> bnServicer_;
    // Declared last and therefore destroyed first, before the models and cells above are released.
    platform::NotificationToken statusToken_;
};
