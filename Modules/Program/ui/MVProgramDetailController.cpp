/*
 * Runs the program page: its own sections come first, and every section from kSectionReview on is
 * handed to the review controller. The page starts from a program or from a bare id, builds its
 * cells and the thread, then fetches the program. A successful answer is copied into the program
 * already held, the cells are refilled, the table is reloaded, and only then are the reviews asked
 * for. The table methods rely on the same section order, so a change to one has to be made in all.
 */
#include "ProgramUI/MVProgramDetailController.h"

#include "ProgramUI/MVProgramRoutes.h"

#include "Review/MVReviewListModel.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

using platform::localized;

// The page holds the caller's own object, so counts changed here are seen by a list that shares
// it.
std::shared_ptr<MVProgramDetailController>
MVProgramDetailController::initWithProgram(std::shared_ptr<MVProgramModel> program) {
    MV_CHECK_MAIN_LOOP();
    auto page = std::make_shared<MVProgramDetailController>();
    if (program)
        page->programId_ = program->programId;
    // The id is read above this line because the move leaves the parameter empty.
    page->program_ = std::move(program);
    return page;
}

// The program stays null until loadProgram puts an empty one in its place.
std::shared_ptr<MVProgramDetailController> MVProgramDetailController::initWithProgramId(int64_t programId) {
    MV_CHECK_MAIN_LOOP();
    auto page = std::make_shared<MVProgramDetailController>();
    page->programId_ = programId;
    return page;
}

MVProgramDetailController::~MVProgramDetailController() = default;

// The cells and the thread are created before loadProgram, because its answer uses them without
// testing for null.
void MVProgramDetailController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    tableView()->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                                   MVHeaderTitleTableViewCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVProgramAlbumStripCell::cell(); },
                                                   MVProgramAlbumStripCell::kClassName);
    tableView()->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    briefCell_ = MVBriefTableViewCell::cell();
    programDetailCell_ = MVProgramDetailCell::cell();
    programDetailCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    programDetailCell_->setEnableHighlighted(false);
    // A page opened with a program shows it at once, before the answer arrives.
    if (program_)
        programDetailCell_->setCellWithProgram(program_);
    setUpReviewThread();
    loadProgram();
    MVAnalyticsHelper::event("programDetailPage", "页面进入");
}

void MVProgramDetailController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewWillAppear(animated);
    // Counts raised while the page was covered show up.
    if (programDetailCell_ && program_) {
        programDetailCell_->setCellWithProgram(program_);
        // The refill can change the row's height, and the table asks for heights again only when
        // it reloads.
        tableView()->reloadData();
    }
}

void MVProgramDetailController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewWillDisappear(animated);
    if (reviewController_)
        reviewController_->endReview();
}

// Needs programId_, which both ways of creating a page set beforehand. The page owns the review
// controller and that keeps the blocks, so they hold the page weakly.
void MVProgramDetailController::setUpReviewThread() {
    reviewController_ = MVReviewController::initWithReviewListModel(
        MVProgramReviewListModel::initWithProgramId(programId_), shared_from_this());
    reviewController_->setEnableHeader(true);
    auto weak = weakFrom(this);
    reviewController_->setReviewAddedBlock([weak](const auto&) {
        // The count is moved on the program itself, so it is right without another fetch.
        if (auto self = weak.lock(); self && self->program_)
            self->program_->replyCount = MVReviewController::countMovedBy(self->program_->replyCount, 1);
    });
    reviewController_->setReviewDeletedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->program_)
            self->program_->replyCount = MVReviewController::countMovedBy(self->program_->replyCount, -1);
    });
    // The thread's sections are numbered from here, matching the offset in
    // numberOfSectionsInTableView.
    reviewController_->installReviewAtSection(kSectionReview);
}

std::shared_ptr<ui::View> MVProgramDetailController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    // An empty plain view: the toast says what went wrong.
    return ui::View::create<ui::View>();
}

std::shared_ptr<ui::View>
MVProgramDetailController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(message.value_or(""));
}

void MVProgramDetailController::loadProgram() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // After this step program_ is never null, so the answer has an object to write into.
    if (program_)
        programId_ = program_->programId;
    else
        program_ = MVProgramModel::create();
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    // Both callbacks hold the page weakly: an answer that comes after the page is gone does
    // nothing.
    MVProgramModel::getProgramWithProgramId(
        programId_,
        [weak](const std::shared_ptr<MVProgramModel>& loaded) {
            auto self = weak.lock();
            if (!self || !loaded)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            // Values are copied into the existing object and the pointer is kept, so the detail
            // cell and whoever passed the program in go on sharing it.
            self->program_->takeValuesFrom(*loaded);
            self->loaded_ = true;
            // Both cells are refilled before reloadData, since the table takes their heights from
            // them while reloading.
            self->programDetailCell_->setCellWithProgram(self->program_);
            self->briefCell_->setCellWithBrief(self->program_->brief.value_or(""));
            self->reviewController_->setReviewCount(self->program_->replyCount);
            self->tableView()->reloadData();
            UIViewControllerCustomNavigationBar::qb_navigationItem(*self)->setTitle(localized("节目详情"));
            UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
                *self, QBSkin::sharedManager()->imageForKey("icon_share"),
                platform::weakCall(weak, &MVProgramDetailController::onShare));
            self->hasShareButton_ = true;
            // Reviews are requested only once the program has loaded, so a deleted program or a
            // failed load asks for none.
            self->reviewController_->loadReviewList();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            const auto message = error.errMessage.value_or("");
            // A deleted program shows its message on the page itself, with no toast. Other errors
            // get the no-data view plus a toast with the message.
            if (MVProgramModel::isProgramDeleted(error)) {
                UIViewControllerLoad::changeHintTypeToShowMessage(*self, message);
                return;
            }
            UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
            QBToast::showText(message);
        });
}

