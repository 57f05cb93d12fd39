/*
 * Runs a teacher's detail page: a stretching header over a table whose tabs show home sections,
 * courses or podcasts, with floating call and booking buttons. viewDidLoad builds the views before
 * buildModel, which fills them, requests the profile and starts the list loads. The lists come
 * from MVTeacherPageServices, are kept by kind and report to listLoaded, which redraws the table
 * and settles paging for the selected tab. Header, rows and actions read the same teacher_ object,
 * so code that changes it must also redraw the views that show the changed value.
 */
#include "PeopleUI/MVTeacherDetailController.h"

#include "People/MVBlockRequest.h"
#include "People/MVFailureText.h"
#include "People/MVUserActionRequest.h"
#include "PeopleUI/MVOtherFollowerController.h"
#include "PeopleUI/MVPeopleStyle.h"
#include "PeopleUI/MVTeacherStatusExplainView.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Badge/UIView+QBBadge.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "Resource/MVCountryInfoManager.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

#include <any>

namespace {

using platform::localized;

// Files each tag under the one teacher-page event, so callers give only the tag.
void logTag(const std::string& tag) {
    MVAnalyticsHelper::studentEvent(kTeacherDetailPageEvent, tag);
}

// Reads an integer that the sender may have stored in one of several types. A missing key, or a
// value of another type such as a string, gives no value rather than a zero.
std::optional<int64_t> detailIntegerValue(const platform::UserInfo& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end())
        return std::nullopt;
    // The pointer form of any_cast returns null on a type mismatch instead of throwing, which lets
    // the types be tried in turn. It matches the exact stored type and converts nothing, so an int
    // must be asked for as an int.
    if (auto v = std::any_cast<int64_t>(&it->second))
        return *v;
    if (auto v = std::any_cast<int>(&it->second))
        return *v;
    // Where int64_t is long, long long is a separate type to any_cast even at the same size, so it
    // needs its own try.
    if (auto v = std::any_cast<long long>(&it->second))
        return static_cast<int64_t>(*v);
    return std::nullopt;
}

bool isNonEmptyText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

// Leaves teacher_ null. buildModel derives it from user_ at the end of viewDidLoad, so code that
// can run earlier must check teacher_ first.
MVTeacherDetailController::MVTeacherDetailController(std::shared_ptr<MVUserModel> user) : user_(std::move(user)) {}

// Here user_ stays null and buildModel keeps the given teacher, so changes made on this page reach
// everyone who shares that object.
MVTeacherDetailController::MVTeacherDetailController(std::shared_ptr<MVTeacherModel> teacher)
    : teacher_(std::move(teacher)) {}

MVTeacherDetailController::~MVTeacherDetailController() = default;

// Returns a reference to the stored pointer, or to a static null one when the kind is not there
// yet, so the reference is valid in both cases. Callers that use the result without a null check
// rely on buildModel having filled lists_.
const std::shared_ptr<MVTeacherPageList>& MVTeacherDetailController::list(MVTeacherPageListKind kind) const {
    static const std::shared_ptr<MVTeacherPageList> none;
    auto it = lists_.find(kind);
    return it == lists_.end() ? none : it->second;
}

// Set-up

void MVTeacherDetailController::viewDidLoad() {
    MVPersonDetailController::viewDidLoad();
    // The notification centre holds these callbacks, so they capture the page weakly. A strong
    // capture would let the registrations keep the page alive.
    auto weak = weakFrom(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(kMVCallManagerCallStatusChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->callStatusChanged();
        }));
    observers_.push_back(center.addObserver(kGlobalNotificationEvaluateSuccess, nullptr,
                                            [weak](const platform::Notification& notification) {
                                                if (auto self = weak.lock())
                                                    self->evaluateSuccess(notification);
                                            }));
    observers_.push_back(center.addObserver(kTeacherFollowedChangedNotification, nullptr,
                                            [weak](const platform::Notification& notification) {
                                                if (auto self = weak.lock())
                                                    self->teacherInfoChanged(notification);
                                            }));
    // The order matters. configView creates the tabs, title view and buttons, configTableView
    // hides or shows those buttons and creates the header, and buildModel fills the header and
    // title from the model.
    configView();
    configTableView();
    buildModel();
}

void MVTeacherDetailController::configView() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The order of the titles must match kSegmentHome, kSegmentCourses and kSegmentPodcasts,
    // because the table methods compare the selected index with those constants.
    makeSegments({localized("主页"), localized("课程"), localized("播客")});

    // Title view: the signed-teacher flag before the name and country.
    navTitleView_ = ui::View::create<ui::View>(ui::Rect{0, 0, 220, 44});
    signedFlagImageView_ = ui::View::create<ui::ImageView>(ui::Rect{0, 12, 20, 20});
    signedFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_teacher_signed"));
    // Starts 4 to the right of the 20-wide flag and fills the rest of the 220-wide title view. It
    // keeps this place when the flag is hidden.
    navTitleLabel_ = ui::View::create<ui::Label>(ui::Rect{24, 0, 196, 44});
    navTitleLabel_->setFont(ui::Font::boldSystemFontOfSize(MVViewController::kTitleFontSize));
    navTitleLabel_->setTextColor(ui::Color::whiteColor());
    navTitleView_->addSubview(signedFlagImageView_);
    navTitleView_->addSubview(navTitleLabel_);

    // Bottom buttons: call on the left two thirds, booking on the right.
    bnCall_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnCall_->setBackgroundColor(MVPalette::kGreen);
    bnCall_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnCall_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    bnReserve_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnReserve_->setBackgroundColor(MVPeopleStyle::kReserveButton);
    bnReserve_->setTitle(localized("预约"), ui::ControlStateNormal);
    bnReserve_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnReserve_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    // The page holds the button and the button holds its action, so a strong capture of the page
    // would form a cycle and neither would be freed.
    bnCall_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto page = weak.lock())
                page->onCall();
        },
        ui::ControlEventTouchUpInside);
    bnReserve_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto page = weak.lock())
                page->onReserve();
        },
        ui::ControlEventTouchUpInside);
    view()->addSubview(bnCall_);
    view()->addSubview(bnReserve_);
}

