/*
 * Shows an album's page as a table of four fixed sections under a stretchable header. viewDidLoad
 * builds the views, then starts the first load through the load helper; when that finishes, the
 * album is taken from the list model, the header and description are filled and the table reloads.
 * From then on the row methods read the album, the model's list and the one kept description cell,
 * so these must be up to date before each reload.
 */
#include "ProgramUI/MVProgramAlbumDetailController.h"

#include "ProgramUI/MVProgramCell.h"
#include "ProgramUI/MVProgramRoutes.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

using platform::localized;

std::shared_ptr<MVProgramAlbumDetailController>
MVProgramAlbumDetailController::initWithProgramAlbumId(int64_t programAlbumId) {
    MV_CHECK_MAIN_LOOP();
    auto page = std::make_shared<MVProgramAlbumDetailController>();
    page->programAlbumId_ = programAlbumId;
    return page;
}

void MVProgramAlbumDetailController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("专辑详情"));
    // The share button reaches the page through a weak reference, so the button does not keep the
    // page alive.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_share"),
        platform::weakCall(weak, &MVProgramAlbumDetailController::onShare));

    auto table = tableView();
    view()->setBackgroundColor(ui::Color::whiteColor());
    table->setBackgroundColor(ui::Color::whiteColor());
    // The class names serve as reuse identifiers; one that cellForRowAtIndexPath dequeues has to
    // be registered here first.
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                             MVHeaderTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVBriefTableViewCell::cell(); },
                                             MVBriefTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                             MVHeaderTitleTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVProgramCell::cell(); }, MVProgramCell::kClassName);

    headerView_ = MVProgramAlbumDetailView::programAlbumDetailView();
    headerView_->setFrame({0, 0, ui::Screen::main().size().width, MVProgramAlbumDetailView::viewHeight()});
    UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(table, headerView_, 1);
    // A single description cell is kept for the page's life, because its text, its opened or
    // closed state and its height are all read back from it later.
    briefCell_ = MVBriefTableViewCell::cell();

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    programInAlbumListModel_ = MVProgramInAlbumListModel::initWithProgramAlbumId(programAlbumId_);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), programInAlbumListModel_);
    loadHelper_->addLoadMoreWithScrollView(table);
    // Started after the header, the description cell and the model exist, since
    // loadAtFirstFinishWithHelper uses the first two without checking them.
    loadHelper_->loadAtFirst();
    MVAnalyticsHelper::event("programChannelDetailPage", "页面进入");
}

// Takes the same steps whether or not the load succeeded: the loading hint goes, and what appears
// depends on the album the model holds. Without an album, the description becomes empty and its
// row disappears.
void MVProgramAlbumDetailController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    programAlbum_ = programInAlbumListModel_ ? programInAlbumListModel_->programAlbum : nullptr;
    headerView_->setViewWithProgramAlbum(programAlbum_);
    briefCell_->setCellWithBrief(programAlbum_ ? programAlbum_->brief.value_or("") : std::string());
    tableView()->reloadData();
}

void MVProgramAlbumDetailController::onShare() {
    MV_CHECK_MAIN_LOOP();
    // Nothing to share before the album has come.
    if (programAlbum_)
        MVShareViewHelper::share(MVShareContentWith(programAlbum_), nullptr);
}

// Maps a row to its program. The result is null before the model exists, for an index outside the
// list, and for an entry that is not a program.
std::shared_ptr<MVProgramModel> MVProgramAlbumDetailController::programAt(long index) const {
    if (!programInAlbumListModel_ || index < 0 || static_cast<size_t>(index) >= programInAlbumListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVProgramModel>(programInAlbumListModel_->list()[static_cast<size_t>(index)]);
}

long MVProgramAlbumDetailController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return 4;
}

long MVProgramAlbumDetailController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    // The table may ask for rows before the model is made; that counts as no programs.
    const size_t programs = programInAlbumListModel_ ? programInAlbumListModel_->list().size() : 0;
    switch (section) {
    case kSectionSpacer:
        return 1;
    case kSectionBrief:
        // Sections keep their numbers and merely have no rows when there is nothing to show, so
        // the section constants hold in every state. A missing description and an empty one are
        // treated alike.
        return programAlbum_ && !programAlbum_->brief.value_or("").empty() ? 1 : 0;
    case kSectionProgramsTitle:
        return programs > 0 ? 1 : 0;
    case kSectionPrograms:
        return static_cast<long>(programs);
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVProgramAlbumDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSectionSpacer: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
        if (auto spacer = std::dynamic_pointer_cast<QBTableViewCell>(cell))
            spacer->setContentViewNormalColor(ui::Color::whiteColor());
        return cell;
    }
    case kSectionBrief:
        // Not dequeued: heightForRowAtIndexPath measures this same cell, so the height fits the
        // text on show.
        return briefCell_;
    case kSectionProgramsTitle: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleTableViewCell::kClassName, indexPath);
        // The number is the album's own total, not the rows loaded so far: with 10 of 30 programs
        // loaded, the title says 30.
        if (auto title = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(cell))
            title->titleLabel()->setText(platform::fillPlaceholders(
                localized("节目(%@)"), {std::to_string(programAlbum_ ? programAlbum_->programCount : 0)}));
        return cell;
    }
    default: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVProgramCell::kClassName, indexPath);
        if (auto row = std::dynamic_pointer_cast<MVProgramCell>(cell))
            row->setCellWithProgram(programAt(indexPath.row), MVProgramCell::kTypeAlbum);
        return cell;
    }
    }
}

// Each height belongs to the cell that cellForRowAtIndexPath picks for the same section, so a
// change to one switch needs the same change in the other.
std::optional<double> MVProgramAlbumDetailController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSectionSpacer:
        return 2.0;
    case kSectionBrief:
        return briefCell_->cellHeight();
    case kSectionProgramsTitle:
        return MVHeaderTitleTableViewCell::classCellHeight();
    default:
        return MVProgramCell::cellHeight();
    }
}

void MVProgramAlbumDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == kSectionBrief) {
        // The toggle comes before the reload, which makes the table ask for the description's
        // height again in its new state. Taps on the spacer and the title row do nothing.
        briefCell_->toggleShowAll();
        tableView.reloadData();
    } else if (indexPath.section == kSectionPrograms) {
        program_ui::pushProgramPage(navigationController(), programAt(indexPath.row));
    }
}
