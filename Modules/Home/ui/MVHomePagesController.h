#pragma once

#include "Interface/Base/MVViewController.h"
#include "Interface/PageView/QBLPageView.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <vector>

class MVHomeTeacherTabController;

// The two student homes: a segment control in the screen's own bar over a paged container of the teacher page
// (0) and the course page (1), with the search button on the right.
class MVHomePagesController : public MVViewController, public QBLSegmentViewDelegate, public QBLPageViewDelegate {
public:
    static constexpr unsigned long kTeacherPage = 0;
    static constexpr unsigned long kCoursePage = 1;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<MVNavigationSegmentView>& segmentView();
    const std::shared_ptr<QBLPageView>& pageView();

    void pageViewDidScroll(QBLPageView& pageView) override;
    void pageViewScrollDidEndAtIndex(QBLPageView& pageView, unsigned long index) override;
    void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) override;
    virtual void indexChanged(unsigned long index);
    virtual void didBecomeActive() = 0;
    void onSearch();

    const std::shared_ptr<MVHomeTeacherTabController>& teacherPage() const { return teacherPage_; }
    const std::shared_ptr<ui::ViewController>& coursePage() const { return coursePage_; }
    const std::shared_ptr<ui::Button>& bnFilter() const { return bnFilter_; }

protected:
    virtual std::shared_ptr<MVHomeTeacherTabController> makeTeacherPage() = 0;
    virtual std::shared_ptr<ui::ViewController> makeCoursePage() = 0;
    virtual void buildUI();
    // The course page's own operations, when it has them.
    void fetchCoursePageIfNeeded();
    void setCoursePageNeedsFetch();
    void setScrollsToTop(bool teacher);

    std::shared_ptr<MVHomeTeacherTabController> teacherPage_;
    std::shared_ptr<ui::ViewController> coursePage_;
    std::shared_ptr<MVNavigationSegmentView> segmentView_;
    std::shared_ptr<QBLPageView> pageView_;
    std::shared_ptr<ui::Button> bnFilter_;
    std::vector<platform::NotificationToken> tokens_;
};

// The kids edition's home: the kids teacher page and the page of course subject 6.
class MVHomeForKidsViewController : public MVHomePagesController {
public:
    static constexpr const char* kClassName = "MVHomeForKidsViewController";
    static constexpr int64_t kCourseCategoryId = 6;
    static constexpr int64_t kCourseChannel = 13;

    void didBecomeActive() override;

protected:
    std::shared_ptr<MVHomeTeacherTabController> makeTeacherPage() override;
    std::shared_ptr<ui::ViewController> makeCoursePage() override;
};

// The general student edition's home: the student teacher page and the course tab, with a dot on the course
// segment while the catalogue has unseen content.
class MVHomeForStudentController : public MVHomePagesController {
public:
    static constexpr const char* kClassName = "MVHomeForStudentController";

    void viewDidLoad() override;
    void didBecomeActive() override;
    void checkRecommendCourseHasNew();

protected:
    std::shared_ptr<MVHomeTeacherTabController> makeTeacherPage() override;
    std::shared_ptr<ui::ViewController> makeCoursePage() override;
    void buildUI() override;
};