void MVTeacherDetailController::configTableView() {
    auto table = tableView();
    view()->setBackgroundColor(ui::Color::whiteColor());
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setFrame(view()->bounds());
    // The two buttons are shown or hidden together, and layoutFloatingViews relies on that by
    // testing only bnCall_.
    const bool showButtons = MVAppConfigManager::isGeneralStudentApp();
    bnCall_->setHidden(!showButtons);
    bnReserve_->setHidden(!showButtons);
    ui::EdgeInsets inset{0, 0, 0, 0};
    ui::EdgeInsets indicator{0, 0, 0, 0};
    if (showButtons) {
        // The round button rises by half its height above the call bar, so the last row must be
        // able to scroll clear of the bar and that half, with the 15 adding some room. If the
        // heights were 50 and 65, the inset would be 50 + 80 / 2 = 90.
        inset.bottom = kCallButtonHeight + (kReserveButtonHeight + 15) / 2;
        // The indicator ends at the bar and may run beside the round button, which stands 10 in
        // from the right edge.
        indicator.bottom = kCallButtonHeight;
    }
    table->setContentInset(inset);
    table->setScrollIndicatorInsets(indicator);
    userDetailView_ = MVTeacherDetailView::detailView();
    userDetailView_->setFrame({0, 0, ui::Screen::main().bounds().size.width, MVTeacherDetailView::viewHeight()});
    UITableViewStretchHeaderView::setStretchHeaderView(*table, userDetailView_,
                                                       UITableViewStretchHeaderView::kTypeStretch);
    // On a page made from a plain user teacher_ is still null here, so this call does nothing and
    // the title comes with a later one, such as that in reloadAfterProfile.
    setButtonTitle();
}

void MVTeacherDetailController::layoutFloatingViews() {
    const auto bounds = view()->bounds();
    // The button is null until configView has run, so a layout pass before that is harmless.
    if (bnCall_ && !bnCall_->isHidden()) {
        // Leaves a gap of 5 between the two buttons. If the page were 375 wide and the round
        // button 65, the bar would cover 0 to 295 and the round button 300 to 365.
        const double callWidth = bounds.size.width - kReserveButtonHeight - 15;
        bnCall_->setFrame({0, bounds.size.height - kCallButtonHeight, callWidth, kCallButtonHeight});
        // The vertical position puts the centre of the button on the top edge of the call bar.
        // configTableView's bottom inset counts on this overlap, so change the two together.
        bnReserve_->setFrame({bounds.size.width - kReserveButtonHeight - 10,
                              bounds.size.height - kCallButtonHeight - kReserveButtonHeight / 2, kReserveButtonHeight,
                              kReserveButtonHeight});
        // Half the side as corner radius turns the square button into a circle.
        bnReserve_->layer().setCornerRadius(kReserveButtonHeight / 2);
        // Done on each layout, so that views added to the page later do not cover the buttons.
        view()->bringSubviewToFront(bnCall_);
        view()->bringSubviewToFront(bnReserve_);
    }
}

void MVTeacherDetailController::buildModel() {
    // A page opened with a user gets a teacher built from it, and from here on the page works with
    // teacher_ alone.
    if (!teacher_)
        teacher_ = MVTeacherModel::userWithuser<MVTeacherModel>(user_);
    userDetailView_->setViewWithDelegate(std::dynamic_pointer_cast<MVTeacherDetailViewDelegate>(shared_from_this()),
                                         teacher_);
    isLabelShowAll_ = false;
    isBriefShowAll_ = false;
    setEnableLoadMore(true);
    // Remembers the promotional text and takes it out of the model, so that after the request the
    // model holds only what the profile itself brought. profileLoaded then compares the two.
    colorBarText_ = teacher_->colorBarText;
    teacher_->colorBarText.reset();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(navTitleView_);
    setNavigationTitleView();
    // Set before the request, since both of its callbacks end the loading state. While it lasts,
    // hasBrief keeps the brief rows out of the table.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);

    auto weak = weakFrom(this);
    // A failed request only removes the loading hint. The page then goes on with the data it was
    // opened with.
    teacher_->getProfileSuccess(platform::weakCall(weak, &MVTeacherDetailController::profileLoaded),
                                [weak](const QBError&) {
                                    if (auto self = weak.lock())
                                        UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
                                });

    // All six lists are stored before the first load starts, because a finished load redraws the
    // table and the table methods read the lists without null checks.
    auto& services = MVTeacherPageServices::shared();
    for (auto kind :
         {MVTeacherPageListKind::lives, MVTeacherPageListKind::courses, MVTeacherPageListKind::ratingsPreview,
          MVTeacherPageListKind::allRatings, MVTeacherPageListKind::groups, MVTeacherPageListKind::podcasts})
        lists_[kind] = services.makeList(kind, teacher_->mid);
    // The page hears the results of every list but the lives (whose first load only reloads) and all ratings
    // (which the ratings screen loads).
    loadList(list(MVTeacherPageListKind::ratingsPreview), true, true);
    loadList(list(MVTeacherPageListKind::groups), true, true);
    loadList(list(MVTeacherPageListKind::podcasts), true, true);
    loadList(list(MVTeacherPageListKind::lives), true, false);
    loadList(list(MVTeacherPageListKind::courses), true, true);
}

// The joined flag decides how much the page reacts to the result. Any success redraws the table,
// but only a joined load updates the footer and the load-more state or shows a failure message.
void MVTeacherDetailController::loadList(const std::shared_ptr<MVTeacherPageList>& pageList, bool firstPage,
                                         bool joined) {
    if (!pageList)
        return;
    // The list may hold this callback while it loads, so a strong capture of the list could make
    // it own itself. If the page or the list is gone by the time the result arrives, the result is
    // dropped.
    std::weak_ptr<MVTeacherPageList> weakList = pageList;
    pageList->load(firstPage, [weak = weakFrom(this), weakList, joined](bool succeeded, const std::string& message) {
        auto self = weak.lock();
        auto loaded = weakList.lock();
        if (self && loaded)
            self->listLoaded(loaded, succeeded, message, joined);
    });
}

void MVTeacherDetailController::listLoaded(const std::shared_ptr<MVTeacherPageList>& pageList, bool succeeded,
                                           const std::string& message, bool joined) {
    if (succeeded) {
        // Lists are told apart by pointer, so the service must give a separate object for each
        // kind.
        if (pageList == list(MVTeacherPageListKind::lives))
            liveTableViewCell_.reset(); // rebuilt over the new lives
        tableView()->reloadData();
        // Only the selected tab's list may end the load-more state. Podcasts that arrive while the
        // courses are shown redraw the table but leave the courses' paging alone.
        if (joined && pageList == currentSegmentList()) {
            reloadTableFooterView();
            loadMoreEndWithHasMore(pageList->hasMore());
        }
        return;
    }
    // An unjoined load, such as the lives, fails silently, and its section keeps what it had.
    if (!joined)
        return;
    // The load-more state must end on failure too, or it would go on waiting. hasMore is the
    // list's own answer, so the user can try again if the list still reports more.
    if (pageList == currentSegmentList())
        loadMoreEndWithHasMore(pageList->hasMore());
    QBToast::showText(failureText(message));
}

