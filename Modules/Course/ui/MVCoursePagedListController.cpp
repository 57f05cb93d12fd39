/*
 * Shows a list object that may be shared with other screens and keeps the table in step with it.
 * Once the view loads the screen is a delegate of the list, and a loaded page reaches the table
 * through getListSuccessWithListModel. loadMore asks the same object for more and itself deals
 * just with the footer. Subclasses supply the title and the row builder and use the helpers at the
 * end to read items and open pages.
 */
#include "CourseUI/MVCoursePagedListController.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"
#include "ui/InfiniteScrolling.h"
#include "ui/NavigationController.h"

// The delegate is not added here, because sharedFrom(this) needs a shared pointer that already
// owns the screen, and none does during construction.
MVCoursePagedListController::MVCoursePagedListController(std::shared_ptr<QBListModel> listModel,
                                                         std::string rowClassName, RowBuilder rowBuilder)
    : listModel_(std::move(listModel)), rowClassName_(std::move(rowClassName)), rowBuilder_(std::move(rowBuilder)) {}

// Takes the raw pointer, as a shared one can no longer be had in a destructor. This also runs for
// a screen whose view never loaded and which was therefore never added.
MVCoursePagedListController::~MVCoursePagedListController() {
    if (listModel_)
        listModel_->removeDelegate(this);
}

void MVCoursePagedListController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(screenTitle());
    const auto background = QBSkin::sharedManager()->colorForKey("view_background");
    view()->setBackgroundColor(background);
    tableView()->setBackgroundColor(background);
    tableView()->registerNibForCellReuseIdentifier(rowBuilder_, rowClassName_);
    if (listModel_)
        listModel_->addDelegate(std::static_pointer_cast<QBListModelDelegate>(sharedFrom(this)));
    setEnableLoadMore(true);
    // The list may have been filled before this screen existed, so the footer starts from its
    // present state instead of waiting for a notification.
    setHasMore(listModel_ && listModel_->hasMore());
}

// Compared by identity: news of another list is ignored. Before the view loads there is no table
// to refresh, and viewDidLoad reads the state of the list itself.
void MVCoursePagedListController::getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) {
    if (listModel != listModel_ || !isViewLoaded())
        return;
    tableView()->reloadData();
    setHasMore(listModel_->hasMore());
}

void MVCoursePagedListController::loadMore() {
    if (!listModel_)
        return;
    // Weak, so a pending request does not keep a closed screen alive.
    auto weak = weakFrom(this);
    // False asks for a further page; loadFirstPageForRegistry passes true to begin at the first.
    // The success callback does not reload the table, since that is left to
    // getListSuccessWithListModel.
    listModel_->getListAtFirst(
        false,
        [weak] {
            if (auto self = weak.lock())
                self->loadMoreEndWithHasMore(self->listModel_->hasMore());
        },
        [weak](const QBError& error) {
            // Comes before the weak pointer is tried, so the message appears even when the screen
            // has gone.
            QBToast::showText(error.errMessage);
            // The rows stay, and so does the footer: pulling again retries.
            auto self = weak.lock();
            if (auto footer = self ? ui::InfiniteScrollingView::of(*self->tableView()) : nullptr)
                footer->stopAnimating();
        });
}

void MVCoursePagedListController::loadFirstPageForRegistry(const std::shared_ptr<QBListModel>& listModel) {
    if (!listModel)
        return;
    listModel->getListAtFirst(true, nullptr, [](const QBError& error) { QBToast::showText(error.errMessage); });
}

long MVCoursePagedListController::numberOfRowsInSection(ui::TableView&, long) {
    return listModel_ ? static_cast<long>(listModel_->list().size()) : 0;
}

// Returns null for an index outside the list. The template form also gives null for an item of
// another type, so callers must test the result either way.
std::shared_ptr<QBModel> MVCoursePagedListController::itemAt(long index) const {
    if (!listModel_ || index < 0 || static_cast<size_t>(index) >= listModel_->list().size())
        return nullptr;
    return listModel_->list()[static_cast<size_t>(index)];
}

void MVCoursePagedListController::push(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    // Has to be set before the push, which is when the bar's visibility is decided.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

// The channel key is left out altogether when there is none: channel 3 adds "channel": 3 beside
// "course_id", while nullopt sends "course_id" alone.
void MVCoursePagedListController::openCourse(const MVCourseInfoModel& course, std::optional<int64_t> channel) {
    nlohmann::json arguments = {{"course_id", course.courseId}};
    if (channel)
        arguments["channel"] = *channel;
    const char* page =
        course.type != MVCourseTypeTeacher ? "MVOfficialCourseDetailController" : "MVCourseDetailController";
    push(MVScreenRegistry::makeScreen(page, arguments, course.title.value_or("")));
}
