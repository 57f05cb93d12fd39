/*
 * Runs the page of one course subject: a stretching header with sub-subject chips above a table of
 * official courses and then teacher courses. Two list models share the category and the chosen
 * sub-subject; the teacher list loads through loadHelper_, which also pages it, while the official
 * list loads directly. Either reply can bring the category, which fills the header, the title and
 * the share button. A chip tap reloads both lists, and a failed teacher load goes back to the
 * earlier chip.
 */
#include "CatalogueUI/MVCourseCategoryDetailController.h"

#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCatalogueServicerButton.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Catalogue/MVCourseSubjectSharing.h"
#include "ChatUI/MVChatSingleController.h"
#include "Course/MVCourseRequest.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

// The section titles sit a little low, close to the rows they name.
constexpr double kTitleShift = 5;

// One clock for both the refresh stamp and the age check, which compare only with each other.
double pageNow() {
    return platform::RunLoop::main().now();
}

} // namespace

void MVCourseCategoryDetailController::registerScreen() {
    MVScreenRegistry::registerScreen(kClassName, [](const nlohmann::json& arguments) {
        // The camel-case key is tried first, then the snake-case one. A value that is not a JSON
        // integer, such as "5" in quotes, is passed over, and 0 is the result when neither key
        // fits.
        auto integer = [&](const char* camel, const char* snake) -> int64_t {
            for (const char* key : {camel, snake})
                if (auto it = arguments.find(key); it != arguments.end() && it->is_number_integer())
                    return it->get<int64_t>();
            return 0;
        };
        auto page = std::make_shared<MVCourseCategoryDetailController>(integer("categoryId", "category_id"));
        page->setCourseChannel(integer("courseChannel", "channel"));
        return page;
    });
}

MVCourseCategoryDetailController::MVCourseCategoryDetailController(int64_t categoryId) : categoryId_(categoryId) {}

MVCourseCategoryDetailController::~MVCourseCategoryDetailController() = default;

void MVCourseCategoryDetailController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    auto table = tableView();
    const double width = ui::Screen::main().size().width;
    headerView_ = MVSubjectOrGroupHeaderView::subjectOrGroupHeaderView();
    // Needs a shared pointer to this page, which does not exist yet in the constructor; the same
    // holds for the load helper below.
    headerView_->setDelegate(std::static_pointer_cast<MVSubjectOrGroupHeaderViewDelegate>(sharedFrom(this)));
    headerView_->setFrame({0, 0, width, MVCatalogueLayout::subjectHeaderHeight(width)});
    UITableViewStretchHeaderView::setStretchHeaderView(*table, headerView_, UITableViewStretchHeaderView::kTypeStretch);

    table->registerNibForCellReuseIdentifier([] { return MVCourseHasAvatarCell::cell(); },
                                             MVCourseHasAvatarCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                             MVHeaderTitleTableViewCell::kClassName);

    auto weak = weakFrom(this);
    bnServicer_ =
        MVCatalogueServicerButton::create(platform::weakCall(weak, &MVCourseCategoryDetailController::onServicer));
    view()->addSubview(bnServicer_);

    // Stamped as the first load starts, so that fetchDataIfNeeded does not load again straight
    // away.
    lastRefreshTime_ = pageNow();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // Both lists start at sub-subject 0, the id of the "all" chip. They differ in the course type,
    // which must be set before the official list loads.
    courseList_ = MVCourseSubjectCourseListModel::initWithSubjectId(categoryId_, 0);
    officialCourseList_ = MVCourseSubjectCourseListModel::initWithSubjectId(categoryId_, 0);
    officialCourseList_->setCourseType(MVCourseTypeOfficial);
    loadOfficialCourses();
    // The helper is tied to this courseList_ object, so later changes of chip alter the list in
    // place and do not replace it.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), courseList_);
    loadHelper_->addLoadMoreWithScrollView(table);
    loadHelper_->loadAtFirst();

    // Keeps the account for onServicer. The page is held weakly because the reply may come after
    // it closed.
    MVCatalogueServicerButton::loadServicer(bnServicer_, [weak](const std::shared_ptr<MVUserModel>& servicer) {
        if (auto self = weak.lock())
            self->servicer_ = servicer;
    });
}

void MVCourseCategoryDetailController::viewDidLayoutSubviews() {
    MVCustomTableViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    // Placed again on each layout pass, so the button keeps to the corner when the bounds change,
    // and then raised so that the table does not cover it.
    bnServicer_->setFrame(MVCatalogueServicerButton::frameInBounds(bounds));
    view()->bringSubviewToFront(bnServicer_);
}