void MVProgramDetailController::onShare() {
    MV_CHECK_MAIN_LOOP();
    // Until the load succeeds the program may be an empty one made from the id, with nothing to
    // share.
    if (program_ && loaded_)
        MVShareViewHelper::share(MVShareContentWith(program_), nullptr);
}

// An album object with an id of 0 counts as no album, as there would be no page to open. The
// album's title and its strip both follow this test, so one never appears without the other.
bool MVProgramDetailController::showsAlbum() const {
    MV_CHECK_MAIN_LOOP();
    return program_ && program_->programAlbum && program_->programAlbum->programAlbumId > 0;
}

// ---- table: the program, its description, its album, then the thread's sections

long MVProgramDetailController::numberOfSectionsInTableView(ui::TableView& tableView) {
    MV_CHECK_MAIN_LOOP();
    // kSectionReview is both the first review section and the number of sections above it.
    return kSectionReview + (reviewController_ ? reviewController_->numberOfSectionsInTableView(tableView) : 0);
}

long MVProgramDetailController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    MV_CHECK_MAIN_LOOP();
    // A part with nothing to show keeps its section with 0 rows. Section numbers therefore never
    // shift, and the thread's offset stays valid.
    switch (section) {
    case kSectionProgram:
        return program_ ? 1 : 0;
    case kSectionBrief:
        return program_ && !program_->brief.value_or("").empty() ? 1 : 0;
    case kSectionAlbumTitle:
    case kSectionAlbum:
        return showsAlbum() ? 1 : 0;
    default:
        break;
    }
    if (reviewController_ && reviewController_->isReviewSection(section))
        return reviewController_->numberOfRowsInSection(tableView, section);
    return 0;
}

std::shared_ptr<ui::TableViewCell> MVProgramDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSectionProgram:
        // This cell and the brief cell are single kept objects, not taken from the reuse pool, so
        // the slider and the unfolded text survive a reload.
        return programDetailCell_;
    case kSectionBrief:
        return briefCell_;
    case kSectionAlbumTitle: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleTableViewCell::kClassName, indexPath);
        // The cell is set up only if it has the expected type; otherwise it is returned as it
        // came.
        if (auto title = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(cell)) {
            title->titleLabel()->setText(localized("所在专辑"));
            title->setContentViewNormalColor(ui::Color::whiteColor());
        }
        return cell;
    }
    case kSectionAlbum: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVProgramAlbumStripCell::kClassName, indexPath);
        if (auto strip = std::dynamic_pointer_cast<MVProgramAlbumStripCell>(cell))
            strip->setCellWithProgramAlbum(program_ ? program_->programAlbum : nullptr);
        return cell;
    }
    default:
        break;
    }
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->cellForRowAtIndexPath(tableView, indexPath);
    // The table gets an empty cell, not null, for a section nobody claims.
    return std::make_shared<MVTableViewCell>();
}

std::optional<double> MVProgramDetailController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                         ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSectionProgram:
        // The height was computed by the last setCellWithProgram, so fill the cell before
        // reloading the table.
        return programDetailCell_->cellHeight();
    case kSectionBrief:
        return briefCell_->cellHeight();
    case kSectionAlbumTitle:
        return MVHeaderTitleTableViewCell::classCellHeight();
    case kSectionAlbum:
        return MVProgramAlbumStripCell::cellHeight();
    default:
        break;
    }
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->heightForRowAtIndexPath(tableView, indexPath);
    return 0.0;
}

void MVProgramDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // The thread handles its own taps fully, and the return skips the endEditing call below.
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section)) {
        reviewController_->didSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    view()->endEditing(true);
    if (indexPath.section == kSectionBrief) {
        // Toggle first, then reload, so that the table picks up the brief's new height.
        briefCell_->toggleShowAll();
        tableView.reloadData();
    } else if (indexPath.section == kSectionAlbum && showsAlbum()) {
        // showsAlbum has already checked the program and its album, which makes reading the id
        // here valid.
        program_ui::pushAlbumPage(navigationController(), program_->programAlbum->programAlbumId);
    }
}
