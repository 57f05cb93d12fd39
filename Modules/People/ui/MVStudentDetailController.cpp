/*
 * Shows a student's page with two tabs: a home tab of badges, introduction, courses and groups,
 * and a notes tab. The opener's user is turned into a student model whose profile is fetched,
 * while three lists load side by side; each answer redraws what it affects. The table methods all
 * branch on the selected tab and then on the section, so row counts, heights, cells and taps must
 * be changed together. Model and lists are built before the views, which read them at once. The
 * remark editor and the block requests change the student model, and the page reads it from there.
 */
#include "PeopleUI/MVStudentDetailController.h"

#include "Interface/Skin/MVPalette.h"
#include "People/MVBlockRequest.h"
#include "People/MVFailureText.h"
#include "PeopleUI/MVOtherBadgeViewController.h"
#include "PeopleUI/MVUserFavorTeackerController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

using platform::localized;

bool isNonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

MVStudentDetailController::MVStudentDetailController(std::shared_ptr<MVUserModel> user) : user_(std::move(user)) {}

std::shared_ptr<MVStudentDetailController> MVStudentDetailController::initWithUser(std::shared_ptr<MVUserModel> user) {
    return std::make_shared<MVStudentDetailController>(std::move(user));
}

// Gives a shared empty list when a kind is absent or null, so callers can ask for count() or
// hasMore() without a null check.
const std::shared_ptr<MVStudentPageList>& MVStudentDetailController::list(MVStudentPageListKind kind) const {
    static const std::shared_ptr<MVStudentPageList> none = std::make_shared<MVEmptyTeacherPageList>();
    auto it = lists_.find(kind);
    return it == lists_.end() || !it->second ? none : it->second;
}

// Compares with the account signed in at the moment of the call, so the answer can change while
// the page is open.
bool MVStudentDetailController::isOwnPage() const {
    return student_ && student_->mid == QBAccountService::shared()->mid();
}

// Reports the same action to both events, told apart by the prefix: "发消息" goes out as "s_tag_发消息"
// and "t_tag_发消息".
void MVStudentDetailController::logTag(const std::string& tag) const {
    MVAnalyticsHelper::studentEvent(kStudentDetailPageStudentEvent, "s_tag_" + tag);
    MVAnalyticsHelper::teacherEvent(kStudentDetailPageTeacherEvent, "t_tag_" + tag);
}

// The student is passed through MVUserModel::userWithuser first, and the JSON is taken from that.
// Without a dictionary the next screen gets an empty object, not null.
nlohmann::json MVStudentDetailController::studentArguments() const {
    return MVUserModel::userWithuser(student_)->responseJSONDictionary().value_or(nlohmann::json::object());
}

// Set-up

void MVStudentDetailController::viewDidLoad() {
    MVPersonDetailController::viewDidLoad();
    // The order matters: the title and the header built by the next two calls read student_, which
    // is created here.
    buildModel();
    configView();
    configTableView();
}

void MVStudentDetailController::buildModel() {
    // The page works on this student model from here on; user_ only supplies its starting values.
    student_ = MVUserModel::userWithuser<MVStudentModel>(user_);
    auto weak = weakFrom(this);
    // A failed profile leaves the page with what it was opened with.
    student_->getProfileSuccess(platform::weakCall(weak, &MVStudentDetailController::profileLoaded), nullptr);

    auto& services = MVStudentPageServices::shared();
    // The lists must exist before the first loads below, since list() would otherwise hand out the
    // empty one.
    for (auto kind : {MVStudentPageListKind::courses, MVStudentPageListKind::groups, MVStudentPageListKind::notes})
        lists_[kind] = services.makeList(kind, student_->mid);
    setEnableLoadMore(true);
    // All three start at once and may finish in any order; listLoaded sorts out which of them
    // concerns the visible tab.
    loadList(list(MVStudentPageListKind::courses), true);
    loadList(list(MVStudentPageListKind::groups), true);
    loadList(list(MVStudentPageListKind::notes), true);
}

