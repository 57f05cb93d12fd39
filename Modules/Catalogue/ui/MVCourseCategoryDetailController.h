/*
 * Declares a table screen that is also the delegate of its own header view and load helper, and a
 * page that another screen can embed through MVHomeCoursePage. Its state is built around a
 * category id, two course list models of the same type and the sub-subject now selected. Chip taps
 * arrive through labelClickedAtView and load results through loadAtFirstFinishWithHelper, while
 * the table methods address rows by the section numbers of the enum. Other code can read most of
 * the state through getters but can set just the channel.
 */
#pragma once

#include "CatalogueUI/MVSubjectOrGroupHeaderView.h"

#include "Catalogue/MVCourseSubjectCourseListModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseSubjectModel.h"
#include "Home/MVHomeCoursePage.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "ui/Button.h"

#include <cstdint>
#include <memory>
#include <vector>

// The courses of one subject under its cover and sub-subject chips: the official courses (first page only), then
// the teacher-made ones, paged at the end. A chip change reloads both lists; a failed reload goes back to the chip
// chosen before. The kids home embeds it and asks it to reload once five minutes have passed.
class MVCourseCategoryDetailController : public MVCustomTableViewController,
                                         public MVSubjectOrGroupHeaderViewDelegate,
                                         public MVLoadAnimationHelperDelegate,
                                         public MVHomeCoursePage {
public:
    static constexpr const char* kClassName = "MVCourseCategoryDetailController";
    static constexpr const char* kEvent = "s_course_subject_action";
    // Strictly more than this many seconds since the last reload.
    static constexpr double kRefreshInterval = 300;
    // The values serve as section indexes, so their order is the order on screen. kSections stands
    // last and so equals the number of sections, 4; a new section has to go before it.
    enum Section : long { kSectionOfficialTitle, kSectionOfficial, kSectionTeacherTitle, kSectionTeacher, kSections };

    static void registerScreen();

    explicit MVCourseCategoryDetailController(int64_t categoryId);
    ~MVCourseCategoryDetailController() override;

    // A plain store that starts no reload, so code that has already read the old channel is
    // unaffected.
    void setCourseChannel(int64_t channel) { courseChannel_ = channel; }
    int64_t courseChannel() const { return courseChannel_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // MVHomeCoursePage
    void fetchDataIfNeeded() override;
    // Empty on purpose as an override: a call changes nothing here, needRefresh_ included.
    void setNeedsFetchData() override {}
    // Hands out the table itself, so the embedding page works with the same scroll view the user
    // drags.
    std::shared_ptr<ui::ScrollView> coursePageScrollView() override { return tableView(); }

    void refreshCourseList();
    void onCategoryLoaded(const std::shared_ptr<MVCourseSubjectModel>& category);
    void onShare();
    void onServicer();

    void labelClickedAtView(MVSubjectOrGroupHeaderView& view,
                            const std::shared_ptr<MVCourseSubSubjectModel>& subsubject) override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    int64_t categoryId() const { return categoryId_; }
    // The getters from here on that return references give access to the member itself. A caller
    // that must keep an object beyond the next reassignment has to copy the shared pointer, and
    // one holding subCategories must not keep iterators across a reload.
    const std::shared_ptr<MVCourseSubjectModel>& category() const { return category_; }
    const std::shared_ptr<MVCourseSubjectCourseListModel>& officialCourseList() const { return officialCourseList_; }
    const std::shared_ptr<MVCourseSubjectCourseListModel>& courseList() const { return courseList_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    const std::shared_ptr<MVSubjectOrGroupHeaderView>& headerView() const { return headerView_; }
    const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subCategories() const { return subCategories_; }
    const std::shared_ptr<MVCourseSubSubjectModel>& selectSubsubject() const { return selectSubsubject_; }
    bool needRefresh() const { return needRefresh_; }
    double lastRefreshTime() const { return lastRefreshTime_; }
    const std::shared_ptr<MVUserModel>& servicer() const { return servicer_; }
    const std::shared_ptr<ui::Button>& bnServicer() const { return bnServicer_; }

private:
    void loadOfficialCourses();
    // The list is a parameter, so one lookup can serve both course sections; row counts within
    // that list and not over the whole table.
    std::shared_ptr<MVCourseInfoModel> courseAt(const std::shared_ptr<MVCourseSubjectCourseListModel>& list,
                                                long row) const;

    int64_t categoryId_ = 0;
    int64_t courseChannel_ = 0;
    std::shared_ptr<MVCourseSubjectModel> category_;
    std::shared_ptr<MVCourseSubjectCourseListModel> officialCourseList_;
    std::shared_ptr<MVCourseSubjectCourseListModel> courseList_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVSubjectOrGroupHeaderView> headerView_;
    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> subCategories_;
    std::shared_ptr<MVCourseSubSubjectModel> selectSubsubject_;
    // Second chip pointer beside selectSubsubject_. It has no getter, so its value stays a matter
    // of this class.
    std::shared_ptr<MVCourseSubSubjectModel> tempSubsubject_;
    bool needRefresh_ = false;
    // In seconds, to match kRefreshInterval: after a reload at 1000, a check at 1300 finds exactly
    // 300 and is too early, while one at 1301 is late enough.
    double lastRefreshTime_ = 0;
    std::shared_ptr<MVUserModel> servicer_;
    std::shared_ptr<ui::Button> bnServicer_;
};
