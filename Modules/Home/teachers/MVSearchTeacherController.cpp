/*
 * Searches teachers and courses as the user types and shows the three result groups in one table.
 * Each text change goes to searchWithKeyword, which starts the model's search and reloads the
 * table when the reply comes; the table methods then read the model's lists directly. Section
 * numbers are fixed: a header, a group's rows and a spacer repeat for names, introductions and
 * courses. Row counts, cells, heights and taps each decode those numbers, so a change to the
 * layout has to be made in all of them. The hint views are kept per screen class, outside the
 * controller.
 */
#include "Discovery/MVSearchTeacherController.h"

#include "Discovery/MVSearchCourseSource.h"
#include "Discovery/MVSearchTeacherNameCell.h"
#include "Discovery/MVSearchTeacherSignCell.h"
#include "Discovery/MVSearchTeacherSingleController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Segment/MVSearchFooterCell.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <map>

namespace {

constexpr const char* kEvent = "s_search_filter_page";

using platform::localized;

// The hint views each screen class builds once and keeps.
struct HintViews {
    std::map<std::string, std::shared_ptr<ui::View>> noResult;
    std::map<std::string, std::shared_ptr<ui::View>> loading;
};

std::shared_ptr<HintViews> hintViews() {
    return platform::Shared<HintViews>::get();
}

std::shared_ptr<ui::View> screenSizedView(ui::ViewController& screen) {
    const ui::Size size = ui::Screen::main().size();
    auto view = ui::View::create(ui::Rect{0, 0, size.width, size.height});
    // The colour is copied only from a view that already exists, so that building a hint does not
    // itself make the screen load its view.
    if (screen.isViewLoaded())
        view->setBackgroundColor(screen.view()->backgroundColor());
    return view;
}

} // namespace

// A type outside the three groups, such as the 0 that typeOfResultSection gives for headers and
// spacers, gets an empty title.
std::string MVSearchScreens::groupTitle(int64_t type) {
    switch (type) {
    case MVSearchTypeTeacherName:
        return localized("老师昵称");
    case MVSearchTypeTeacherSign:
        return localized("老师简介");
    case MVSearchTypeCourseName:
        return localized("课程");
    default:
        return {};
    }
}

std::string MVSearchScreens::placeholder(int64_t type) {
    switch (type) {
    case MVSearchTypeTeacherName:
        return localized("搜索老师昵称");
    case MVSearchTypeTeacherSign:
        return localized("搜索老师简介");
    case MVSearchTypeCourseName:
        return localized("搜索课程");
    default:
        return {};
    }
}

std::shared_ptr<ui::View> MVSearchScreens::noResultView(const std::string& screenClass, ui::ViewController& screen) {
    // This is a reference into the shared map: a new class name adds a null entry, and the
    // assignment to it below is what stores the view. Later screens of the same class get that
    // same view back, with the size and background taken from the first one.
    auto& kept = hintViews()->noResult[screenClass];
    if (kept)
        return kept;
    kept = screenSizedView(screen);
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(kHintFontSize));
    label->setTextColor(MVPalette::kTextGray);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText(localized(kNoResultText));
    label->sizeToFit();
    // Only the horizontal centre matters here, and it needs the width that sizeToFit has just set.
    // The vertical position it gives is replaced by kHintTop below.
    label->setCenter({kept->bounds().size.width / 2, 0});
    auto frame = label->frame();
    frame.origin.y = kHintTop;
    label->setFrame(frame);
    kept->addSubview(label);
    return kept;
}

std::shared_ptr<ui::View> MVSearchScreens::loadingView(const std::string& screenClass, ui::ViewController& screen) {
    auto& kept = hintViews()->loading[screenClass];
    if (kept)
        return kept;
    kept = screenSizedView(screen);
    const double side = MVUtilsScreen::kActivityIndicatorSide;
    auto indicator = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    indicator->setFrame({(kept->bounds().size.width - side) / 2, kHintTop, side, side});
    indicator->setHidesWhenStopped(true);
    indicator->startAnimating();
    kept->addSubview(indicator);
    return kept;
}

// The base class comes first because the build steps work on its view and table. The model has to
// exist before searchWithKeyword runs, which uses it unchecked, whereas resultCount and hasMore
// accept a missing model and report nothing.
void MVSearchTeacherController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    buildSearchBar();
    buildSearchTeacherController();
    buildTableView();
    buildModel();
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_页面进入");
}

void MVSearchTeacherController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    if (searchBar_)
        searchBar_->resignFirstResponder();
}

void MVSearchTeacherController::buildSearchBar() {
    searchBar_ = MVUtilsScreen::setSearchBarWithPlaceHolder(localized("搜老师昵称、简介、课程"), sharedFrom(this));
    searchBar_->becomeFirstResponder();
}