void MVStudentDetailController::configView() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(student_->nickname());
    // The order of the titles gives the tabs their indices, so it has to agree with kSegmentHome
    // and kSegmentNotes.
    makeSegments({localized("主页"), localized("笔记")});
}

void MVStudentDetailController::configTableView() {
    auto table = tableView();
    view()->setBackgroundColor(ui::Color::whiteColor());
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setFrame(view()->bounds());
    table->setContentInset({0, 0, 0, 0});
    table->setScrollIndicatorInsets({0, 0, 0, 0});
    userDetailView_ = MVStudentDetailView::detailView();
    // The same height is returned by headerHeight(), from which the bar works out when it turns
    // white.
    userDetailView_->setFrame({0, 0, ui::Screen::main().bounds().size.width, MVStudentDetailView::viewHeight()});
    // Fills the header with the opener's data so that it is not blank while the profile loads.
    redrawHeader();
    UITableViewStretchHeaderView::setStretchHeaderView(*table, userDetailView_,
                                                       UITableViewStretchHeaderView::kTypeStretch);
    isBriefShowAll_ = false;
}

void MVStudentDetailController::redrawHeader() {
    if (userDetailView_)
        userDetailView_->setViewWithDelegate(std::dynamic_pointer_cast<MVStudentDetailViewDelegate>(shared_from_this()),
                                             student_);
}

void MVStudentDetailController::profileLoaded() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(student_->nickname());
    redrawHeader();
    // With no courses to make room for, the introduction is shown in full from the start, and a
    // tap on it then changes nothing. With courses it starts folded.
    isBriefShowAll_ = student_->courseCount == 0;
    // Only the profile carries the number of notes, so the tab gets its count here; with 12 notes
    // it reads "笔记(12)".
    if (segmentView_)
        segmentView_->setTitle(
            platform::fillPlaceholders(localized("笔记(%@)"), {std::to_string(student_->publishNoteCount)}),
            kSegmentNotes);
    if (isViewLoaded())
        tableView()->reloadData();
}

// Lists

void MVStudentDetailController::loadList(const std::shared_ptr<MVStudentPageList>& pageList, bool firstPage) {
    if (!pageList)
        return;
    // The callback is handed to the list itself, so a strong pointer in it could keep the list
    // alive through its own callback. If the page or the list has gone by the time of the answer,
    // the answer is dropped.
    std::weak_ptr<MVStudentPageList> weakList = pageList;
    pageList->load(firstPage, [weak = weakFrom(this), weakList](bool succeeded, const std::string& message) {
        auto self = weak.lock();
        auto loaded = weakList.lock();
        if (self && loaded)
            self->listLoaded(loaded, succeeded, message);
    });
}

void MVStudentDetailController::listLoaded(const std::shared_ptr<MVStudentPageList>& pageList, bool succeeded,
                                           const std::string& message) {
    // An answer can come when there is no table to update.
    if (!isViewLoaded() || !tableView())
        return;
    if (succeeded) {
        tableView()->reloadData();
        // Any list may change the rows, but the footer and the load-more state belong to the
        // visible tab's list. Courses finishing while the home tab is open therefore reload the
        // table and leave paging alone.
        if (pageList == currentSegmentList()) {
            reloadTableFooterView();
            loadMoreEndWithHasMore(pageList->hasMore());
        }
        return;
    }
    // A failure must end the load-more state as well, or the table would go on waiting; hasMore()
    // is passed on so that the user can try again.
    if (pageList == currentSegmentList())
        loadMoreEndWithHasMore(pageList->hasMore());
    QBToast::showText(failureText(message));
}

// The list that grows by paging: notes on the notes tab, groups on the home tab, where they are
// the last section. Courses are not paged here, as the home tab shows only the first few.
std::shared_ptr<MVStudentPageList> MVStudentDetailController::currentSegmentList() const {
    const auto index = segmentView_ ? segmentView_->selectedSegmentIndex() : kSegmentHome;
    return list(index == kSegmentNotes ? MVStudentPageListKind::notes : MVStudentPageListKind::groups);
}

