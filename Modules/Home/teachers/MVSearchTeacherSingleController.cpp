/*
 * Runs the search for one kind of result and shows it as a title row followed by a list that loads
 * page by page. The type picks the list model, the cell and the tap action; the text goes from the
 * search bar into keyword_, then into the list model, and the load helper fetches the pages. When
 * a first page ends, the helper calls back and the hint view is switched. A type outside 1 to 3
 * gets neither search bar nor list model and ends at the no-result hint.
 */
#include "Discovery/MVSearchTeacherSingleController.h"

#include "Discovery/MVSearchCourseSource.h"
#include "Discovery/MVSearchTeacherNameCell.h"
#include "Discovery/MVSearchTeacherSignCell.h"

#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

// The type is taken unchecked; the build steps deal with values out of range.
MVSearchTeacherSingleController::MVSearchTeacherSingleController(std::string keyword, int64_t type)
    : keyword_(std::move(keyword)), type_(type) {}

void MVSearchTeacherSingleController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // The order matters: buildModel writes into the search bar, hooks loading to the table and
    // starts the first search, so the other two come first.
    buildSearchBar();
    buildTableView();
    buildModel();
}

void MVSearchTeacherSingleController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    // Takes the keyboard away with the screen; the bar is null for an unknown type.
    if (searchBar_)
        searchBar_->resignFirstResponder();
}

void MVSearchTeacherSingleController::buildSearchBar() {
    if (type_ < MVSearchTypeTeacherName || type_ > MVSearchTypeCourseName)
        return;
    // This screen becomes the bar's delegate, which is how typing reaches searchBarTextDidChange.
    searchBar_ = MVUtilsScreen::setSearchBarWithPlaceHolder(MVSearchScreens::placeholder(type_), sharedFrom(this));
}

// Registers the cells of all kinds whatever the type is. The identifiers must be the ones
// cellForRowAtIndexPath dequeues with.
void MVSearchTeacherSingleController::buildTableView() {
    auto& table = *tableView();
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table.registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                            MVHeaderTableViewCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVSearchTeacherNameCell::cell(); },
                                            MVSearchTeacherNameCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVSearchTeacherSignCell::cell(); },
                                            MVSearchTeacherSignCell::kClassName);
    MVSearchCourseSource::shared()->registerCell(table);
}

void MVSearchTeacherSingleController::buildModel() {
    // The hint view has to be there before searchWithKeyword below sets its type.
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    switch (type_) {
    case MVSearchTypeTeacherName:
        searchListModel_ = MVSearchTeacherNameListModel::create();
        break;
    case MVSearchTypeTeacherSign:
        searchListModel_ = MVSearchTeacherSignListModel::create();
        break;
    case MVSearchTypeCourseName:
        searchListModel_ = MVSearchCourseSource::shared()->makeListModel();
        break;
    default:
        break;
    }
    if (searchBar_)
        searchBar_->setText(keyword_);
    // The helper is made exactly when there is a list model, so searchWithKeyword can use it after
    // checking the model alone.
    if (searchListModel_) {
        loadHelper_ = MVLoadHelper::initWithDelegate(sharedFrom(this), searchListModel_);
        loadHelper_->addLoadMoreWithScrollView(tableView());
    }
    // Shows results for the keyword handed over by the caller, without waiting for typing.
    searchWithKeyword(keyword_);
}

void MVSearchTeacherSingleController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
    keyword_ = searchText;
    searchWithKeyword(keyword_);
}

void MVSearchTeacherSingleController::searchWithKeyword(const std::string& text) {
    // Empty text sends no request. A running one is cancelled, so it cannot bring results for text
    // that has been deleted.
    if (text.empty() || !searchListModel_) {
        if (searchListModel_ && searchListModel_->handle())
            searchListModel_->handle()->cancel();
        UIViewControllerLoad::setHintType(*this, QBHintTypeNoData);
        return;
    }
    // The keyword must be in the model before loadAtFirst, because the request reads it from
    // there. A list that is neither of the teacher kinds is the course source's, which knows how
    // to set its own.
    if (auto names = std::dynamic_pointer_cast<MVSearchTeacherNameListModel>(searchListModel_))
        names->keyword = text;
    else if (auto signs = std::dynamic_pointer_cast<MVSearchTeacherSignListModel>(searchListModel_))
        signs->keyword = text;
    else
        MVSearchCourseSource::shared()->setListKeyword(*searchListModel_, text);
    loadHelper_->loadAtFirst();
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
}