// Every identifier that cellForRowAtIndexPath dequeues by itself must be registered here. The
// course row is registered by whichever source is installed at this moment, so the catalogue has
// to install its own before this screen loads.
void MVSearchTeacherController::buildTableView() {
    auto& table = *tableView();
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table.registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                            MVHeaderTableViewCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVSearchTeacherNameCell::cell(); },
                                            MVSearchTeacherNameCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVSearchTeacherSignCell::cell(); },
                                            MVSearchTeacherSignCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVSearchFooterCell::cell(); }, MVSearchFooterCell::kClassName);
    MVSearchCourseSource::shared()->registerCell(table);
}

void MVSearchTeacherController::buildModel() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    searchTeacherModel_ = MVSearchTeacherModel::create();
}

void MVSearchTeacherController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
    searchWithKeyword(searchText);
}

void MVSearchTeacherController::searchWithKeyword(const std::string& text) {
    // An emptied search field starts no search: the running one is cancelled and the no-data hint
    // is shown. If the cancelled search reports back with isCancel, the failure block returns
    // early and leaves this hint in place.
    if (text.empty()) {
        if (auto handle = searchTeacherModel_->handle())
            handle->cancel();
        UIViewControllerLoad::setHintType(*this, QBHintTypeNoData);
        return;
    }
    // Kept because the cells mark this text in their rows and the footer opens the single-group
    // screen with it.
    keyword_ = text;
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The controller owns the model that is given these blocks, so a strong capture could keep
    // both alive in a cycle. It also lets a reply that arrives after the screen is gone do
    // nothing.
    auto weak = weakFrom(this);
    searchTeacherModel_->searchWithKeyword(
        text,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            const auto& model = *self->searchTeacherModel_;
            const bool none =
                model.teacherNameList.empty() && model.teacherSignList.empty() && model.courseNameList.empty();
            UIViewControllerLoad::setHintType(*self, none ? QBHintTypeNoData : QBHintTypeNone);
            // The table is reloaded even when nothing was found, so that rows of the previous
            // search do not remain.
            self->tableView()->reloadData();
        },
        [weak](const QBError& error) {
            // A newer text replaced this search: its own answer will come.
            if (error.isCancel)
                return;
            auto self = weak.lock();
            if (!self)
                return;
            // A real failure takes the loading hint away and leaves the model's lists and the
            // table as they are; the message appears only as a toast.
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            QBToast::showText(error.errMessage.value_or(""));
        });
}

// The class name is the key in the shared hint maps, which keeps these views apart from those of
// other search screens.
std::shared_ptr<ui::View> MVSearchTeacherController::createNoDataView() {
    return MVSearchScreens::noResultView(kClassName, *this);
}

std::shared_ptr<ui::View> MVSearchTeacherController::createLoadingView() {
    return MVSearchScreens::loadingView(kClassName, *this);
}

// Zero means a header, a spacer or an unknown section, and callers test for it, so no search type
// may have the value 0.
int64_t MVSearchTeacherController::typeOfResultSection(long section) {
    switch (section) {
    case 1:
        return MVSearchTypeTeacherName;
    case 4:
        return MVSearchTypeTeacherSign;
    case 7:
        return MVSearchTypeCourseName;
    default:
        return 0;
    }
}

long MVSearchTeacherController::resultCount(int64_t type) const {
    if (!searchTeacherModel_)
        return 0;
    switch (type) {
    case MVSearchTypeTeacherName:
        return static_cast<long>(searchTeacherModel_->teacherNameList.size());
    case MVSearchTypeTeacherSign:
        return static_cast<long>(searchTeacherModel_->teacherSignList.size());
    case MVSearchTypeCourseName:
        return static_cast<long>(searchTeacherModel_->courseNameList.size());
    default:
        return 0;
    }
}

bool MVSearchTeacherController::hasMore(int64_t type) const {
    if (!searchTeacherModel_)
        return false;
    switch (type) {
    case MVSearchTypeTeacherName:
        return searchTeacherModel_->teacherNameListHasMore;
    case MVSearchTypeTeacherSign:
        return searchTeacherModel_->teacherSignListHasMore;
    case MVSearchTypeCourseName:
        return searchTeacherModel_->courseNameListHasMore;
    default:
        return false;
    }
}

long MVSearchTeacherController::numberOfSectionsInTableView(ui::TableView&) {
    return kSectionCount;
}

// Empty groups lose their header and spacer too. With 3 names and more to come, no introductions
// and 2 courses without more, sections 0 to 7 get 1, 4, 1, 0, 0, 0, 1 and 2 rows.
long MVSearchTeacherController::numberOfRowsInSection(ui::TableView&, long section) {
    const long names = resultCount(MVSearchTypeTeacherName);
    const long signs = resultCount(MVSearchTypeTeacherSign);
    const long courses = resultCount(MVSearchTypeCourseName);
    switch (section) {
    case 0:
        return names > 0 ? 1 : 0;
    case 2:
        // This spacer stands between the names and whichever group follows, even when that is the
        // courses. Section 5 needs introductions before it, so two spacers never meet and none
        // trails the last group.
        return names > 0 && (signs > 0 || courses > 0) ? 1 : 0;
    case 3:
        return signs > 0 ? 1 : 0;
    case 5:
        return signs > 0 && courses > 0 ? 1 : 0;
    case 6:
        return courses > 0 ? 1 : 0;
    default:
        break;
    }
    const int64_t type = typeOfResultSection(section);
    if (type == 0)
        return 0;
    // The extra row past the group's own items is the footer that leads to the rest of the
    // results.
    return resultCount(type) + (hasMore(type) ? 1 : 0);
}