void MVStudentDetailController::loadMore() {
    loadList(currentSegmentList(), false);
}

void MVStudentDetailController::segmentViewClickedAtIndex(MVSegmentView& /*segmentView*/, unsigned long /*index*/) {
    // The footer and the paging state belong to one tab, so both are brought in line with the new
    // one when the tab changes.
    reloadTableFooterView();
    tableView()->reloadData();
    setHasMore(currentSegmentList()->hasMore());
}

void MVStudentDetailController::reloadTableFooterView() {
    if (!segmentView_ || !tableView())
        return;
    // The hint is only for an empty notes tab; in every other case an earlier one has to be taken
    // away.
    if (segmentView_->selectedSegmentIndex() != kSegmentNotes || list(MVStudentPageListKind::notes)->count() > 0) {
        tableView()->setTableFooterView(nullptr);
        return;
    }
    // The hint fills what the header and the tabs leave of the screen. With a screen of 800 and a
    // header of 300 that is 800 - 300 - 44 = 456; on a very short screen it stops at 0.
    const double height =
        std::max(0.0, ui::Screen::main().bounds().size.height - MVStudentDetailView::viewHeight() - kSegmentHeight);
    tableView()->setTableFooterView(MVUtilsScreen::tableFooterViewWithString(localized("对方还没有发布笔记~"), height));
}

// Appearance

void MVStudentDetailController::viewDidAppear(bool animated) {
    MVPersonDetailController::viewDidAppear(animated);
    // Logged on each appearance, so coming back from a pushed screen counts again.
    logTag("页面进入");
}

// Navigation bar

double MVStudentDetailController::headerHeight() const {
    return MVStudentDetailView::viewHeight();
}

bool MVStudentDetailController::isPageOfThisKind(const std::shared_ptr<ui::ViewController>& screen) const {
    return std::dynamic_pointer_cast<MVStudentDetailController>(screen) != nullptr;
}

// Table

bool MVStudentDetailController::hasBrief() const {
    // Either a written or a recorded introduction is enough. Present but empty strings count as
    // missing.
    return isNonEmpty(student_->sign) || isNonEmpty(student_->audioBriefUrl);
}

long MVStudentDetailController::numberOfSectionsInTableView(ui::TableView& /*tableView*/) {
    // The notes tab has two sections, the tab row and the notes.
    return segmentView_ && segmentView_->selectedSegmentIndex() == kSegmentNotes ? 2 : kHomeSections;
}

long MVStudentDetailController::numberOfRowsInSection(ui::TableView& /*tableView*/, long section) {
    // The table can ask before set-up is complete; no rows then keeps the other methods from
    // reading a missing student or tab view.
    if (!student_ || !segmentView_)
        return 0;
    if (section == kSectionSegment)
        return 1;
    if (segmentView_->selectedSegmentIndex() == kSegmentNotes)
        return section == kSectionNotes ? static_cast<long>(list(MVStudentPageListKind::notes)->count()) : 0;
    const size_t courses = list(MVStudentPageListKind::courses)->count();
    const size_t groups = list(MVStudentPageListKind::groups)->count();
    switch (section) {
    case kSectionBadgesTitle:
    case kSectionBadges:
        // Title and content share one condition, so a heading does not stand without its row; the
        // introduction below works the same way.
        return student_->badges.empty() ? 0 : 1;
    case kSectionBriefTitle:
    case kSectionBrief:
        return hasBrief() ? 1 : 0;
    case kSectionCoursesTitle:
        return courses > 0 ? 1 : 0;
    case kSectionCourses:
        // If kCoursesShown were 3, five loaded courses would give 3 rows and two would give 2. The
        // rest are reached through the title's button.
        return static_cast<long>(std::min(courses, kCoursesShown));
    case kSectionGroupsTitle:
        return groups > 0 ? 1 : 0;
    case kSectionGroups:
        return static_cast<long>(groups);
    default:
        return 0;
    }
}