void MVTeacherDetailController::profileLoaded() {
    // Tells other screens the fresh status, so that they can show the same one as this page.
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(teacher_->mid, teacher_->status);
    setNavigationTitleView();
    // The promotional text stays only when the profile repeats it exactly.
    if (!(isNonEmptyText(colorBarText_) && colorBarText_ == teacher_->colorBarText)) {
        // Clearing the model's text too makes callButtonTitle fall back to the price. A text that
        // only the profile brings is dropped as well, since there is no remembered one to match
        // it.
        colorBarText_.reset();
        teacher_->colorBarText.reset();
    }
    // Must come before the table is redrawn. hasBrief answers false until the hint type is
    // QBHintTypeNone, so in the other order the brief section would stay empty until some later
    // reload.
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    reloadAfterProfile();
    // The alert only informs. The page stays usable, while booking and sharing check verifyStatus
    // for themselves.
    if (teacher_->verifyStatus != 0)
        MVAlertViewHelper::alertViewWithHint(localized("该老师没有审核通过！"));
}

// Redraws the header, the rows and the call button together, since each shows values from the
// profile. The first load, the end of a call and a new rating all finish here.
void MVTeacherDetailController::reloadAfterProfile() {
    userDetailView_->setViewWithDelegate(std::dynamic_pointer_cast<MVTeacherDetailViewDelegate>(shared_from_this()),
                                         teacher_);
    tableView()->reloadData();
    setButtonTitle();
}

// Appearance

void MVTeacherDetailController::viewDidAppear(bool animated) {
    MVPersonDetailController::viewDidAppear(animated);
    logTag("s_tag_页面进入");
    auto config = MVAppConfigManager::sharedManager();
    // The count grows only after the pop-up is found to have a superview. Otherwise it stays as it
    // was and the next appearance tries again. A count raised from 0 to 1 makes later appearances
    // skip this.
    if (config->showTeacherStatusExplainViewCount() <= 0) {
        // The once-per-installation count is used up only by a pop-up that is really on a window.
        auto explain = QBPopView::create<MVTeacherStatusExplainView>(teacher_->avatarThumbUrl, teacher_->status);
        if (!explain->superView())
            return;
        config->setShowTeacherStatusExplainViewCount(config->showTeacherStatusExplainViewCount() + 1);
        explain->show();
    }
}

ui::Color MVTeacherDetailController::hintViewBackgroundColorWith(int64_t /*hintType*/) {
    return ui::Color::clearColor();
}

// An empty clear view as the loading view leaves the header and the rows already drawn visible
// while the profile loads.
std::shared_ptr<ui::View> MVTeacherDetailController::createLoadingView() {
    auto view = ui::View::create<ui::View>();
    view->setBackgroundColor(ui::Color::clearColor());
    return view;
}

// Navigation bar

double MVTeacherDetailController::headerHeight() const {
    return MVTeacherDetailView::viewHeight();
}

// The cast accepts subclasses too, and gives false for null.
bool MVTeacherDetailController::isPageOfThisKind(const std::shared_ptr<ui::ViewController>& screen) const {
    return std::dynamic_pointer_cast<MVTeacherDetailController>(screen) != nullptr;
}

// The title is the page's own label, so a colour set on the bar alone would not reach it. The
// check covers calls made before configView.
void MVTeacherDetailController::setBarTitleColor(ui::NavigationBar& /*bar*/, const ui::Color& color) {
    if (navTitleLabel_)
        navTitleLabel_->setTextColor(color);
}

void MVTeacherDetailController::setNavigationTitleView() {
    if (!navTitleLabel_ || !teacher_)
        return;
    // Only signed type 1 shows the flag.
    signedFlagImageView_->setHidden(teacher_->signedType() != 1);
    std::string countryName;
    // A teacher without a country is looked up under an empty text, and if nothing is found the
    // title is the nickname alone. A nickname "Li" with the country name "Japan" gives "Li ·
    // Japan".
    if (auto country = MVCountryInfoManager::sharedManager()->countryInfoWithDomain(teacher_->country.value_or("")))
        countryName = MVAppConfigManager::isChineseLanguage() ? country->nameCN : country->nameEN;
    const std::string nickname = teacher_->nickname();
    navTitleLabel_->setText(countryName.empty() ? nickname : nickname + " · " + countryName);
}

// The checks run in order of precedence: the call state, then the promotional text, then the
// price. With status 0, no promotional text, price type 3 and a price text of "2", the
// untranslated title is "专属价(￥2/分钟)". Price types other than 2 and 3 get the plain call title.
std::string MVTeacherDetailController::callButtonTitle(int callStatus, const MVTeacherModel& teacher) {
    if (callStatus == 1)
        return localized("正在呼叫中...");
    // Status 1 was handled above, so any other status but 0 is shown as a call in progress.
    if (callStatus != 0)
        return localized("正在语音通话...");
    // The promotional text takes the place of the price, so a first-call or exclusive price is not
    // shown beside it.
    if (isNonEmptyText(teacher.colorBarText))
        return platform::fillPlaceholders(localized("呼叫(%@)"), {*teacher.colorBarText});
    const std::string price = MVUtils::priceStringWithPrice(teacher.dealPrice);
    if (teacher.priceType == 2)
        return platform::fillPlaceholders(localized("首次呼叫(￥%@/分钟)"), {price});
    if (teacher.priceType == 3)
        return platform::fillPlaceholders(localized("专属价(￥%@/分钟)"), {price});
    return platform::fillPlaceholders(localized("呼叫(￥%@/分钟)"), {price});
}

// Reads the call status afresh each time, so callers need only call this after a change. It does
// nothing until both the button and the teacher exist.
void MVTeacherDetailController::setButtonTitle() {
    if (bnCall_ && teacher_)
        bnCall_->setTitle(callButtonTitle(MVTeacherPageServices::shared().currentCallStatus(), *teacher_),
                          ui::ControlStateNormal);
}

// Notifications

void MVTeacherDetailController::callStatusChanged() {
    // While a call is being set up or is running only the button changes. The profile is fetched
    // again when the status returns to 0.
    if (MVTeacherPageServices::shared().currentCallStatus() != 0) {
        setButtonTitle();
        return;
    }
    // A call just ended: the button stops saying so at once, whether or not the profile reloads. The reloaded
    // profile brings the teacher's real status (it is not forced to available, which would show a teacher who
    // went offline as free).
    setButtonTitle();
    auto weak = weakFrom(this);
    // A failure needs no handler here, because the title has already been put right above.
    teacher_->getProfileSuccess(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->reloadAfterProfile();
            MVTeacherModel::postTeacherStatusChangedNotificationWithMid(self->teacher_->mid, self->teacher_->status);
        },
        nullptr);
}

