/*
 * Shows a program list model as a table and opens the tapped program. viewDidLoad prepares the row
 * cell, the hint and the load helper, then starts the first load; when that ends,
 * loadAtFirstFinishWithHelper picks the hint that fits the list. Row counts, cells and taps read
 * the model at the moment they are asked, so this screen holds no second copy of the rows.
 */
#include "ProgramUI/MVProgramListController.h"

#include "ProgramUI/MVProgramCell.h"
#include "ProgramUI/MVProgramRoutes.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

std::shared_ptr<MVProgramListController>
MVProgramListController::initWithProgramListModel(const std::shared_ptr<MVProgramListModel>& programListModel) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVProgramListController>();
    screen->programListModel_ = programListModel;
    return screen;
}

void MVProgramListController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    tableView()->registerNibForCellReuseIdentifier([] { return MVProgramCell::cell(); }, MVProgramCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint goes up before loadAtFirst, so the finish callback has the last word on the
    // hint however soon it comes.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The helper takes a shared pointer to this screen, so a shared pointer must already own it,
    // as initWithProgramListModel arranges.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), programListModel_);
    loadHelper_->addPullToRefreshWithScrollView(tableView());
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
}

std::shared_ptr<ui::View> MVProgramListController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(platform::localized("还没有节目"));
}

void MVProgramListController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    // What the list holds decides, not the success flag: a failed load over a list that still has
    // programs leaves the rows uncovered.
    const bool empty = !programListModel_ || programListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

std::shared_ptr<MVProgramModel> MVProgramListController::programAt(long index) const {
    // With three programs, rows 0 to 2 pass, while -1 and 3 give null.
    if (!programListModel_ || index < 0 || static_cast<size_t>(index) >= programListModel_->list().size())
        return nullptr;
    // The cast gives null for an element that is not an MVProgramModel; a tap on such a row then
    // does nothing, because pushProgramPage ignores null.
    return std::dynamic_pointer_cast<MVProgramModel>(programListModel_->list()[static_cast<size_t>(index)]);
}

long MVProgramListController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    return programListModel_ ? static_cast<long>(programListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVProgramListController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVProgramCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVProgramCell>(cell))
        row->setCellWithProgram(programAt(indexPath.row), MVProgramCell::kTypeList);
    return cell;
}

std::optional<double> MVProgramListController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVProgramCell::cellHeight();
}

void MVProgramListController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    program_ui::pushProgramPage(navigationController(), programAt(indexPath.row));
}
