/*
 * Runs the page of a single note: section 0 of the table is the note itself, and the sections
 * after it are handed to a review controller. viewDidLoad creates the cell, then the thread, then
 * requests the note; when the answer arrives it is copied into note_, the bar button is chosen and
 * the comments start loading. note_ may be an object the opener also holds, and updateListedNote
 * carries its counts to the manager's list. Edits and a refused edit come back through the
 * delegate methods, and a deleted note ends in showDeleted.
 */
#include "NoteUI/MVNoteDetailController.h"

#include "NoteUI/MVNoteStyle.h"

#include "Note/MVMyNoteManager.h"
#include "Review/MVReviewListModel.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

using platform::localized;

namespace {

// Every field, the author included, so an object the opener holds shows the new values too.
void copyNoteInto(MVNoteModel& to, const MVNoteModel& from) {
    // The fields are assigned one by one so the target object stays the same for everyone pointing
    // to it. A field added to the model needs a line here too, or it keeps its old value after a
    // load.
    to.noteId = from.noteId;
    to.userId = from.userId;
    to.title = from.title;
    to.content = from.content;
    to.mvImages = from.mvImages;
    to.updateTime = from.updateTime;
    to.watchCount = from.watchCount;
    to.reviewCount = from.reviewCount;
    to.draftId = from.draftId;
    to.chatId = from.chatId;
    to.chatType = from.chatType;
    to.user = from.user;
}

} // namespace

// With just an id, note_ stays null until loadNote puts a blank model there.
std::shared_ptr<MVNoteDetailController> MVNoteDetailController::initWithNoteId(int64_t noteId) {
    auto page = std::make_shared<MVNoteDetailController>();
    page->noteId_ = noteId;
    return page;
}

std::shared_ptr<MVNoteDetailController> MVNoteDetailController::initWithNote(std::shared_ptr<MVNoteModel> note) {
    auto page = std::make_shared<MVNoteDetailController>();
    // The id has to be read before the move below, which leaves the parameter empty. A null note
    // leaves noteId_ at its default.
    if (note)
        page->noteId_ = note->noteId;
    page->note_ = std::move(note);
    return page;
}

MVNoteDetailController::~MVNoteDetailController() = default;

void MVNoteDetailController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("笔记详情"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    noteDetailCell_ = MVNoteDetailCell::cell();
    // The thread must exist before loadNote, whose success handler uses reviewController_ without
    // checking it.
    setUpReviewThread();
    loadNote();
}

void MVNoteDetailController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    if (reviewController_)
        reviewController_->endReview();
}

void MVNoteDetailController::setUpReviewThread() {
    // shared_from_this needs the page to be owned by a shared_ptr already, so this runs from
    // viewDidLoad and could not run in a constructor. The id must be set by then as well.
    reviewController_ =
        MVReviewController::initWithReviewListModel(MVNoteReviewListModel::initWithNoteId(noteId_), shared_from_this());
    reviewController_->setEnableHeader(true);
    // The blocks are stored in the controller this page owns, so they hold the page weakly to
    // avoid a cycle.
    auto weak = weakFrom(this);
    reviewController_->setReviewAddedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->note_) {
            // The page's own note is changed first, because updateListedNote compares the listed
            // note with it and copies from it.
            self->note_->reviewCount = MVReviewController::countMovedBy(self->note_->reviewCount, 1);
            self->updateListedNote();
        }
    });
    reviewController_->setReviewDeletedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->note_) {
            self->note_->reviewCount = MVReviewController::countMovedBy(self->note_->reviewCount, -1);
            self->updateListedNote();
        }
    });
    // Section 0 belongs to the note's row. This number and the 1 added in
    // numberOfSectionsInTableView have to change together.
    reviewController_->installReviewAtSection(1);
}

// Copies the two counts to the manager's entry for the same note. If the list says 3 comments and
// the page 4, the entry becomes 4 and the list is told; if both counts agree, nothing is
// announced. Notes without a positive id are not looked up.
void MVNoteDetailController::updateListedNote() {
    auto manager = MVMyNoteManager::sharedManager();
    auto listed = manager && note_ && note_->noteId > 0 ? manager->noteWithNoteId(note_->noteId) : nullptr;
    // A non-null listed also proves that manager is non-null, which the call at the end relies on.
    if (!listed || listed == note_ ||
        (listed->reviewCount == note_->reviewCount && listed->watchCount == note_->watchCount))
        return;
    listed->reviewCount = note_->reviewCount;
    listed->watchCount = note_->watchCount;
    manager->handleListUpdate();
}

