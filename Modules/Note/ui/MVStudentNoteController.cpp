/*
 * Shows a two-section table over the shared note manager and keeps its title, rows and hint in
 * step with it. viewDidLoad builds the page, starts the first load through the load helper and
 * subscribes to the manager's update notification. From then on a change takes one path: the
 * manager posts, myNoteManagerUpdated rewrites the title, reloads the table and reapplies the
 * hint. Deleting a row therefore only asks the manager and never touches the table. Row positions
 * are turned into notes in noteAt alone, which drawing, selecting and deleting share.
 */
#include "NoteUI/MVStudentNoteController.h"

#include "NoteUI/MVCreateOrEditNoteController.h"
#include "NoteUI/MVNoteCell.h"
#include "NoteUI/MVNoteDetailController.h"
#include "NoteUI/MVNoteTexts.h"

#include "Note/MVMyNoteManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "People/MVStudentProfileManager.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// A missing profile counts as no published notes. The number comes from the profile and not from
// the loaded list, so it can differ from the number of rows in the published section.
int64_t publishedNoteCount() {
    auto profile = MVStudentProfileManager::sharedManager();
    return profile ? profile->publishNoteCount : 0;
}

void notesEvent(const char* tag) {
    MVAnalyticsHelper::studentEvent(MVStudentNoteController::kEvent, std::string(tag));
}

} // namespace

MVStudentNoteController::~MVStudentNoteController() = default;

std::string MVStudentNoteController::titleText() {
    const auto drafts = static_cast<int64_t>(MVMyNoteManager::sharedManager()->draftNoteList.size());
    // The service's count is not trusted to be sane: below zero adds nothing, the sum stops at the top.
    const int64_t published = std::max<int64_t>(0, publishedNoteCount());
    // The comparison subtracts from the maximum because adding first could already overflow. With
    // 3 drafts and 12 published the sum is 15; with 3 drafts and a published count of -1 it is 3.
    const int64_t sum = published > std::numeric_limits<int64_t>::max() - drafts ? std::numeric_limits<int64_t>::max()
                                                                                 : published + drafts;
    return MVNoteTexts::format("我的笔记(%@)", {std::to_string(sum)});
}

void MVStudentNoteController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // The button and the notification callback capture the page weakly, so neither keeps it alive
    // after it has been closed.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(titleText());
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_note_create"),
        platform::weakCall(weak, [](MVStudentNoteController& self) { self.onCreate(); }));
    // Registered before any row is drawn, because cellForRowAtIndexPath dequeues under this same
    // class name.
    tableView()->registerNibForCellReuseIdentifier([] { return MVNoteCell::cell(); }, MVNoteCell::kClassName);

    auto manager = MVMyNoteManager::sharedManager();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Drafts are already in memory and can be drawn at once, so the loading hint is set only when
    // there are none to show.
    if (manager->draftNoteList.empty())
        UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // sharedFrom needs the page to be owned by a shared_ptr already, which is why the helper is
    // made here and not in a constructor. It drives the manager's loading and reports back to
    // loadAtFirstFinishWithHelper.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), manager);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();

    updatedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVMyNoteManagerUpdatedNotification, nullptr,
        platform::weakCall(
            weak, [](MVStudentNoteController& self, const platform::Notification&) { self.myNoteManagerUpdated(); }));
    notesEvent("s_tag_页面进入");
}

std::shared_ptr<ui::View> MVStudentNoteController::createNoDataView() {
    return hitLabelWithText(platform::localized("还没有笔记，点击右上角发布~"));
}

void MVStudentNoteController::applyHintRule() {
    const bool any = !MVMyNoteManager::sharedManager()->draftNoteList.empty() || publishedNoteCount() > 0;
    UIViewControllerLoad::setHintType(*this, any ? QBHintTypeNone : QBHintTypeNoData);
}

// Success and failure are treated alike: the hint depends on the drafts and the profile's count,
// not on the outcome. After a failed load with 2 drafts the hint is cleared and the drafts stay
// visible.
void MVStudentNoteController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    applyHintRule();
}