std::optional<double> MVStudentDetailController::heightForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                         ui::IndexPath indexPath) {
    const long section = indexPath.section;
    const auto row = static_cast<size_t>(indexPath.row);
    // The row keeps its height even while the tabs are pinned to the page, so the content below
    // does not jump when they leave it.
    if (section == kSectionSegment)
        return kSegmentHeight;
    if (segmentView_->selectedSegmentIndex() == kSegmentNotes)
        return section == kSectionNotes ? list(MVStudentPageListKind::notes)->heightAt(row) : 0;
    switch (section) {
    case kSectionBadgesTitle:
    case kSectionCoursesTitle:
        return MVHeaderTitleWithButtonTableViewCell::classCellHeight();
    case kSectionBriefTitle:
    case kSectionGroupsTitle:
        return MVHeaderTitleTableViewCell::classCellHeight();
    case kSectionBadges:
        return MVUserBadgesCell::cellHeight();
    case kSectionBrief:
        // Depends on the folded state, so a change of isBriefShowAll_ needs the section reloaded.
        return MVUserBriefCell::cellHeightWithUser(student_, isBriefShowAll_);
    case kSectionCourses:
        return list(MVStudentPageListKind::courses)->heightAt(row);
    case kSectionGroups:
        return list(MVStudentPageListKind::groups)->heightAt(row);
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVStudentDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    const long section = indexPath.section;
    const auto row = static_cast<size_t>(indexPath.row);
    // One cell made during set-up is returned each time, because it holds the tab view that moves
    // in and out of it.
    if (section == kSectionSegment)
        return segmentCell_;
    if (segmentView_->selectedSegmentIndex() == kSegmentNotes) {
        // A row past the end of the list gets an empty cell, so cellAt is not asked for an entry
        // that is not there.
        if (section == kSectionNotes && row < list(MVStudentPageListKind::notes)->count())
            return list(MVStudentPageListKind::notes)->cellAt(tableView, row);
        return std::make_shared<ui::TableViewCell>();
    }
    auto self = shared_from_this();
    switch (section) {
    case kSectionBadgesTitle: {
        auto cell = MVHeaderTitleWithButtonTableViewCell::cell();
        cell->titleLabel()->setText(platform::fillPlaceholders(
            localized("%@(%@)"), {localized("徽章"), std::to_string(student_->badgeCount())}));
        // The button shows only when there are more badges than the row displays, the same limit
        // that lets a tap on the title open the full page.
        cell->button()->setHidden(student_->badges.size() <= kBadgesShown);
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
        return cell;
    }
    case kSectionBadges: {
        auto cell = MVUserBadgesCell::cell();
        cell->setCellWithBadges(student_->badges, 0, std::dynamic_pointer_cast<MVUserBadgesCellDelegate>(self));
        return cell;
    }
    case kSectionBriefTitle: {
        auto cell = MVHeaderTitleTableViewCell::cell();
        cell->titleLabel()->setText(localized("个人简介"));
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
        return cell;
    }
    case kSectionBrief: {
        auto cell = MVUserBriefCell::cell();
        cell->setCellWithStudent(student_, isBriefShowAll_, std::dynamic_pointer_cast<MVUserBriefCellDelegate>(self));
        return cell;
    }
    case kSectionCoursesTitle: {
        auto cell = MVHeaderTitleWithButtonTableViewCell::cell();
        cell->titleLabel()->setText(
            platform::fillPlaceholders(localized("购买的课程(%@)"), {std::to_string(student_->courseCount)}));
        // Goes by the courses loaded, while the title above shows the total from the profile, so
        // the two can differ until the list arrives.
        cell->button()->setHidden(list(MVStudentPageListKind::courses)->count() <= kCoursesShown);
        return cell;
    }
    case kSectionCourses:
        if (row < list(MVStudentPageListKind::courses)->count())
            return list(MVStudentPageListKind::courses)->cellAt(tableView, row);
        break;
    case kSectionGroupsTitle: {
        auto cell = MVHeaderTitleTableViewCell::cell();
        cell->titleLabel()->setText(localized("创建的群"));
        cell->setBackgroundColor(MVPalette::kSectionBackground);
        cell->contentView()->setBackgroundColor(MVPalette::kSectionBackground);
        return cell;
    }
    case kSectionGroups:
        if (row < list(MVStudentPageListKind::groups)->count())
            return list(MVStudentPageListKind::groups)->cellAt(tableView, row);
        break;
    default:
        break;
    }
    // Reached for an unknown section or a row the list does not have; the table must get a cell in
    // any case.
    return std::make_shared<ui::TableViewCell>();
}

void MVStudentDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const long section = indexPath.section;
    const auto row = static_cast<size_t>(indexPath.row);
    // Handled first because the sections below it in the switch belong to the home tab only.
    if (segmentView_->selectedSegmentIndex() == kSegmentNotes) {
        auto notes = list(MVStudentPageListKind::notes);
        if (section == kSectionNotes && row < notes->count())
            pushPlaceholder("MVNoteDetailController", notes->argumentsAt(row));
        return;
    }
    switch (section) {
    case kSectionBadgesTitle:
        // Counts the badges at hand, while badgeCount() goes along as the number for the new page.
        if (student_->badges.size() > kBadgesShown) {
            push(MVOtherBadgeViewController::initWithBadges(student_->badges, student_->badgeCount()));
            logTag("点击“全部徽章”");
        }
        return;
    case kSectionBrief:
        // Only a long introduction on a page with courses can be folded. Without courses it is
        // already open in full.
        if (!MVUserBriefCell::isBriefLongWithUser(student_) || student_->courseCount <= 0)
            return;
        // Flipped before the reload, which asks again for the row's height and cell and reads the
        // flag for both.
        isBriefShowAll_ = !isBriefShowAll_;
        tableView.reloadSections({kSectionBrief}, ui::TableViewRowAnimation::Automatic);
        // Folding changes the content's height and can shift the offset, so the header and the bar
        // are worked out again without waiting for a real scroll.
        scrollViewDidScroll(tableView);
        return;
    case kSectionCoursesTitle:
        if (list(MVStudentPageListKind::courses)->count() > kCoursesShown)
            pushPlaceholder("MVStudentCourseController", {{"userId", student_->mid}, {"type", 0}});
        return;
    case kSectionCourses: {
        auto courses = list(MVStudentPageListKind::courses);
        if (row >= courses->count())
            return;
        auto arguments = courses->argumentsAt(row);
        // The type must be present, an integer and not zero. An entry with type 2 opens the
        // official page; a missing type, 0 or the string "2" opens the ordinary one. Checking the
        // kind first matters because get<int64_t> throws on a string.
        const bool official = arguments.contains("type") && arguments["type"].is_number_integer() &&
                              arguments["type"].get<int64_t>() != 0;
        // Only the ordinary course page is given the channel.
        if (!official)
            arguments["channel"] = 1;
        pushPlaceholder(official ? "MVOfficialCourseDetailController" : "MVCourseDetailController", arguments);
        return;
    }
    case kSectionGroups: {
        auto groups = list(MVStudentPageListKind::groups);
        if (row < groups->count())
            pushPlaceholder("MVChatGroupBriefController", groups->argumentsAt(row));
        return;
    }
    default:
        return;
    }
}