std::shared_ptr<ui::TableViewCell> MVSearchTeacherController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    const long section = indexPath.section;
    const long row = indexPath.row;
    if (section == 0 || section == 2 || section == 3 || section == 5 || section == 6) {
        auto cell = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath));
        if (!cell)
            return ui::View::create<MVTableViewCell>();
        const bool spacer = section == 2 || section == 5;
        // Colour, separator and title are set for spacers and headers alike, because both reuse
        // the same cell class and would otherwise show what the last use left.
        cell->setCellBackgroundColor(spacer ? ui::Color::clearColor() : ui::Color::whiteColor());
        cell->setSeparatorTopHidden(spacer);
        // For spacers this falls through to the course type, which has no effect since their title
        // is blank.
        const int64_t type = section == 0   ? MVSearchTypeTeacherName
                             : section == 3 ? MVSearchTypeTeacherSign
                                            : MVSearchTypeCourseName;
        if (cell->titleLabel())
            cell->titleLabel()->setText(spacer ? std::string() : MVSearchScreens::groupTitle(type));
        return cell;
    }

    const int64_t type = typeOfResultSection(section);
    // This test has to come before the lists are indexed. With 3 names, rows 0 to 2 are teachers
    // and row 3 is the footer. Past it, the model is known to exist and the row to be within its
    // list.
    if (row >= resultCount(type))
        return tableView.dequeueReusableCellWithIdentifier(MVSearchFooterCell::kClassName, indexPath);
    const auto& model = *searchTeacherModel_;
    if (type == MVSearchTypeTeacherName) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVSearchTeacherNameCell::kClassName, indexPath);
        if (auto name = std::dynamic_pointer_cast<MVSearchTeacherNameCell>(cell))
            name->setCellWithTeacher(model.teacherNameList[row], keyword_);
        return cell;
    }
    if (type == MVSearchTypeTeacherSign) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVSearchTeacherSignCell::kClassName, indexPath);
        if (auto sign = std::dynamic_pointer_cast<MVSearchTeacherSignCell>(cell))
            sign->setCellWithTeacher(model.teacherSignList[row], keyword_);
        return cell;
    }
    return MVSearchCourseSource::shared()->cellForCourse(tableView, indexPath, model.courseNameList[row], keyword_);
}

std::optional<double> MVSearchTeacherController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case 0:
    case 3:
    case 6:
        return MVSearchScreens::kHeaderHeight;
    case 2:
    case 5:
        return MVSearchScreens::kSpacerHeight;
    default:
        break;
    }
    const int64_t type = typeOfResultSection(indexPath.section);
    // The same footer test as in cellForRowAtIndexPath, made before the type is looked at, so a
    // footer under the courses gets the footer's height and not a course row's.
    if (indexPath.row >= resultCount(type))
        return MVSearchFooterCell::kHeight;
    if (type == MVSearchTypeCourseName)
        return MVSearchCourseSource::kCellHeight;
    // Name and introduction rows share one height, taken from the name cell.
    return MVSearchTeacherNameCell::cellHeight();
}

void MVSearchTeacherController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    const int64_t type = typeOfResultSection(indexPath.section);
    // Headers and spacers do not react to taps.
    if (type == 0 || indexPath.row < 0)
        return;
    auto navigation = navigationController();
    // The footer opens the single-group screen for this keyword and type, and only while the group
    // still has more. Returning here also keeps the footer's row number from being used as an
    // index below.
    if (indexPath.row >= resultCount(type)) {
        if (navigation && hasMore(type))
            navigation->pushViewController(std::make_shared<MVSearchTeacherSingleController>(keyword_, type), true);
        return;
    }
    const auto& model = *searchTeacherModel_;
    switch (type) {
    case MVSearchTypeTeacherName:
        MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击昵称");
        MVPageJumpHelper::pushDetailWithUser(model.teacherNameList[indexPath.row], navigation);
        break;
    case MVSearchTypeTeacherSign:
        MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击简介");
        MVPageJumpHelper::pushDetailWithUser(model.teacherSignList[indexPath.row], navigation);
        break;
    // Only courses are left here, since type 0 returned at the top.
    default:
        MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击课程");
        MVSearchCourseSource::shared()->openCourse(model.courseNameList[indexPath.row], navigation);
        break;
    }
}
