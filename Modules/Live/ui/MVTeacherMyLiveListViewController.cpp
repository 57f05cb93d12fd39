/*
 * Shows the lives of liveListModel_ in a table and keeps the two in step. The load helper fills
 * the model, while notifications and the create form's callback change it directly and then reload
 * the table. Row count, cells, heights and the live behind a row come from
 * MVLiveListViewController's static functions, so this screen follows their row layout and must
 * not use a row number as an index into the list.
 */
#include "LiveUI/MVTeacherMyLiveListViewController.h"

#include "LiveUI/MVLiveListViewController.h"
#include "LiveUI/MVLiveRoutes.h"
#include "LiveUI/MVLiveTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

// The order matters: the cell classes are registered and the loading hint is up before the first
// load starts, and the model exists before the helper that drives it.
void MVTeacherMyLiveListViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(live_ui::text("我的直播"));
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_add"),
        platform::weakCall(weak, [](MVTeacherMyLiveListViewController& self) { self.onAdd(); }));
    auto& center = platform::NotificationCenter::defaultCenter();
    using Self = MVTeacherMyLiveListViewController;
    // The three observers hold the screen weakly, so being registered does not keep it alive.
    localUpdateToken_ = center.addObserver(
        kNotificationLiveLocalUpdate, nullptr,
        platform::weakCall(weak, [](Self& self, const platform::Notification& note) { self.liveLocalUpdate(note); }));
    assistantsUpdateToken_ =
        center.addObserver(kNotificationLiveAssistantsUpdate, nullptr,
                           platform::weakCall(weak, [](Self& self, const platform::Notification& note) {
                               self.liveAssistantsUpdate(note);
                           }));
    deleteToken_ = center.addObserver(
        kNotificationLiveDelete, nullptr,
        platform::weakCall(weak, [](Self& self, const platform::Notification& note) { self.liveDeleted(note); }));

    MVLiveListViewController::registerRows(*tableView());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Stays until loadAtFirstFinishWithHelper replaces it through refreshHint.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    liveListModel_ = MVLiveMyLiveListModel::create();
    // sharedFrom(this) needs the screen to be owned by a shared_ptr already, which rules out doing
    // this in a constructor.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), liveListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
}

std::shared_ptr<ui::View> MVTeacherMyLiveListViewController::createNoDataView() {
    return hitLabelWithText(live_ui::text("还没有直播，点击右上角创建。"));
}

// The success flag is not used: the hint depends only on whether the list holds lives.
void MVTeacherMyLiveListViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    refreshHint();
}

// A model that has not been created yet counts as an empty list.
void MVTeacherMyLiveListViewController::refreshHint() {
    const bool empty = !liveListModel_ || liveListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

long MVTeacherMyLiveListViewController::numberOfRowsInSection(ui::TableView&, long) {
    // Before viewDidLoad has created the model the count is taken from zero lives.
    return MVLiveListViewController::rowCountForLiveCount(liveListModel_ ? liveListModel_->list().size() : 0);
}

std::shared_ptr<ui::TableViewCell> MVTeacherMyLiveListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                            ui::IndexPath indexPath) {
    return MVLiveListViewController::rowForList(liveListModel_.get(), tableView, indexPath);
}

std::optional<double> MVTeacherMyLiveListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                 ui::IndexPath indexPath) {
    return MVLiveListViewController::heightForRow(indexPath.row);
}

void MVTeacherMyLiveListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Deselecting comes before the lookup, so a row without a live loses its highlight too.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto live = MVLiveListViewController::liveAtRow(liveListModel_.get(), indexPath.row);
    if (!live)
        return;
    live_ui::pushHidingBottomBar(
        navigationController(),
        MVScreenRegistry::makeScreen(live_ui::kLiveDetailViewController, live_ui::detailArguments(live->liveId)));
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点击直播列表");
}

// This screen becomes the form's delegate, so a finished form comes back through
// controllerDidCreateLive.
void MVTeacherMyLiveListViewController::onAdd() {
    auto form = std::make_shared<MVTeacherCreateLiveViewController>();
    form->setDelegate(std::dynamic_pointer_cast<MVTeacherCreateLiveViewControllerDelegate>(sharedFrom(this)));
    if (auto navigation = navigationController())
        navigation->pushViewController(form, true);
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_新建直播成功");
}

// Takes the new live into the list, closes the form, then offers sharing. A null live skips the
// insertion and the share sheet, but the form is still popped and the page event still sent.
void MVTeacherMyLiveListViewController::controllerDidCreateLive(MVTeacherCreateLiveViewController& controller,
                                                                const std::shared_ptr<MVLiveModel>& live) {
    if (liveListModel_ && live)
        liveListModel_->insertLive(live, 0);
    if (isViewLoaded() && tableView())
        tableView()->reloadData();
    // The first live of an empty list has to take the no-data hint away.
    refreshHint();
    // The form is popped through its own navigation controller, and before sharing opens, so the
    // share view does not come up over a form about to leave.
    if (auto navigation = controller.navigationController())
        navigation->popViewControllerAnimated(true);
    MVAnalyticsHelper::teacherEvent("t_live_create_share_page", "t_tag_页面进入");
    if (live)
        MVShareViewHelper::showShareViewControllerWithCreatedLive(MVShareContentWith(live), nullptr);
}

// The model is merged before isViewLoaded is asked, so the data stays current even without a view.
// The table reloads only if mergeLive reports true.
void MVTeacherMyLiveListViewController::liveLocalUpdate(const platform::Notification& notification) {
    const auto* live = platform::userInfoValue<std::shared_ptr<MVLiveModel>>(notification.userInfo, "live");
    if (live && liveListModel_ && MVLiveListViewController::mergeLive(*liveListModel_, *live) && isViewLoaded())
        tableView()->reloadData();
}

// Works like liveLocalUpdate, but swaps the listed live for the one received instead of merging
// into it.
void MVTeacherMyLiveListViewController::liveAssistantsUpdate(const platform::Notification& notification) {
    const auto* live = platform::userInfoValue<std::shared_ptr<MVLiveModel>>(notification.userInfo, "live");
    if (live && liveListModel_ && MVLiveListViewController::replaceLive(*liveListModel_, *live) && isViewLoaded())
        tableView()->reloadData();
}

// The lookup by id makes a deletion of a live that is not in this list a no-op, without a reload.
void MVTeacherMyLiveListViewController::liveDeleted(const platform::Notification& notification) {
    const auto* liveId = platform::userInfoValue<int64_t>(notification.userInfo, kNotificationLiveIdKey);
    if (!liveId || !liveListModel_)
        return;
    auto index = liveListModel_->indexOfLiveWithId(*liveId);
    // Tests whether a position was found, not its value, so a live at index 0 is removed as well.
    if (!index)
        return;
    liveListModel_->removeLiveAtIndex(*index);
    if (isViewLoaded())
        tableView()->reloadData();
}