void MVStudentNoteController::myNoteManagerUpdated() {
    // The notification may arrive before the view exists; there is then no table to reload, and
    // viewDidLoad reads the manager afresh anyway.
    if (!isViewLoaded())
        return;
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(titleText());
    tableView()->reloadData();
    applyHintRule();
}

void MVStudentNoteController::push(const std::shared_ptr<ui::ViewController>& screen) {
    // Without a screen or a navigation controller the call does nothing, so callers may pass a
    // factory's result unchecked.
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void MVStudentNoteController::onCreate() {
    push(MVCreateOrEditNoteController::initWithNote(nullptr));
    notesEvent("s_tag_点击右上角发布按钮");
}

// ---- table: the drafts, then the published notes, both read from the manager when asked

std::shared_ptr<MVNoteModel> MVStudentNoteController::noteAt(ui::IndexPath indexPath) const {
    // Gives null for a position that no longer matches the manager's lists, for instance when a
    // list shrank after the table was drawn. The sign is tested before the cast because a negative
    // row would turn into a huge unsigned one.
    auto manager = MVMyNoteManager::sharedManager();
    if (indexPath.row < 0)
        return nullptr;
    const auto row = static_cast<size_t>(indexPath.row);
    if (indexPath.section == kDraftSection)
        return row < manager->draftNoteList.size() ? manager->draftNoteList[row] : nullptr;
    if (indexPath.section == kNoteSection) {
        const auto& list = manager->list();
        // The manager's list holds general models, so the cast also gives null for an item that is
        // not a note. Such an item still counts as a row.
        return row < list.size() ? std::dynamic_pointer_cast<MVNoteModel>(list[row]) : nullptr;
    }
    return nullptr;
}

long MVStudentNoteController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

long MVStudentNoteController::numberOfRowsInSection(ui::TableView&, long section) {
    auto manager = MVMyNoteManager::sharedManager();
    if (section == kDraftSection)
        return static_cast<long>(manager->draftNoteList.size());
    return section == kNoteSection ? static_cast<long>(manager->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVStudentNoteController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVNoteCell::kClassName, indexPath);
    // The cell is filled even when noteAt gives null, so a reused cell is handed the new row's
    // result in either case. A cell of another type is returned as it came.
    if (auto row = std::dynamic_pointer_cast<MVNoteCell>(cell))
        row->setCellWithNote(noteAt(indexPath));
    return cell;
}

std::optional<double> MVStudentNoteController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVNoteCell::cellHeight();
}

void MVStudentNoteController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Done before the note is looked up, so the highlight goes away even when the row leads
    // nowhere.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto note = noteAt(indexPath);
    if (!note)
        return;
    // A draft is handed to the editor as the manager's own object, while a published note passes
    // only its id and the detail page loads it from the service.
    if (indexPath.section == kDraftSection) {
        push(MVCreateOrEditNoteController::initWithNote(note));
        notesEvent("s_tag_点击草稿笔记");
        return;
    }
    push(MVNoteDetailController::initWithNoteId(note->noteId));
    notesEvent("s_tag_点击已发布笔记");
}

bool MVStudentNoteController::canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return true;
}

void MVStudentNoteController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                 ui::IndexPath indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto note = noteAt(indexPath);
    if (!note)
        return;
    auto manager = MVMyNoteManager::sharedManager();
    // The rows go when the manager posts its change.
    if (indexPath.section == kDraftSection) {
        // Drafts are known by draftId and need no progress hub here; published notes are deleted
        // by noteId through a request with callbacks.
        manager->deleteDraftNoteWithDraftId(note->draftId);
        return;
    }
    // The hub goes up before the request starts, so a callback that hides it cannot run ahead of
    // it.
    QBHub::showHubOnWindow();
    manager->deleteNoteWithNoteId(
        note->noteId, [] { QBHub::hideHud(); }, MVRequestWithHud::failure());
}