// Actions

bool MVStudentDetailController::avatarClicked() {
    auto album = MVScreenRegistry::makeScreen("MVOtherAlbumController", {{"user", studentArguments()}});
    // The registry's result is checked before use here; push() itself ignores a null screen.
    if (album)
        album->setHidesBottomBarWhenPushed(true);
    push(album);
    logTag("点击头像");
    return true;
}

bool MVStudentDetailController::chatButtonClicked() {
    pushPlaceholder("MVChatSingleController", {{"user", studentArguments()}});
    logTag("发消息");
    return true;
}

bool MVStudentDetailController::followingButtonClicked() {
    // Takes only the id and a title, so the list of followed teachers is loaded by that screen and
    // not from this page.
    push(std::make_shared<MVUserFavorTeackerController>(student_->mid, localized("他关注的老师")));
    return true;
}

void MVStudentDetailController::badgeClicked() {
    logTag("点击徽章");
}

bool MVStudentDetailController::briefAudioClickedAtCell(MVUserBriefCell& cell,
                                                        const std::shared_ptr<MVUserModel>& user) {
    // No extra count callback is passed: on this page a play is only reported and added on the
    // row.
    if (user)
        playOrPauseBrief(cell, *user, nullptr);
    return true;
}

void MVStudentDetailController::setAliasViewControllerSetAliasFinishedWithUser(
    MVSetAliasViewController& /*controller*/, const std::shared_ptr<MVUserModel>& user) {
    if (!user)
        return;
    // The editor is opened with student_ itself, so the name is normally there already; the copy
    // covers a user passed as another object. The header has to be redrawn either way.
    student_->alias = user->alias;
    redrawHeader();
}