void MVTeacherDetailController::evaluateSuccess(const platform::Notification& notification) {
    // A notification without a readable mid counts as 0 and so does not match a teacher with a
    // real id. Ratings of other teachers are ignored in the same way.
    if (detailIntegerValue(notification.userInfo, "mid").value_or(0) != teacher_->mid)
        return;
    auto weak = weakFrom(this);
    teacher_->getProfileSuccess(platform::weakCall(weak, &MVTeacherDetailController::reloadAfterProfile), nullptr);
    // The new rating can change both the profile's figures and the preview rows, so the preview is
    // loaded again from its first page beside the profile.
    loadList(list(MVTeacherPageListKind::ratingsPreview), true, true);
}

// There is no check of the id here. The model receives the notification and decides, and the
// header is redrawn in either case.
void MVTeacherDetailController::teacherInfoChanged(const platform::Notification& notification) {
    teacher_->updateTeacherIfNeeded(notification);
    userDetailView_->setViewWithDelegate(std::dynamic_pointer_cast<MVTeacherDetailViewDelegate>(shared_from_this()),
                                         teacher_);
}

// Tabs and paging

std::shared_ptr<MVTeacherPageList> MVTeacherDetailController::currentSegmentList() const {
    // A page without its tab view yet is treated as showing the home tab.
    switch (segmentView_ ? segmentView_->selectedSegmentIndex() : kSegmentHome) {
    case kSegmentHome:
        // On the home tab the groups are the list that pages as the user scrolls. The ratings
        // there are a short preview with their own row for showing all.
        return list(MVTeacherPageListKind::groups);
    case kSegmentCourses:
        return list(MVTeacherPageListKind::courses);
    case kSegmentPodcasts:
        return list(MVTeacherPageListKind::podcasts);
    default:
        return nullptr;
    }
}

bool MVTeacherDetailController::hasMoreContentInCurrentSegment() const {
    auto current = currentSegmentList();
    return current && current->hasMore();
}

void MVTeacherDetailController::segmentViewClickedAtIndex(MVSegmentView& /*segmentView*/, unsigned long index) {
    if (index == kSegmentPodcasts)
        logTag("s_tag_点击播客tab");
    // A tap on any of the tabs clears the new-course flag, not just one on the course tab. This
    // has to happen before the table is redrawn below, since the tab row reads the flag to show or
    // hide its dot.
    auto& services = MVTeacherPageServices::shared();
    if (services.isCourseTabNew() && services.setCourseTabNew)
        services.setCourseTabNew(false);
    reloadTableFooterView();
    tableView()->reloadData();
    // Each tab pages its own list, so the load-more state left by the previous tab must be
    // replaced.
    setHasMore(hasMoreContentInCurrentSegment());
}

void MVTeacherDetailController::loadMore() {
    // Joined, so that listLoaded ends the load-more state on success and on failure. A null list
    // makes loadList return at once.
    loadList(currentSegmentList(), false, true);
}

void MVTeacherDetailController::reloadTableFooterView() {
    const auto index = segmentView_->selectedSegmentIndex();
    std::string text;
    // Only the podcast and course tabs have a text for an empty list. The home tab leaves its text
    // empty and gets no footer.
    if (index == kSegmentPodcasts && list(MVTeacherPageListKind::podcasts)->count() == 0)
        text = localized("老师还没有播客，提醒TA发一个呗~");
    else if (index == kSegmentCourses && list(MVTeacherPageListKind::courses)->count() == 0)
        text = localized("老师还没有课程，提醒TA发一个呗~");
    if (text.empty()) {
        // Removes a footer left from an empty tab or from before the items arrived.
        tableView()->setTableFooterView(nullptr);
        return;
    }
    // The text fills the space under the tab row.
    auto table = tableView();
    // The row's position is read next, so pending layout must be done first or the height could be
    // based on an old position.
    tableView()->layoutIfNeeded();
    const auto tabsRect = table->rectForRowAtIndexPath({kSectionTabs, 0});
    // Takes what remains of the table's height below the tab row. With a table 600 high, a tab row
    // starting at 250 and a row height of 40, the footer would be 310 high. The limit of 0 covers
    // a tab row that starts too low to leave room.
    const double height = std::max(0.0, table->bounds().size.height - tabsRect.origin.y - kSegmentHeight);
    table->setTableFooterView(MVUtilsScreen::tableFooterViewWithString(text, height));
}

// Table

bool MVTeacherDetailController::hasBrief() const {
    // A written or a recorded introduction is enough. While the loading hint is up the answer is
    // false, so the title row and the brief row appear together after the request ends.
    return UIViewControllerLoad::hintType(*this) == QBHintTypeNone &&
           (isNonEmptyText(teacher_->sign) || isNonEmptyText(teacher_->audioBriefUrl));
}

long MVTeacherDetailController::numberOfSectionsInTableView(ui::TableView& /*tableView*/) {
    // The course and podcast tabs have just the tab row's section and the items section.
    return segmentView_ && segmentView_->selectedSegmentIndex() == kSegmentHome ? kHomeSections : 2;
}

