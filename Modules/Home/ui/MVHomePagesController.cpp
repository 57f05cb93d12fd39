/*
 * Runs a home screen of two side-by-side pages, teachers first and courses second, switched by a
 * segment in the title or by swiping. The base class builds the segment and the paging view on
 * first use and asks its subclass for the two pages through virtual factories. A tap or a finished
 * swipe first brings the other control into step, then goes through indexChanged, which handles
 * scrolling to top, course loading, the "new" flags and analytics. The kids and general student
 * versions differ in their pages and in what they do when the app becomes active; the student one
 * also keeps a badge dot on the course title.
 */
#include "Home/MVHomePagesController.h"

#include "Home/MVHomeBannerTabSource.h"
#include "Home/MVHomeCoursePage.h"

#include "Discovery/MVRecommendTeacherForKidsViewController.h"
#include "Discovery/MVRecommendTeacherTabViewController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "MainStores/MVUserParameterManager.h"

#include "Interface/Badge/UIView+QBBadge.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Application.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionView.h"

namespace {

constexpr const char* kPageShownTag = "s_tag_页面进入（展示就算）";

} // namespace

void MVHomePagesController::viewDidLoad() {
    MVViewController::viewDidLoad();
    buildUI();
    // The callback holds this screen weakly, so a registration kept in its own tokens_ does not
    // keep it alive. didBecomeActive is virtual, so each edition decides what to refresh.
    tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidBecomeActiveNotification, nullptr,
        platform::weakCall(weakFrom(this), [](MVHomePagesController& self, const platform::Notification&) {
            self.didBecomeActive();
        })));
}

void MVHomePagesController::buildUI() {
    auto item = UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_search"),
        platform::weakCall(weakFrom(this), [](MVHomePagesController& self) { self.onSearch(); }));
    // Stays null when no item was made or its bar view is not a button, so check it before use.
    bnFilter_ = item ? std::dynamic_pointer_cast<ui::Button>(item->barView()) : nullptr;
    setAutomaticallyAdjustsScrollViewInsets(false);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(segmentView());
    view()->addSubview(pageView());
}

const std::shared_ptr<MVNavigationSegmentView>& MVHomePagesController::segmentView() {
    if (!segmentView_) {
        segmentView_ = MVNavigationSegmentView::segmentView();
        segmentView_->setDelegate(std::dynamic_pointer_cast<QBLSegmentViewDelegate>(sharedFrom(this)));
        auto& strings = platform::StringTable::shared();
        // The plain course key: a suffixed one would show raw where no table applies.
        segmentView_->setTitles({strings.localizedString("首页"), strings.localizedString("课程")});
    }
    return segmentView_;
}

// The first call also creates both pages, through virtual calls and sharedFrom(this), so it must
// not happen in a constructor. The pages are passed in the same order as the segment titles,
// because one index addresses both.
const std::shared_ptr<QBLPageView>& MVHomePagesController::pageView() {
    if (!pageView_) {
        pageView_ = ui::View::create<QBLPageView>(view()->bounds());
        pageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pageView_->setDelegate(std::dynamic_pointer_cast<QBLPageViewDelegate>(sharedFrom(this)));
        teacherPage_ = makeTeacherPage();
        coursePage_ = makeCoursePage();
        pageView_->setParentViewControllerChildViewControllers(sharedFrom(this), {teacherPage_, coursePage_});
    }
    return pageView_;
}

// Covers coming back to the screen without a page switch: the selected page is reported again and
// courses load if due. Unlike indexChanged, it leaves the "new" flags alone.
void MVHomePagesController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    const auto index = segmentView()->selectedSegmentIndex();
    if (index == kCoursePage) {
        fetchCoursePageIfNeeded();
        MVAnalyticsHelper::studentEvent("s_course_tab_page", kPageShownTag);
    } else if (index == kTeacherPage) {
        MVAnalyticsHelper::studentEvent("s_teacher_list_page", kPageShownTag);
    }
}

void MVHomePagesController::pageViewDidScroll(QBLPageView& pageView) {
    const auto& scroll = pageView.scrollView();
    const double pages = static_cast<double>(segmentView()->titles().size());
    // The span is the distance from the first page to the last, so the indicator runs from 0 to 1.
    // With two titles and a content width of 750 it is 750 / 2 * 1 = 375, and an offset of 187.5
    // gives 0.5. Before layout the width is 0, and the check below avoids dividing by it.
    const double span = scroll->contentSize().width / pages * (pages - 1);
    if (span > 0)
        segmentView()->setIndicatorPosition(scroll->contentOffset().x / span);
}

void MVHomePagesController::pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) {
    segmentView()->setSelectedSegmentIndex(index);
    indexChanged(index);
}

// The reverse of a swipe: here the segment was touched, so the page view has to follow.
void MVHomePagesController::segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) {
    pageView()->setIndex(index);
    indexChanged(index);
}

// Hands the scroll-to-top gesture to one of the two lists, since both stay in the same paging
// view. A page that is missing or of another type is skipped.
void MVHomePagesController::setScrollsToTop(bool teacher) {
    if (teacherPage_ && teacherPage_->collectionView())
        teacherPage_->collectionView()->setScrollsToTop(teacher);
    if (auto page = std::dynamic_pointer_cast<MVHomeCoursePage>(coursePage_))
        if (auto scroll = page->coursePageScrollView())
            scroll->setScrollsToTop(!teacher);
}