std::shared_ptr<ui::View> MVNoteDetailController::createNoDataView() {
    // An empty plain view: the toast says what went wrong.
    return ui::View::create<ui::View>();
}

std::shared_ptr<ui::View>
MVNoteDetailController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    return hitLabelWithText(message.value_or(""));
}

// A note handed in is shown at once and refreshed when the answer comes. With just an id the
// loading hint is set instead. Both ways request the note again from the service.
void MVNoteDetailController::loadNote() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    if (note_) {
        noteId_ = note_->noteId;
    } else {
        // The blank model gives the table something to draw and the success handler an object to
        // copy into.
        note_ = MVNoteModel::create();
        UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    }
    auto weak = weakFrom(this);
    MVNoteModel::getNoteWithNoteId(
        noteId_,
        [weak](const std::shared_ptr<MVNoteModel>& loaded) {
            auto self = weak.lock();
            if (!self || !loaded)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            copyNoteInto(*self->note_, *loaded);
            self->loaded_ = true;
            self->updateListedNote();
            // The new title, text and pictures can change the height of the note's row, so the
            // table has to ask for it again.
            self->tableView()->reloadData();
            MVCommonRequest::reportShowNoteDetailWithNoteId(self->noteId_, nullptr, nullptr);
            self->putRightButton();
            self->reviewController_->setReviewCount(self->note_->reviewCount);
            // Comments are requested after the note itself has loaded, so a deleted note or a
            // failed request never starts the thread's loading.
            self->reviewController_->loadReviewList();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            const auto message = error.errMessage.value_or("");
            // A deleted note gets its message on the page and no toast. Other errors show the
            // empty no-data view and put the message in a toast.
            if (MVNoteModel::isNoteDeleted(error)) {
                self->showDeleted(message);
                return;
            }
            UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
            QBToast::showText(message);
        });
}

bool MVNoteDetailController::isAuthor() const {
    // Only a signed-in account that is the note's listed author: no author, no menu.
    const int64_t mid = QBAccountService::shared()->mid();
    // Without the test for a positive mid, an account mid of 0 would match an author whose mid is
    // also 0.
    return mid > 0 && note_ && note_->user && note_->user->mid == mid;
}

// Runs after the load because the author may not be known before it. The choice is captured by
// value, so the tap does what the icon shows even if the account changes later. rightButton_
// records it for showDeleted.
void MVNoteDetailController::putRightButton() {
    const bool author = isAuthor();
    rightButton_ = author ? RightButton::More : RightButton::Share;
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey(author ? "nav_button_more" : "icon_share"),
        [weak = weakFrom(this), author] {
            if (auto self = weak.lock())
                author ? self->onMore() : self->onShare();
        });
}