long MVTeacherDetailController::numberOfRowsInSection(ui::TableView& /*tableView*/, long section) {
    // The table may ask before buildModel has run. Zero rows here also keep the code below from
    // reading lists that do not exist yet.
    if (!teacher_)
        return 0;
    if (section == kSectionTabs)
        return 1;
    const auto index = segmentView_->selectedSegmentIndex();
    if (index == kSegmentCourses)
        return section == kSectionItems ? static_cast<long>(list(MVTeacherPageListKind::courses)->count()) : 0;
    if (index == kSegmentPodcasts)
        return section == kSectionItems ? static_cast<long>(list(MVTeacherPageListKind::podcasts)->count()) : 0;
    // The home sections exist even when they are empty and then report 0 rows, so the section
    // constants stay valid whatever the teacher has. A title and its content share one condition
    // and so come and go together.
    const bool hasLabels = !teacher_->labels.empty();
    const bool hasLives = list(MVTeacherPageListKind::lives)->count() > 0;
    const auto ratings = list(MVTeacherPageListKind::ratingsPreview);
    switch (section) {
    case kSectionLabelsTitle:
    case kSectionLabels:
        return hasLabels ? 1 : 0;
    case kSectionBriefTitle:
    case kSectionBrief:
        return hasBrief() ? 1 : 0;
    // The lives take a single row however many there are. Height and cell are asked of the list
    // for row 0 only.
    case kSectionLivesTitle:
    case kSectionLivesTopSpacer:
    case kSectionLives:
    case kSectionLivesBottomSpacer:
        return hasLives ? 1 : 0;
    case kSectionRatingsHeader:
        return ratings->count() > 0 ? 1 : 0;
    case kSectionRatings:
        // The preview shows at most three ratings: a list of 5 gives 3 rows, a list of 2 gives 2.
        return static_cast<long>(std::min<size_t>(ratings->count(), 3));
    case kSectionRatingsFooter:
        // Depends on whether the list reports more, not on how many ratings are loaded.
        return ratings->hasMore() ? 1 : 0;
    case kSectionGroupsTitle:
        return list(MVTeacherPageListKind::groups)->count() > 0 ? 1 : 0;
    case kSectionGroups:
        return static_cast<long>(list(MVTeacherPageListKind::groups)->count());
    default:
        return 0;
    }
}

// Must follow the same choice of tab and section as numberOfRowsInSection and
// cellForRowAtIndexPath. A section added to one of them needs a case in the others.
std::optional<double> MVTeacherDetailController::heightForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                         ui::IndexPath indexPath) {
    const long section = indexPath.section;
    const auto row = static_cast<size_t>(indexPath.row);
    if (section == kSectionTabs)
        return kSegmentHeight;
    const auto index = segmentView_->selectedSegmentIndex();
    if (index == kSegmentCourses)
        return section == kSectionItems ? list(MVTeacherPageListKind::courses)->heightAt(row) : 0;
    if (index == kSegmentPodcasts)
        return section == kSectionItems ? list(MVTeacherPageListKind::podcasts)->heightAt(row) : 0;
    switch (section) {
    case kSectionLabelsTitle:
    case kSectionBriefTitle:
        return MVHeaderTitleTableViewCell::classCellHeight();
    case kSectionLabels:
        // The height and the cell are given the same labels and the same flag. If they differed,
        // the labels would be cut off or leave a gap.
        return MVTeacherLabelsCell::cellHeightWithLabels(teacher_->labels, isLabelShowAll_);
    case kSectionBrief:
        return MVUserBriefCell::cellHeightWithUser(teacher_, isBriefShowAll_);
    case kSectionLivesTitle:
        return MVHeaderTitleWithButtonTableViewCell::classCellHeight();
    case kSectionLivesTopSpacer:
    case kSectionLivesBottomSpacer:
        return kSpacerHeight;
    case kSectionLives:
        return list(MVTeacherPageListKind::lives)->heightAt(0);
    case kSectionRatingsHeader:
        return list(MVTeacherPageListKind::ratingsPreview)->summaryHeight();
    case kSectionRatings:
        return list(MVTeacherPageListKind::ratingsPreview)->heightAt(row);
    case kSectionRatingsFooter:
        return list(MVTeacherPageListKind::ratingsPreview)->showAllHeight();
    case kSectionGroupsTitle:
        return MVHeaderTitleTableViewCell::classCellHeight();
    case kSectionGroups:
        return list(MVTeacherPageListKind::groups)->heightAt(row);
    default:
        return 0;
    }
}

// Makes the plain white heading shared by the labels, brief and groups sections, with its top and
// bottom separators hidden so that it joins the content below.
std::shared_ptr<MVTableViewCell> MVTeacherDetailController::titleCell(const std::string& title) const {
    auto cell = MVHeaderTitleTableViewCell::cell();
    cell->titleLabel()->setText(title);
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
    cell->setSeparatorTopHidden(true);
    cell->setSeparatorBottomHidden(true);
    return cell;
}

std::shared_ptr<ui::TableViewCell> MVTeacherDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    const long section = indexPath.section;
    const auto row = static_cast<size_t>(indexPath.row);
    if (section == kSectionTabs) {
        // The course tab's dot follows the flag each time the row is shown.
        auto courseButton = segmentView_->buttonAtIndex(kSegmentCourses);
        // The tab row's cell is the same object each time, so a dot from an earlier pass stays
        // until it is hidden. Both branches must therefore act.
        if (MVTeacherPageServices::shared().isCourseTabNew()) {
            UIViewQBBadge::qb_addBadgeDot(*courseButton->titleLabel());
            UIViewQBBadge::qb_showBadgeAnimated(*courseButton->titleLabel(), false);
        } else {
            UIViewQBBadge::qb_hideBadgeAnimated(*courseButton->titleLabel(), false);
        }
        // The page's own cell is returned instead of a new one, since it carries the tab view and
        // with it the selected tab.
        return segmentCell_;
    }
    const auto index = segmentView_->selectedSegmentIndex();
    if (index == kSegmentCourses && section == kSectionItems)
        return list(MVTeacherPageListKind::courses)->cellAt(tableView, row);
    if (index == kSegmentPodcasts && section == kSectionItems)
        return list(MVTeacherPageListKind::podcasts)->cellAt(tableView, row);
    // A blank cell answers a section the course and podcast tabs do not fill.
    if (index != kSegmentHome)
        return std::make_shared<ui::TableViewCell>();
    auto self = shared_from_this();
    switch (section) {
    case kSectionLabelsTitle:
        return titleCell(localized("标签"));
    case kSectionLabels: {
        auto cell = MVTeacherLabelsCell::cell();
        cell->setCellWithLabels(teacher_->labels, std::dynamic_pointer_cast<MVTeacherLabelsCellDelegate>(self),
                                isLabelShowAll_);
        return cell;
    }
    case kSectionBriefTitle:
        return titleCell(localized("个人简介"));
    case kSectionBrief: {
        auto cell = MVUserBriefCell::cell();
        cell->setCellWithTeacher(teacher_, isBriefShowAll_, std::dynamic_pointer_cast<MVUserBriefCellDelegate>(self));
        return cell;
    }
    case kSectionLivesTitle: {
        auto cell = MVHeaderTitleWithButtonTableViewCell::cell();
        // The number in the title is the teacher's total from the model, which can be larger than
        // the number of lives loaded.
        cell->titleLabel()->setText(localized("直播") + "(" + std::to_string(teacher_->liveNum) + ")");
        // The button shows from three lives on, the same limit that didSelectRowAtIndexPath uses
        // for a tap on this row.
        cell->button()->setHidden(list(MVTeacherPageListKind::lives)->count() < 3);
        return cell;
    }
    case kSectionLivesTopSpacer:
    case kSectionLivesBottomSpacer: {
        auto cell = MVHeaderTableViewCell::cell();
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
        return cell;
    }
    case kSectionLives:
        // Built once and reused while the lives stay the same.
        if (!liveTableViewCell_)
            liveTableViewCell_ = list(MVTeacherPageListKind::lives)->cellAt(tableView, 0);
        return liveTableViewCell_;
    case kSectionRatingsHeader:
        return list(MVTeacherPageListKind::ratingsPreview)->summaryCell(*teacher_);
    case kSectionRatings:
        return list(MVTeacherPageListKind::ratingsPreview)->cellAt(tableView, row);
    case kSectionRatingsFooter:
        // The cell keeps the action, so the action holds the page weakly.
        return list(MVTeacherPageListKind::ratingsPreview)
            ->showAllCell(*teacher_, platform::weakCall(weakFrom(this), &MVTeacherDetailController::onRateDetail));
    case kSectionGroupsTitle:
        return titleCell(localized("创建的群"));
    case kSectionGroups:
        return list(MVTeacherPageListKind::groups)->cellAt(tableView, row);
    default:
        return std::make_shared<ui::TableViewCell>();
    }
}

void MVTeacherDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const long section = indexPath.section;
    const auto row = static_cast<size_t>(indexPath.row);
    const auto index = segmentView_->selectedSegmentIndex();
    if (index == kSegmentCourses && section == kSectionItems) {
        auto courses = list(MVTeacherPageListKind::courses);
        // The list can change between drawing the row and the tap, so the index is checked again
        // before use.
        if (row >= courses->count())
            return;
        auto arguments = courses->argumentsAt(row);
        // The same channel value that onMoreCourse passes as courseChannel.
        arguments["channel"] = 11;
        // Official courses open with this teacher chosen.
        const bool official = arguments.contains("type") && arguments["type"].is_number_integer() &&
                              arguments["type"].get<int64_t>() != 0;
        // A missing type, a type that is not an integer and a type of 0 all count as an ordinary
        // course. With a type of 2, for example, the official screen opens and gets the teacher's
        // id as well.
        if (official)
            arguments["selectedTeacherId"] = teacher_->mid;
        pushPlaceholder(official ? "MVOfficialCourseDetailController" : "MVCourseDetailController", arguments);
        logTag("s_tag_点击微课");
        return;
    }
    if (index == kSegmentPodcasts && section == kSectionItems) {
        auto podcasts = list(MVTeacherPageListKind::podcasts);
        if (row >= podcasts->count())
            return;
        pushPlaceholder("MVPodcastDetailController", podcasts->argumentsAt(row));
        logTag("s_tag_点击播客列表");
        return;
    }
    if (index != kSegmentHome)
        return;
    switch (section) {
    case kSectionBrief:
        // A brief that is not long has nothing to unfold, so the tap does nothing.
        if (!MVUserBriefCell::isBriefLongWithUser(teacher_))
            return;
        isBriefShowAll_ = !isBriefShowAll_;
        // The height and the cell both read the flag just changed, so this one section is enough
        // to redraw.
        tableView.reloadSections({kSectionBrief}, ui::TableViewRowAnimation::Automatic);
        // The reload can change the content's height without the user scrolling, so the scroll
        // handler is run by hand.
        scrollViewDidScroll(tableView);
        if (isBriefShowAll_)
            logTag("s_tag_点击展开");
        return;
    case kSectionLivesTitle:
        if (list(MVTeacherPageListKind::lives)->count() > 2)
            onMoreLive();
        return;
    case kSectionLives:
        logTag("s_tag_点击直播");
        return;
    case kSectionRatingsHeader:
        // With three ratings or fewer the preview already has room for them all, so the full
        // screen opens from four on.
        if (teacher_->evaluateCount > 3)
            onRateDetail();
        return;
    case kSectionGroups: {
        auto groups = list(MVTeacherPageListKind::groups);
        if (row >= groups->count())
            return;
        pushPlaceholder("MVChatGroupBriefController", groups->argumentsAt(row));
        logTag("s_tag_点击群组");
        return;
    }
    default:
        return;
    }
}

// Actions

void MVTeacherDetailController::onCall() {
    logTag("s_tag_点击开始通话");
    auto& services = MVTeacherPageServices::shared();
    // During a call the button leads back to the call's page instead of starting a second one. If
    // no such page is installed, the tap does nothing.
    if (services.currentCallStatus() != 0) {
        if (services.showCallPage)
            services.showCallPage();
        return;
    }
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // Asks the service first whether the user should be warned before this call. The call starts
    // at once unless the answer's "ok" is true, in which case the user has to confirm.
    MVHttpRequest::postWithSuffix(
        "ugc/curriculum/haveunfinish", {{"teacher", teacher_->mid}},
        [weak](const nlohmann::json& data, const std::optional<std::string>&) {
            // The hub lies on the window, not on this page, so it must be hidden even if the page
            // is already gone.
            QBHub::hideHud();
            auto self = weak.lock();
            if (!self)
                return;
            // The types are checked before reading, because get would throw on a value of the
            // wrong type. A missing or odd "ok" counts as false, and the call goes ahead.
            const bool unfinished =
                data.is_object() && data.contains("ok") && data["ok"].is_boolean() && data["ok"].get<bool>();
            if (!unfinished) {
                self->startCall();
                return;
            }
            logTag("s_tag_呼叫提醒Alert弹出");
            std::string tip;
            // Without a readable tip the alert still appears, with its title and an empty message.
            if (data.contains("tip") && data["tip"].is_string())
                tip = data["tip"].get<std::string>();
            // Cancelling needs no action. The confirm action checks the page once more, since the
            // page may go while the alert is open.
            MVAlertViewHelper::alertViewWithTitle(localized("呼叫提醒"), tip, localized("取消"), localized("继续呼叫"),
                                                  nullptr, [weak] {
                                                      if (auto page = weak.lock()) {
                                                          page->startCall();
                                                          logTag("s_tag_点击Alert张中\"继续呼叫\"");
                                                      }
                                                  });
        },
        MVRequestWithHud::failure(nullptr, failureText));
}