void MVSearchTeacherSingleController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool isSuccess) {
    // Only the newest text's page is told: one a newer text replaced ends unheard, so the hint stays on loading.
    const bool any = isSuccess && searchListModel_ && !searchListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, any ? QBHintTypeNone : QBHintTypeNoData);
}

std::shared_ptr<ui::View> MVSearchTeacherSingleController::createNoDataView() {
    // The class name keeps this screen's hint view apart from the one of the combined screen.
    return MVSearchScreens::noResultView(kClassName, *this);
}

std::shared_ptr<ui::View> MVSearchTeacherSingleController::createLoadingView() {
    return MVSearchScreens::loadingView(kClassName, *this);
}

// Null for a missing model or an index outside the list: with 20 items, 19 is the last good index
// and 20 gives null. Callers must handle null.
std::shared_ptr<QBModel> MVSearchTeacherSingleController::itemAtIndex(long index) const {
    if (!searchListModel_ || index < 0 || static_cast<size_t>(index) >= searchListModel_->list().size())
        return nullptr;
    return searchListModel_->list()[index];
}

long MVSearchTeacherSingleController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

// Section 0 is the title row, there even when nothing was found; section 1 has one row per item.
long MVSearchTeacherSingleController::numberOfRowsInSection(ui::TableView&, long section) {
    if (section == 0)
        return 1;
    return searchListModel_ ? static_cast<long>(searchListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVSearchTeacherSingleController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
        if (auto header = std::dynamic_pointer_cast<MVHeaderTableViewCell>(cell)) {
            header->setCellBackgroundColor(ui::Color::whiteColor());
            header->setSeparatorTopHidden(false);
            if (header->titleLabel())
                header->titleLabel()->setText(MVSearchScreens::groupTitle(type_));
        }
        return cell;
    }
    // Both may be null: item when the row is out of range, teacher also when the item is a course.
    // The teacher cells accept null and show empty text.
    auto item = itemAtIndex(indexPath.row);
    auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item);
    if (type_ == MVSearchTypeTeacherName) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVSearchTeacherNameCell::kClassName, indexPath);
        if (auto name = std::dynamic_pointer_cast<MVSearchTeacherNameCell>(cell))
            name->setCellWithTeacher(teacher, keyword_);
        return cell;
    }
    if (type_ == MVSearchTypeTeacherSign) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVSearchTeacherSignCell::kClassName, indexPath);
        if (auto sign = std::dynamic_pointer_cast<MVSearchTeacherSignCell>(cell))
            sign->setCellWithTeacher(teacher, keyword_);
        return cell;
    }
    // Courses end up here. An unknown type does not, since without a list model section 1 has no
    // rows.
    return MVSearchCourseSource::shared()->cellForCourse(tableView, indexPath, item, keyword_);
}

std::optional<double> MVSearchTeacherSingleController::heightForRowAtIndexPath(ui::TableView&,
                                                                               ui::IndexPath indexPath) {
    if (indexPath.section == 0)
        return MVSearchScreens::kHeaderHeight;
    // Introduction rows take the name cell's height too; both cells are laid out at 64, so a
    // change to one must be made to the other.
    return type_ == MVSearchTypeCourseName ? MVSearchCourseSource::kCellHeight : MVSearchTeacherNameCell::cellHeight();
}

void MVSearchTeacherSingleController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    // A tap on the title row does nothing.
    if (indexPath.section != 1)
        return;
    auto item = itemAtIndex(indexPath.row);
    if (!item)
        return;
    // Courses are opened by the source that made them; for the teacher kinds the item is pushed as
    // a user's detail page.
    if (type_ == MVSearchTypeCourseName) {
        MVSearchCourseSource::shared()->openCourse(item, navigationController());
        return;
    }
    if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
        MVPageJumpHelper::pushDetailWithUser(teacher, navigationController());
}