// Loads the official courses for the sub-subject now set on their list. No failure callback is
// given: the hint and the step back to the earlier chip follow the teacher list alone.
void MVCourseCategoryDetailController::loadOfficialCourses() {
    auto weak = weakFrom(this);
    // Weak: the list keeps its callbacks while the request is out.
    std::weak_ptr<MVCourseSubjectCourseListModel> weakList = officialCourseList_;
    officialCourseList_->getListAtFirst(
        true,
        [weak, weakList] {
            auto self = weak.lock();
            auto list = weakList.lock();
            if (!self || !list)
                return;
            // The category comes before the reload, and it may be null, which onCategoryLoaded
            // ignores.
            self->onCategoryLoaded(list->category);
            self->tableView()->reloadData();
        },
        nullptr);
}

void MVCourseCategoryDetailController::fetchDataIfNeeded() {
    // The lists and the helper are made in viewDidLoad, and refreshCourseList uses them without a
    // check.
    if (!isViewLoaded())
        return;
    if (pageNow() - lastRefreshTime_ > kRefreshInterval)
        refreshCourseList();
}

// Reloads both lists for the current selection; callers set selectSubsubject_ first. The stamp is
// taken at the start, so a failed load also counts as a refresh for fetchDataIfNeeded.
void MVCourseCategoryDetailController::refreshCourseList() {
    lastRefreshTime_ = pageNow();
    // Redraws the chips at once, so the new selection shows while the requests are still out.
    if (headerView_)
        headerView_->setViewWithImageUrl(category_ ? category_->coverImageUrl : std::nullopt, subCategories_,
                                         selectSubsubject_);
    const int64_t subsubjectId = selectSubsubject_ ? selectSubsubject_->subsubjectId : 0;
    // Both ids must be set before the loads below, or a list would ask for the previous chip's
    // courses.
    courseList_->setSubsubjectId(subsubjectId);
    officialCourseList_->setSubsubjectId(subsubjectId);
    loadOfficialCourses();
    loadHelper_->loadAtFirst();
}

// Called after a successful load of either list, so it may run twice for one refresh; it rebuilds
// its state from the category instead of adding to it.
void MVCourseCategoryDetailController::onCategoryLoaded(const std::shared_ptr<MVCourseSubjectModel>& category) {
    if (!category)
        return;
    category_ = category;
    // The service's sub-subjects get an "all" chip with id 0 in front: ids 11 and 12 become chips
    // 0, 11, 12. The list therefore has a first element even for a category without sub-subjects.
    auto all = MVCourseSubSubjectModel::create();
    all->subsubjectId = 0;
    all->title = platform::localized("全部");
    subCategories_ = {all};
    for (const auto& subsubject : category->subSubjects)
        if (subsubject)
            subCategories_.push_back(subsubject);
    // Just the first category selects "all"; later replies keep the user's chip.
    if (!selectSubsubject_)
        selectSubsubject_ = subCategories_.front();
    headerView_->setViewWithImageUrl(category->coverImageUrl, subCategories_, selectSubsubject_);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(category->title.value_or(""));
    auto weak = weakFrom(this);
    // Set up here and not in viewDidLoad, because there is nothing to share before the category is
    // known.
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_share"),
        platform::weakCall(weak, &MVCourseCategoryDetailController::onShare));
}

void MVCourseCategoryDetailController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool isSuccess) {
    // The loading hint goes on failure too, so official courses that did load are not covered.
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    if (isSuccess) {
        // The chip change went through: a later failed reload must not go back to the chip before it.
        needRefresh_ = false;
        tempSubsubject_.reset();
        onCategoryLoaded(courseList_->category);
        return;
    }
    // Set only by a chip tap, so a plain failed reload keeps the chip. If a tap moves from "all"
    // to 12 and the load fails, "all" is selected again and reloaded. The flag is cleared before
    // that reload, so a second failure ends here and does not loop.
    if (needRefresh_) {
        needRefresh_ = false;
        selectSubsubject_ = tempSubsubject_;
        refreshCourseList();
    }
}

void MVCourseCategoryDetailController::labelClickedAtView(MVSubjectOrGroupHeaderView&,
                                                          const std::shared_ptr<MVCourseSubSubjectModel>& subsubject) {
    if (!subsubject)
        return;
    // Compared with isEqual and not by pointer, since each category reply rebuilds the chip list
    // while the selection may come from an earlier one.
    if (selectSubsubject_ && subsubject->isEqual(*selectSubsubject_))
        return;
    // The old chip is kept before it is overwritten, and the flag is raised before the load,
    // because loadAtFirstFinishWithHelper needs both if the load fails.
    tempSubsubject_ = selectSubsubject_;
    needRefresh_ = true;
    selectSubsubject_ = subsubject;
    refreshCourseList();
    // The "all" chip has id 0 and sends no event.
    if (subsubject->subsubjectId != 0)
        MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击子分类" + std::to_string(subsubject->subsubjectId));
}