void MVTeacherDetailController::startCall() {
    auto& services = MVTeacherPageServices::shared();
    auto weak = weakFrom(this);
    // Runs when the call service reports back. An available teacher, status 1, becomes 2 whatever
    // was reported, and any other teacher takes the reported status: 1 with a report of 3 gives 2,
    // while 0 with a report of 3 gives 3.
    auto finish = [weak](int status) {
        auto self = weak.lock();
        if (!self)
            return;
        // The call now occupies an available teacher.
        self->teacher_->status = self->teacher_->status == 1 ? 2 : status;
        // The header, button and rows are redrawn before the notification, so this page already
        // shows the new status when other screens hear of it.
        self->userDetailView_->setViewWithDelegate(
            std::dynamic_pointer_cast<MVTeacherDetailViewDelegate>(self->shared_from_this()), self->teacher_);
        self->setButtonTitle();
        self->tableView()->reloadData();
        MVTeacherModel::postTeacherStatusChangedNotificationWithMid(self->teacher_->mid, self->teacher_->status);
    };
    // Without an installed call service the page pushes the call screen by name, with the
    // teacher's id and price. finish is not used then, so the status here does not change on this
    // path.
    if (services.startCall)
        services.startCall(teacher_, teacher_->dealPrice, finish);
    else
        pushPlaceholder("MVCallController", {{"teacherId", teacher_->mid}, {"dealPrice", teacher_->dealPrice}});
    if (isNonEmptyText(teacher_->colorBarText))
        logTag("s_tag_呼叫“免费10分钟老师”");
}

void MVTeacherDetailController::onReserve() {
    // A nonzero verifyStatus stops the booking unless isTeatTeacherWithId accepts the teacher's
    // id.
    if (teacher_->verifyStatus != 0 && !MVAppConfigManager::isTeatTeacherWithId(teacher_->mid)) {
        QBToast::showText(localized("该老师没有审核通过，不能预约。"));
        return;
    }
    pushPlaceholder("MVOtherScheduleViewController", {{"user", personArguments()}});
    logTag("s_tag_点击预约（老师有空）");
}

// The sheet's entries depend on whose page it is and on the teacher's state at this moment. One's
// own page with a nonzero verifyStatus offers only the cancel entry.
void MVTeacherDetailController::onMore() {
    logTag("s_tag_点击右上角“更多”");
    auto weak = weakFrom(this);
    QBActionSheetHelper::Items items;
    // One's own page offers nothing one can only do to somebody else: a remark, notices, blocking.
    const bool own = teacher_->isMySelf();
    if (!own)
        items.push_back(QBActionSheetItem::itemNormalWithTitle(localized("设置备注"), [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // The remark comes back through setAliasViewControllerSetAliasFinishedWithUser, for
            // which the page passes itself as delegate.
            self->push(std::make_shared<MVSetAliasViewController>(
                self->teacher_, std::dynamic_pointer_cast<MVSetAliasViewControllerDelegate>(self->shared_from_this())));
        }));
    // Sharing needs a verifyStatus of 0 and, unlike the entries around it, is offered on one's own
    // page too.
    if (teacher_->verifyStatus == 0)
        items.push_back(QBActionSheetItem::itemNormalWithTitle(localized("分享"), [weak] {
            if (auto self = weak.lock()) {
                self->onShare();
                logTag("s_tag_点击分享");
            }
        }));
    if (!own) {
        // The title shows the flag as it is when the sheet opens, while toggleFavor reads it again
        // at the tap.
        items.push_back(
            QBActionSheetItem::itemNormalWithTitle(localized(teacher_->isFavor ? "取消上线通知" : "上线通知我"),
                                                   platform::weakCall(weak, &MVTeacherDetailController::toggleFavor)));
        items.push_back(
            QBActionSheetItem::itemNormalWithTitle(localized(teacher_->isBlock ? "取消拉黑" : "拉黑"),
                                                   platform::weakCall(weak, &MVTeacherDetailController::toggleBlock)));
    }
    items.push_back(QBActionSheetItem::itemCancelWithTitle(localized("取消")));
    QBActionSheetHelper::actionSheetWithTitle("", items)->show();
}

void MVTeacherDetailController::toggleFavor() {
    // The flag changes only on success; the teacher model is shared, so the callbacks keep it rather than the
    // page.
    auto teacher = teacher_;
    // A sheet still open when another account signed in may name the new account itself.
    if (teacher->isMySelf())
        return;
    // A failed request shows its message and leaves the flag alone, so the next sheet still offers
    // the same action.
    auto failure = [](const QBError& error) { QBToast::showText(failureText(error.errMessage.value_or(""))); };
    if (!teacher->isFavor) {
        logTag("s_tag_点击”上线通知我”");
        MVUserActionRequest::favorTeacherWithTeacherId(
            teacher->mid,
            [teacher] {
                QBToast::showText(localized("老师上线后会通知你"));
                // Set in the shared model, so the next sheet offers to cancel the notice, even if
                // this page was closed before the answer came.
                teacher->isFavor = true;
            },
            failure);
        return;
    }
    logTag("s_tag_点击“取消上线通知”");
    MVUserActionRequest::unFavorTeacherWithTeacherId(
        teacher->mid,
        [teacher] {
            QBToast::showText(localized("取消通知成功"));
            teacher->isFavor = false;
        },
        failure);
}

void MVTeacherDetailController::toggleBlock() {
    // The callbacks hold the teacher instead of the page, so a late answer still updates the
    // shared model.
    auto teacher = teacher_;
    if (teacher->isMySelf())
        return;
    auto failure = [](const QBError& error) { QBToast::showText(failureText(error.errMessage.value_or(""))); };
    // Unblocking is done at once, while blocking asks for confirmation first.
    if (teacher->isBlock) {
        MVBlockRequest::unBlockWithUserId(
            teacher->mid,
            [teacher] {
                QBToast::showText(localized("取消拉黑成功"));
                teacher->isBlock = false;
                logTag("s_tag_取消拉黑成功");
            },
            failure);
        return;
    }
    MVAlertViewHelper::alertViewWithTitle(localized("确认拉黑？"),
                                          localized("拉黑对方后，你将不再收到对方的私信，确认拉黑？"),
                                          localized("取消"), localized("确认"), nullptr, [teacher, failure] {
                                              // Checked again at confirmation, since the signed-in
                                              // account may have changed while the alert was open.
                                              if (teacher->isMySelf())
                                                  return;
                                              MVBlockRequest::blockWithUserId(
                                                  teacher->mid,
                                                  [teacher] {
                                                      QBToast::showText(localized("拉黑成功"));
                                                      teacher->isBlock = true;
                                                      logTag("s_tag_拉黑成功");
                                                  },
                                                  failure);
                                          });
}