// Opening courses clears the tab flag only; returning to teachers clears the cell flag as well.
// The notification goes out after the flags are set, so a listener reading them gets the new
// values.
void MVHomePagesController::indexChanged(unsigned long index) {
    auto flags = MVUserParameterManager::sharedManager();
    if (index == kCoursePage) {
        setScrollsToTop(false);
        fetchCoursePageIfNeeded();
        flags->setCourseTabHasNew(false);
        flags->postStatusChangedNotification();
        MVAnalyticsHelper::studentEvent("s_course_tab_page", kPageShownTag);
    } else if (index == kTeacherPage) {
        setScrollsToTop(true);
        flags->setCourseTabHasNew(false);
        flags->setCourseCellHasNew(false);
        flags->postStatusChangedNotification();
        MVAnalyticsHelper::studentEvent("s_teacher_list_page", kPageShownTag);
    }
}

void MVHomePagesController::fetchCoursePageIfNeeded() {
    if (auto page = std::dynamic_pointer_cast<MVHomeCoursePage>(coursePage_))
        page->fetchDataIfNeeded();
}

// Only marks the page; loading waits for the next fetchCoursePageIfNeeded, for example when the
// course page is selected.
void MVHomePagesController::setCoursePageNeedsFetch() {
    if (auto page = std::dynamic_pointer_cast<MVHomeCoursePage>(coursePage_))
        page->setNeedsFetchData();
}

void MVHomePagesController::onSearch() {
    auto search = MVScreenRegistry::makeScreen("MVSearchTeacherController");
    if (!search)
        return;
    // The search screen is the root of its own presented navigation controller, so there is no
    // back button to leave by.
    if (auto screen = std::dynamic_pointer_cast<MVViewController>(search))
        screen->setShowDismissButton(true);
    presentViewController(std::make_shared<MVNavigationController>(search), true);
    MVAnalyticsHelper::studentEvent("s_teacher_list_page", "s_tag_点击筛选（已筛选也算）");
}

// ---- kids

std::shared_ptr<MVHomeTeacherTabController> MVHomeForKidsViewController::makeTeacherPage() {
    // The teacher list's top shows the banners; the page reads its source as it builds.
    MVHomeBannerTabSource::install();
    return std::make_shared<MVRecommendTeacherForKidsViewController>();
}

std::shared_ptr<ui::ViewController> MVHomeForKidsViewController::makeCoursePage() {
    return MVScreenRegistry::makeScreen("MVCourseCategoryDetailController",
                                        {{"categoryId", kCourseCategoryId}, {"courseChannel", kCourseChannel}});
}

// Does not mark the page stale first, so returning to the app loads only what the page itself
// still considers due.
void MVHomeForKidsViewController::didBecomeActive() {
    if (segmentView()->selectedSegmentIndex() == kCoursePage)
        fetchCoursePageIfNeeded();
}

// ---- general student

void MVHomeForStudentController::viewDidLoad() {
    MVHomePagesController::viewDidLoad();
    tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        kRecommendCourseStatusChangedNotification, nullptr,
        platform::weakCall(weakFrom(this), [](MVHomeForStudentController& self, const platform::Notification&) {
            self.checkRecommendCourseHasNew();
        })));
}

void MVHomeForStudentController::buildUI() {
    // The base must run first: it creates the course page, which the check below may mark for
    // loading. The check picks up a flag set before this screen began observing changes.
    MVHomePagesController::buildUI();
    checkRecommendCourseHasNew();
}

std::shared_ptr<MVHomeTeacherTabController> MVHomeForStudentController::makeTeacherPage() {
    return std::make_shared<MVRecommendTeacherTabViewController>();
}

std::shared_ptr<ui::ViewController> MVHomeForStudentController::makeCoursePage() {
    return MVScreenRegistry::makeScreen("MVRecommendCourseTabViewController");
}

void MVHomeForStudentController::didBecomeActive() {
    // Marked even while teachers are showing, so the courses then reload when their page is next
    // opened.
    setCoursePageNeedsFetch();
    if (segmentView()->selectedSegmentIndex() == kCoursePage)
        fetchCoursePageIfNeeded();
}

// Shows the dot only when the flag is set and the course page is not selected. In that case the
// page is also marked for loading, so opening it fetches the new courses.
void MVHomeForStudentController::checkRecommendCourseHasNew() {
    auto button = segmentView()->buttonAtIndex(kCoursePage);
    auto label = button ? button->titleLabel() : nullptr;
    if (!label)
        return;
    if (!MVUserParameterManager::sharedManager()->courseTabHasNew()) {
        UIViewQBBadge::qb_hideBadgeAnimated(*label, false);
    } else if (segmentView()->selectedSegmentIndex() == kCoursePage) {
        // The flag stays: the next return to the teacher page clears it.
        UIViewQBBadge::qb_hideBadgeAnimated(*label, false);
    } else {
        setCoursePageNeedsFetch();
        UIViewQBBadge::qb_addBadgeDot(*label);
        UIViewQBBadge::qb_showBadgeAnimated(*label, false);
    }
}