void MVStudentDetailController::onMore() {
    QBActionSheetHelper::Items items;
    // One's own page offers neither a remark name nor blocking oneself.
    if (!isOwnPage()) {
        // The sheet's handlers hold the page weakly, so an open sheet does not keep it alive, and
        // a tap after it has gone does nothing.
        auto weak = weakFrom(this);
        items.push_back(QBActionSheetItem::itemNormalWithTitle(localized("设置备注"), [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // The editor works on the page's own student and reports back to the page, which it
            // holds weakly as its delegate.
            self->push(std::make_shared<MVSetAliasViewController>(
                self->student_, std::dynamic_pointer_cast<MVSetAliasViewControllerDelegate>(self->shared_from_this())));
        }));
        // The label is chosen as the sheet is built, and the handler reads the flag again on the
        // tap, so the request follows the state at that time.
        items.push_back(
            QBActionSheetItem::itemNormalWithTitle(localized(student_->isBlock ? "取消拉黑" : "拉黑"), [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->student_->isBlock)
                    self->unblock();
                else
                    self->block();
            }));
    }
    items.push_back(QBActionSheetItem::itemCancelWithTitle(localized("取消")));
    QBActionSheetHelper::actionSheetWithTitle("", items)->show();
}

void MVStudentDetailController::block() {
    // A sheet still open when another account signed in may name the new account itself.
    if (isOwnPage())
        return;
    // The callbacks keep the student, not the page: the flag is right even if the page has gone.
    auto student = student_;
    // Nothing is sent until the second button is pressed; the first button has no handler and
    // merely closes the alert.
    MVAlertViewHelper::alertViewWithTitle(
        localized("确认拉黑？"), localized("拉黑对方后，你将不再收到对方的呼叫和私信，确认拉黑？"), localized("取消"),
        localized("确认"), nullptr, [student] {
            // Asked once more, as the account can also change while the alert is open.
            if (student->mid == QBAccountService::shared()->mid())
                return;
            MVBlockRequest::blockWithUserId(
                student->mid,
                [student] {
                    QBToast::showText(localized("拉黑成功"));
                    // The flag changes only after the service has agreed. A failed request leaves
                    // it alone, so the next sheet offers blocking again.
                    student->isBlock = true;
                    MVAnalyticsHelper::teacherEvent(kStudentDetailPageTeacherEvent, "t_tag_拉黑成功");
                },
                [](const QBError& error) { QBToast::showText(failureText(error.errMessage.value_or(""))); });
        });
}

// Runs without asking for confirmation, unlike block(), but keeps the same check against one's own
// account.
void MVStudentDetailController::unblock() {
    if (isOwnPage())
        return;
    // Held by the callback in place of the page, so the flag is cleared even when the page has
    // been closed before the answer.
    auto student = student_;
    MVBlockRequest::unBlockWithUserId(
        student->mid,
        [student] {
            QBToast::showText(localized("取消拉黑成功"));
            student->isBlock = false;
            MVAnalyticsHelper::teacherEvent(kStudentDetailPageTeacherEvent, "t_tag_取消拉黑成功");
        },
        [](const QBError& error) { QBToast::showText(failureText(error.errMessage.value_or(""))); });
}