void MVTeacherDetailController::onShare() {
    auto finish = [](bool, MVSharePlatformType platform, const std::optional<std::string>&) {
        // Sharing to a friend inside the app has its own tag, and all the other platforms share
        // the second one.
        logTag(platform == MVSharePlatformTypeMoravinFriend ? "s_tag_分享给禾鸥好友"
                                                            : "s_tag_分享到外部渠道（站外渠道点击总数）");
    };
    MVShareViewHelper::share(MVShareContentWith(teacher_), finish);
}

void MVTeacherDetailController::onMoreLive() {
    // Passes only the teacher's id, so the pushed screen does not get this page's loaded lives.
    pushPlaceholder("MVLiveListViewController", {{"teacherId", teacher_->mid}}, localized("全部直播"));
}

void MVTeacherDetailController::onMoreCourse() {
    pushPlaceholder("MVTeacherCourseController", {{"teacherId", teacher_->mid}, {"courseChannel", 11}},
                    localized("全部课程"));
    logTag("s_tag_点击查看全部课程");
}

void MVTeacherDetailController::onRateDetail() {
    // The ratings screen pages through the page's own list, so what it loads stays here after going back.
    if (auto screen = list(MVTeacherPageListKind::allRatings)->allItemsScreen(teacher_)) {
        screen->setHidesBottomBarWhenPushed(true);
        push(screen);
    } else {
        // The list gives no screen of its own here, so the ratings screen is opened by name and
        // gets just the teacher's id.
        pushPlaceholder("MVTeacherOrCourseRateDetailViewController", {{"teacherId", teacher_->mid}});
    }
    logTag("s_tag_点击查看全部评价");
}

// Builds the address of the badge page from the teacher's current values. A nickname "A&B" goes in
// as "A%26B" and so stays one field. The badge number and the language code are left unencoded,
// since digits and "zh" or "en" hold no special characters.
std::string MVTeacherDetailController::crownUrlWithTeacher(const MVTeacherModel& teacher) {
    // Every outside value that goes into the query is encoded, the nickname too: a "&" or "#" in a name must not
    // end its field.
    const std::string query =
        "vosel/web/share/sign.html?avatar=" + stringByAddingPercentEncoding(teacher.avatarThumbUrl.value_or("")) +
        "&badge=" + std::to_string(teacher.hatType()) + "&uname=" + stringByAddingPercentEncoding(teacher.nickname()) +
        "&badgeimg=" + stringByAddingPercentEncoding(teacher.hatTypeImageUrl()) +
        "&lang=" + (MVAppConfigManager::isChineseLanguage() ? "zh" : "en");
    return MVUrlManager::webUrlWithSuffix(query);
}

bool MVTeacherDetailController::crownClicked() {
    pushPlaceholder("MVActionWebViewController",
                    {{"url", crownUrlWithTeacher(*teacher_)}, {"title", localized("老师徽章")}}, localized("老师徽章"));
    logTag("s_tag_点击老师标识");
    return true;
}

// Makes a plain user from the teacher and writes that one out. If it can't be written, the result
// is an empty object, so the "user" argument is still an object.
nlohmann::json MVTeacherDetailController::personArguments() const {
    // Screens that take a person read it flat, in the service's keys: the teacher's own form nests it.
    return MVUserModel::userWithuser(teacher_)->responseJSONDictionary().value_or(nlohmann::json::object());
}

bool MVTeacherDetailController::avatarClicked() {
    // registerStudentPageScreens registers this name with a maker that returns null for a user it
    // can't read or one whose mid is 0, hence the check before the screen is used.
    auto album = MVScreenRegistry::makeScreen("MVOtherAlbumController", {{"user", personArguments()}});
    if (album)
        album->setHidesBottomBarWhenPushed(true);
    push(album);
    logTag("s_tag_点击老师头像");
    return true;
}

bool MVTeacherDetailController::chatButtonClicked() {
    // The person with the name and avatar the page shows, so the chat needs no cached copy of the teacher.
    pushPlaceholder("MVChatSingleController", {{"user", personArguments()}});
    logTag("s_tag_点击私信");
    return true;
}

// Only sets the flag in the shared model and logs. No request is sent from here, and the same
// holds for unFollowAction.
bool MVTeacherDetailController::followAction() {
    teacher_->isFollowed = true;
    logTag("s_tag_点击关注");
    return true;
}

bool MVTeacherDetailController::unFollowAction() {
    teacher_->isFollowed = false;
    logTag("s_tag_点击取消关注");
    return true;
}

bool MVTeacherDetailController::enterFollowerPage() {
    // The count is the one known at the tap. The new screen gets numbers, not the teacher model,
    // so later changes to the model do not reach it.
    push(std::make_shared<MVOtherFollowerController>(teacher_->mid, teacher_->followerCount));
    logTag("s_tag_点击“粉丝”");
    return true;
}

void MVTeacherDetailController::labelClickedAtCell(MVTeacherLabelsCell& /*cell*/,
                                                   const std::shared_ptr<MVUserLabelModel>& teacherLable) {
    nlohmann::json arguments = nlohmann::json::object();
    // Without a label the filter screen still opens, with no "label" among its arguments.
    if (teacherLable)
        arguments["label"] = teacherLable->responseJSONDictionary().value_or(nlohmann::json::object());
    pushPlaceholder("MVFilterTeacherController", arguments);
    logTag("s_tag_点击标签");
}

void MVTeacherDetailController::showAllClickedAtCell(MVTeacherLabelsCell& /*cell*/) {
    // One way: nothing in the label handling folds the labels again, and only buildModel sets the
    // flag back. The table is redrawn because the row's height depends on the flag as well as its
    // content.
    isLabelShowAll_ = true;
    tableView()->reloadData();
    logTag("s_tag_点击全部标签");
}

bool MVTeacherDetailController::briefAudioClickedAtCell(MVUserBriefCell& cell,
                                                        const std::shared_ptr<MVUserModel>& user) {
    // The playback tag is handed over as a callback, so playOrPauseBrief decides whether a tap is
    // logged as playing.
    if (user)
        playOrPauseBrief(cell, *user, [] { logTag("s_tag_点击录音播放"); });
    return true;
}

void MVTeacherDetailController::setAliasViewControllerSetAliasFinishedWithUser(
    MVSetAliasViewController& /*controller*/, const std::shared_ptr<MVUserModel>& user) {
    if (!user)
        return;
    // The user handed back may be another object than teacher_, so the remark is copied over. The
    // other fields of the teacher stay as the profile gave them.
    teacher_->alias = user->alias;
    userDetailView_->setViewWithDelegate(std::dynamic_pointer_cast<MVTeacherDetailViewDelegate>(shared_from_this()),
                                         teacher_);
}