void MVCourseCategoryDetailController::onShare() {
    if (!category_)
        return;
    auto content = std::make_shared<MVShareContentOf<MVCourseSubjectSharing>>(
        std::make_shared<const MVCourseSubjectSharing>(category_));
    MVShareViewHelper::share(content, [](bool success, MVSharePlatformType, const std::optional<std::string>&) {
        // Counted after a share that succeeded, whichever platform was used; a failed one is not
        // counted.
        if (success)
            MVAnalyticsHelper::studentEvent(kEvent, std::string("s_tag_分享类别课程（点击所有分享渠道总和）"));
    });
}

void MVCourseCategoryDetailController::onServicer() {
    auto navigation = navigationController();
    // The account arrives by its own request, so it can still be null here.
    if (!navigation || !servicer_)
        return;
    auto chat = std::make_shared<MVChatSingleController>(servicer_);
    chat->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chat, true);
}

// Gives null for a missing list, a row outside it or an item that is not a course, so callers test
// one result instead of three conditions.
std::shared_ptr<MVCourseInfoModel>
MVCourseCategoryDetailController::courseAt(const std::shared_ptr<MVCourseSubjectCourseListModel>& list,
                                           long row) const {
    if (!list || row < 0 || static_cast<size_t>(row) >= list->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVCourseInfoModel>(list->list()[static_cast<size_t>(row)]);
}

long MVCourseCategoryDetailController::numberOfSectionsInTableView(ui::TableView&) {
    return kSections;
}

long MVCourseCategoryDetailController::numberOfRowsInSection(ui::TableView&, long section) {
    // A list that does not exist yet counts as empty, so the table may ask before viewDidLoad has
    // made them.
    const long official = officialCourseList_ ? static_cast<long>(officialCourseList_->list().size()) : 0;
    const long teacher = courseList_ ? static_cast<long>(courseList_->list().size()) : 0;
    switch (section) {
    // A title has a section of its own with one row, or none when its courses are empty, so no
    // title stands over nothing.
    case kSectionOfficialTitle:
        return official > 0 ? 1 : 0;
    case kSectionOfficial:
        return official;
    case kSectionTeacherTitle:
        return teacher > 0 ? 1 : 0;
    case kSectionTeacher:
        return teacher;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVCourseCategoryDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                           ui::IndexPath indexPath) {
    if (indexPath.section == kSectionOfficialTitle || indexPath.section == kSectionTeacherTitle) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleTableViewCell::kClassName, indexPath);
        if (auto row = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(cell)) {
            row->setContentViewNormalColor(ui::Color::whiteColor());
            row->setContentViewHighlightedColor(ui::Color::whiteColor());
            row->titleLabel()->setText(
                platform::localized(indexPath.section == kSectionOfficialTitle ? "官方课程" : "个性课程"));
            // Sets the whole transform and does not add to it, so a reused cell stays 5 points low
            // instead of sinking further each time.
            row->titleLabel()->setTransform(ui::AffineTransform::makeTranslation(0, kTitleShift));
        }
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseHasAvatarCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(cell)) {
        const bool official = indexPath.section == kSectionOfficial;
        row->setHideHotFlagView(false);
        // The section picks the list, and the row counts within that list alone. The cell may be
        // given null when the row is no longer there.
        row->setCellWithCourse(courseAt(official ? officialCourseList_ : courseList_, indexPath.row));
        row->setSeparatorBottomHidden(official);
    }
    return cell;
}

std::optional<double> MVCourseCategoryDetailController::heightForRowAtIndexPath(ui::TableView&,
                                                                                ui::IndexPath indexPath) {
    if (indexPath.section == kSectionOfficialTitle || indexPath.section == kSectionTeacherTitle)
        return MVHeaderTitleTableViewCell::classCellHeight();
    return MVCourseHasAvatarCell::cellHeight();
}

void MVCourseCategoryDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Comes before the checks, so a tapped title row loses its highlight too.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != kSectionOfficial && indexPath.section != kSectionTeacher)
        return;
    const bool official = indexPath.section == kSectionOfficial;
    auto course = courseAt(official ? officialCourseList_ : courseList_, indexPath.row);
    auto navigation = navigationController();
    if (!course || !navigation)
        return;
    // The section, and so the list the course came from, decides the page here, not the course's
    // type. The channel is the one this page was opened with, passed on to the course page.
    auto page = MVScreenRegistry::makeScreen(official ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
                                             {{"course_id", course->courseId}, {"channel", courseChannel_}},
                                             course->title.value_or(""));
    if (!page)
        return;
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void MVCourseCategoryDetailController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The callback gives a general scroll view, while the stretch header belongs to a table, so
    // other scroll views are ignored.
    if (auto* table = dynamic_cast<ui::TableView*>(&scrollView))
        UITableViewStretchHeaderView::resizeStretchHeaderView(*table);
}