void MVNoteDetailController::onMore() {
    auto weak = weakFrom(this);
    auto edit = QBActionSheetItem::itemNormalWithTitle(localized("编辑"), [weak] {
        auto self = weak.lock();
        if (!self || !self->note_)
            return;
        // The editor receives the page's own note object. Its result arrives in
        // createOrEditNoteController as a separate argument.
        auto editor = MVCreateOrEditNoteController::initWithNote(self->note_);
        // The editor keeps its delegate as a weak pointer, so it does not prolong the page's life.
        editor->setDelegate(std::static_pointer_cast<MVCreateOrEditNoteControllerDelegate>(self));
        editor->setHidesBottomBarWhenPushed(true);
        if (auto navigation = self->navigationController())
            navigation->pushViewController(editor, true);
    });
    auto remove = QBActionSheetItem::itemNormalWithTitle(
        localized("删除"), platform::weakCall(weak, [](MVNoteDetailController& self) { self.confirmDelete(); }));
    remove->setTextColor(MVNoteStyle::kDestructive);
    QBActionSheetHelper::actionSheetWithTitle(
        "", {QBActionSheetItem::itemNormalWithTitle(
                 localized("分享"), platform::weakCall(weak, [](MVNoteDetailController& self) { self.onShare(); })),
             edit, remove, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

// Asks a second time before deleting. The page is popped after the manager reports success, so a
// failed deletion leaves it open.
void MVNoteDetailController::confirmDelete() {
    auto confirm = QBActionSheetItem::itemNormalWithTitle(localized("确认"), [weak = weakFrom(this)] {
        auto self = weak.lock();
        if (!self)
            return;
        // The first lambda borrows the local self by reference, so it has to be called before this
        // handler returns. The success lambda runs later and therefore takes the weak pointer.
        MVRequestWithHud::run(
            [&](auto done, auto failed) {
                MVMyNoteManager::sharedManager()->deleteNoteWithNoteId(self->noteId_, done, failed);
            },
            [weak] {
                // The toast does not need the page, so it appears even if the user has already
                // left; popping does.
                QBToast::showText(localized("删除成功"));
                if (auto self = weak.lock())
                    self->popSelf();
            });
    });
    confirm->setTextColor(MVNoteStyle::kDestructive);
    QBActionSheetHelper::actionSheetWithTitle(localized("确认删除？"),
                                              {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

void MVNoteDetailController::onShare() {
    if (note_)
        MVShareViewHelper::share(MVShareContentWith(note_), nullptr);
}

void MVNoteDetailController::createOrEditNoteController(MVCreateOrEditNoteController&,
                                                        const std::shared_ptr<MVNoteModel>& updatedNote) {
    if (!updatedNote)
        return;
    // The page switches to the returned object here, unlike loadNote, which copies into the
    // existing one. An object the opener holds is therefore not changed by this step.
    note_ = updatedNote;
    if (reviewController_)
        reviewController_->setReviewCount(note_->reviewCount);
    // Before the view is loaded there is no table to refresh, and the first load will read note_
    // anyway.
    if (isViewLoaded())
        tableView()->reloadData();
}

void MVNoteDetailController::createOrEditNoteControllerNoteDeleted(MVCreateOrEditNoteController&,
                                                                   const std::string& message) {
    showDeleted(message);
}

// Reached from a failed load and from the editor alike. After a failed first load no button has
// been put up yet, so the bar item is cleared just when rightButton_ says there is one.
void MVNoteDetailController::showDeleted(const std::string& message) {
    loaded_ = false;
    if (rightButton_ != RightButton::None) {
        rightButton_ = RightButton::None;
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setRightBarButtonItem(nullptr);
    }
    if (reviewController_)
        reviewController_->endReview();
    UIViewControllerLoad::changeHintTypeToShowMessage(*this, message);
}

// ---- table: the note's row, then the thread's sections

long MVNoteDetailController::numberOfSectionsInTableView(ui::TableView& tableView) {
    // The note's section counts even without a thread, so a thread of two sections gives three in
    // total.
    return 1 + (reviewController_ ? reviewController_->numberOfSectionsInTableView(tableView) : 0);
}

long MVNoteDetailController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    if (section == 0)
        return 1;
    if (reviewController_ && reviewController_->isReviewSection(section))
        return reviewController_->numberOfRowsInSection(tableView, section);
    // A section the thread does not claim has no rows, which matches the plain cell and the zero
    // height given for it below.
    return 0;
}

std::shared_ptr<ui::TableViewCell> MVNoteDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        // There is a single cell for the note, kept for the life of the page and refilled from
        // note_ each time, so edits and loaded values show after a reload.
        noteDetailCell_->setCellWithNote(note_);
        return noteDetailCell_;
    }
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->cellForRowAtIndexPath(tableView, indexPath);
    return std::make_shared<MVTableViewCell>();
}

std::optional<double> MVNoteDetailController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        // The cell must be filled before its height is read, since cellHeight holds what
        // setCellWithNote last measured. The height thus follows note_ even if the row has not
        // been requested yet.
        noteDetailCell_->setCellWithNote(note_);
        return noteDetailCell_->cellHeight();
    }
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->heightForRowAtIndexPath(tableView, indexPath);
    return 0.0;
}

void MVNoteDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Rows of the thread handle their own taps. A tap on the note's row falls through and just
    // closes the keyboard.
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section)) {
        reviewController_->didSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    view()->endEditing(true);
}
