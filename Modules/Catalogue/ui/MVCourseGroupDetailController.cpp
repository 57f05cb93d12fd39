/*
 * Shows the courses of one group type in a table beneath a stretching cover, with a floating
 * button that opens a chat. viewDidLoad sets up the views, then the list model and the load
 * helper, and starts the first load; its result comes back in loadAtFirstFinishWithHelper, which
 * fills in title, cover and share button. Table callbacks read rows straight from the list model
 * through courseAt. The servicer is loaded separately, so either result may come first.
 */
#include "CatalogueUI/MVCourseGroupDetailController.h"

#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCatalogueServicerButton.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Catalogue/MVCourseGroupSharing.h"
#include "ChatUI/MVChatSingleController.h"
#include "Course/MVCourseRequest.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

void MVCourseGroupDetailController::registerScreen() {
    MVScreenRegistry::registerScreen(kClassName, [](const nlohmann::json& arguments) {
        std::string groupType;
        // Both spellings are accepted. The loop does not stop at a match, so group_type wins if
        // both are strings; a value that is not a string is passed over, and with neither key the
        // type stays empty.
        for (const char* key : {"groupType", "group_type"})
            if (auto it = arguments.find(key); it != arguments.end() && it->is_string())
                groupType = it->get<std::string>();
        return std::make_shared<MVCourseGroupDetailController>(groupType);
    });
}

MVCourseGroupDetailController::MVCourseGroupDetailController(std::string groupType)
    : groupType_(std::move(groupType)) {}

MVCourseGroupDetailController::~MVCourseGroupDetailController() = default;

// Covers both a missing type and an empty one. It decides whether the share button is added and is
// checked again when sharing starts.
bool MVCourseGroupDetailController::canShare(const MVCourseGroupModel& group) {
    // The share page is addressed by the group's type.
    return group.groupType && !group.groupType->empty();
}

void MVCourseGroupDetailController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    auto table = tableView();
    const double width = ui::Screen::main().size().width;
    headerView_ = MVSubjectOrGroupHeaderView::subjectOrGroupHeaderView();
    // sharedFrom needs a controller that is already held by a shared pointer, so this wiring
    // belongs here and could not move into the constructor.
    headerView_->setDelegate(std::static_pointer_cast<MVSubjectOrGroupHeaderViewDelegate>(sharedFrom(this)));
    headerView_->setFrame({0, 0, width, MVCatalogueLayout::groupHeaderHeight(width)});
    UITableViewStretchHeaderView::setStretchHeaderView(*table, headerView_, UITableViewStretchHeaderView::kTypeStretch);
    // Registered under the same name that cellForRowAtIndexPath dequeues with; the two have to
    // stay equal.
    table->registerNibForCellReuseIdentifier([] { return MVCourseHasAvatarCell::cell(); },
                                             MVCourseHasAvatarCell::kClassName);

    // The controller owns the button, so a strong reference in the button's callback would form a
    // cycle and keep both alive. The same weak pointer serves the servicer reply below, which may
    // come after the screen has closed.
    auto weak = weakFrom(this);
    bnServicer_ =
        MVCatalogueServicerButton::create(platform::weakCall(weak, &MVCourseGroupDetailController::onServicer));
    view()->addSubview(bnServicer_);

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint goes up before the load starts, and loadAtFirstFinishWithHelper takes it
    // down.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The model must exist before the helper, which is given it as the list to load.
    courseList_ = MVCourseGroupCourseListModel::initWithGroupType(groupType_);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), courseList_);
    loadHelper_->addLoadMoreWithScrollView(table);
    // Started once the header, the list and the helper are assigned, since the finish callback
    // uses headerView_ and courseList_ without checking them for null.
    loadHelper_->loadAtFirst();

    MVCatalogueServicerButton::loadServicer(bnServicer_, [weak](const std::shared_ptr<MVUserModel>& servicer) {
        // If the screen is gone the reply is dropped. Until it arrives servicer_ is null and a tap
        // on the button does nothing.
        if (auto self = weak.lock())
            self->servicer_ = servicer;
    });
}

