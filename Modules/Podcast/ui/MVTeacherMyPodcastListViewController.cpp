/*
 * Lists the signed-in teacher's podcasts and leads to their pages and to the editor for a new one.
 * Rows are read from the shared store at each table query, with no copy kept here, so any change
 * to the store must be followed by a table reload. Those reloads come from the store's delegate
 * calls after a load and from its notification after an edit. The add button opens a dropdown,
 * whose choice decides the editor's type.
 */
#include "PodcastUI/MVTeacherMyPodcastListViewController.h"

#include "PodcastUI/MVCreateOrEditPodcastController.h"
#include "PodcastUI/MVPodcastListPages.h"

#include "Podcast/MVTeacherPodcastManager.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "People/MVTeacherProfileManager.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

using platform::localized;

MVTeacherMyPodcastListViewController::~MVTeacherMyPodcastListViewController() {
    // The delegate is removed by raw pointer because a shared one can no longer be obtained during
    // destruction. If the store has already gone, there is nothing to undo.
    if (auto store = store_.lock())
        store->removeDelegate(this);
}

// The cell must be registered before the model step, which starts the load whose answer makes the
// table draw rows.
void MVTeacherMyPodcastListViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    buildUI();
    buildTableView();
    buildModel();
}

void MVTeacherMyPodcastListViewController::buildUI() {
    reloadInfo();
    // The action holds the controller weakly, so the button in its own navigation bar does not
    // keep it alive.
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_add"),
        platform::weakCall(weakFrom(this), [](MVTeacherMyPodcastListViewController& self) { self.onAdd(); }));
}

void MVTeacherMyPodcastListViewController::buildTableView() {
    // The identifier must stay the one cellForRowAtIndexPath dequeues with.
    tableView()->registerNibForCellReuseIdentifier([] { return MVPodcastCell::cell(); }, MVPodcastCell::kClassName);
}

void MVTeacherMyPodcastListViewController::buildModel() {
    setEnableLoadMore(true);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Replaces the hint reloadInfo chose a moment earlier, so an empty store does not read as "no
    // podcasts" while the first load is still running.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto store = MVTeacherPodcastManager::sharedInstance();
    store_ = store;
    // Joins the delegates before asking for the list, so even an immediate answer reaches this
    // screen.
    store->addDelegate(std::static_pointer_cast<QBListModelDelegate>(sharedFrom(this)));
    store->getListAtFirst(true, nullptr, nullptr);
    // The token is kept in a member, which makes the observation last as long as the controller.
    updatedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        MVTeacherPodcastManager::kUpdatedNotification, nullptr,
        platform::weakCall(weakFrom(this), [](MVTeacherMyPodcastListViewController& self,
                                              const platform::Notification&) { self.reloadData(); }));
}

std::shared_ptr<ui::View> MVTeacherMyPodcastListViewController::createNoDataView() {
    return hitLabelWithText(localized("还没有播客，点右上角发布"));
}

// The hint follows the store's list, but the number in the title comes from the teacher's profile.
// The two can differ: with 20 rows loaded and a profile count of 35, the title ends in "(35)".
// Without a profile it shows 0.
void MVTeacherMyPodcastListViewController::reloadInfo() {
    const bool empty = MVTeacherPodcastManager::sharedInstance()->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
    auto profile = MVTeacherProfileManager::sharedManager();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(podcast_pages::format(
        "%@(%@)", {localized("我的播客"), std::to_string(profile ? profile->podcastCount() : 0)}));
}

void MVTeacherMyPodcastListViewController::reloadData() {
    reloadInfo();
    if (isViewLoaded())
        tableView()->reloadData();
}

// Passes false where the first load passes true; the answer arrives through the same two delegate
// methods, which also end the load-more state.
void MVTeacherMyPodcastListViewController::loadMore() {
    MVTeacherPodcastManager::sharedInstance()->getListAtFirst(false, nullptr, nullptr);
}

void MVTeacherMyPodcastListViewController::getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) {
    if (!isViewLoaded())
        return;
    tableView()->reloadData();
    reloadInfo();
    // A missing model counts as having no more pages.
    loadMoreEndWithHasMore(listModel && listModel->hasMore());
}

void MVTeacherMyPodcastListViewController::getListFailureWithListModel(const std::shared_ptr<QBListModel>& listModel,
                                                                       const QBError& error) {
    if (!isViewLoaded())
        return;
    // A failure must end the load-more state too. Whether more can be asked for still comes from
    // the model, so a failed page need not be the last attempt.
    loadMoreEndWithHasMore(listModel && listModel->hasMore());
    // The loading hint would otherwise stay over the rows already kept.
    if (UIViewControllerLoad::hintType(*this) == QBHintTypeLoading)
        reloadInfo();
    QBToast::showText(error.errMessage.value_or(""));
}

// Returns the store's own object, not a copy. Null stands for a row outside the list, or an entry
// of another type; the list may have changed since the table last counted its rows.
std::shared_ptr<MVPodcastModel> MVTeacherMyPodcastListViewController::podcastAt(long row) const {
    const auto& list = MVTeacherPodcastManager::sharedInstance()->list();
    if (row < 0 || static_cast<size_t>(row) >= list.size())
        return nullptr;
    return std::dynamic_pointer_cast<MVPodcastModel>(list[static_cast<size_t>(row)]);
}

long MVTeacherMyPodcastListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(MVTeacherPodcastManager::sharedInstance()->list().size());
}

std::optional<double> MVTeacherMyPodcastListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVPodcastCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell>
MVTeacherMyPodcastListViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVPodcastCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVPodcastCell>(cell)) {
        row->setCellWithPodcast(podcastAt(indexPath.row), false,
                                std::static_pointer_cast<MVPodcastCellDelegate>(sharedFrom(this)));
        row->setSeparatorTopHidden(true);
    }
    return cell;
}

void MVTeacherMyPodcastListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Handing over the store's object lets changes made on the page reach this list's row.
    if (auto podcast = podcastAt(indexPath.row))
        podcast_pages::pushDetail(navigationController(), podcast);
}

void MVTeacherMyPodcastListViewController::onAdd() {
    // A second tap on the add button closes the earlier dropdown before its only reference here is
    // replaced.
    if (dropdownView_)
        dropdownView_->hide();
    const double width = ui::Screen::main().size().width;
    // Placed from the right edge: on a screen 375 wide, a dropdown of 100 with a gap of 10 would
    // start at x = 265.
    dropdownView_ = QBPopView::create<MVDropdownView>(
        std::vector<std::string>{localized("语音播客"), localized("视频播客")},
        ui::Rect{width - kDropdownWidth - kDropdownRightGap, kDropdownTop, kDropdownWidth, kDropdownHeight},
        std::static_pointer_cast<MVDropdownViewDelegate>(sharedFrom(this)));
    dropdownView_->show();
}

void MVTeacherMyPodcastListViewController::dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView,
                                                                           unsigned long index) {
    dropdownView.hide();
    // The index follows the order of the texts in onAdd: 0 is "语音播客" and gives audio, anything
    // else gives video. Reorder the two together.
    auto editor =
        MVCreateOrEditPodcastController::initCreateWithType(index == 0 ? MVPodcastTypeAudio : MVPodcastTypeVideo);
    editor->setHidesBottomBarWhenPushed(true);
    // Outside a navigation stack the new editor is simply dropped.
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}