void MVCourseGroupDetailController::viewDidLayoutSubviews() {
    MVCustomTableViewController::viewDidLayoutSubviews();
    bnServicer_->setFrame(MVCatalogueServicerButton::frameInBounds(view()->bounds()));
    // Repeated at each layout pass, so that views added later, such as the hint view, do not stay
    // above the button.
    view()->bringSubviewToFront(bnServicer_);
}

void MVCourseGroupDetailController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool isSuccess) {
    // Cleared before the result is looked at, so a failed load does not leave the loading hint
    // standing.
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    // Success alone is not enough, as the reply may lack a group. In both cases title, cover and
    // share button are left as they were.
    if (!isSuccess || !courseList_->group)
        return;
    group_ = courseList_->group;
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(group_->title.value_or(""));
    headerView_->setViewWithImageUrl(group_->coverImageUrl);
    // Title and cover are already set here, so a group that can't be shared still shows them and
    // merely gets no button.
    if (!canShare(*group_))
        return;
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_share"),
        platform::weakCall(weak, &MVCourseGroupDetailController::onShare));
}

void MVCourseGroupDetailController::onShare() {
    // The method is public and can be called before a group has loaded, hence the repeated check.
    if (!group_ || !canShare(*group_))
        return;
    auto content =
        std::make_shared<MVShareContentOf<MVCourseGroupSharing>>(std::make_shared<const MVCourseGroupSharing>(group_));
    MVShareViewHelper::share(content, [](bool success, MVSharePlatformType, const std::optional<std::string>&) {
        // Just a completed share is counted; a cancelled or failed one sends no event.
        if (success)
            MVAnalyticsHelper::studentEvent(kEvent, std::string("s_tag_分享专题课程（点击所有分享渠道总和）"));
    });
}

void MVCourseGroupDetailController::onServicer() {
    auto navigation = navigationController();
    // Without a navigation controller there is nowhere to push, and without a loaded servicer
    // there is nobody to chat with.
    if (!navigation || !servicer_)
        return;
    auto chat = std::make_shared<MVChatSingleController>(servicer_);
    chat->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chat, true);
}

// Maps a table row to its course. In a list of 20, rows 0 to 19 are valid and row 20 or -1 gives
// null, as does an entry that is not an MVCourseInfoModel. The negative test comes before the cast
// to size_t, which would turn -1 into a huge number.
std::shared_ptr<MVCourseInfoModel> MVCourseGroupDetailController::courseAt(long row) const {
    if (!courseList_ || row < 0 || static_cast<size_t>(row) >= courseList_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVCourseInfoModel>(courseList_->list()[static_cast<size_t>(row)]);
}

// The list is created in viewDidLoad, so a table that asks earlier gets 0 rows.
long MVCourseGroupDetailController::numberOfRowsInSection(ui::TableView&, long) {
    return courseList_ ? static_cast<long>(courseList_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVCourseGroupDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                        ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseHasAvatarCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(cell)) {
        row->setHideHotFlagView(true);
        // courseAt may return null here, so the cell has to be able to take a null course.
        row->setCellWithCourse(courseAt(indexPath.row));
    }
    return cell;
}

std::optional<double> MVCourseGroupDetailController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseHasAvatarCell::cellHeight();
}

void MVCourseGroupDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Done before the checks, so a row that leads nowhere does not stay highlighted.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto course = courseAt(indexPath.row);
    auto navigation = navigationController();
    if (!course || !navigation)
        return;
    // Every type other than teacher counts as official, so a new course type would open the
    // official page unless this test is changed.
    const bool official = course->type != MVCourseTypeTeacher;
    auto page = MVScreenRegistry::makeScreen(
        official ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
        {{"course_id", course->courseId}, {"channel", MVCourseEntryChannelCourseTab}}, course->title.value_or(""));
    // No screen came back for that name, so the tap ends without a push.
    if (!page)
        return;
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void MVCourseGroupDetailController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The callback is given the base scroll view while the header helper needs a table. Resizing
    // on each scroll event is what makes the cover follow the pull.
    if (auto* table = dynamic_cast<ui::TableView*>(&scrollView))
        UITableViewStretchHeaderView::resizeStretchHeaderView(*table);
}
