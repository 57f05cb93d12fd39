/*
 * Drives one course's detail page, from loading the course to buying it, calling its teacher,
 * sharing it and managing it as its owner. The course model starts as little more than an id and
 * fills itself from the server, while the answer's callback brings the signed-in user's deal for
 * that course. That deal, the app edition and the call status together decide what the bottom
 * buttons say and do. Row heights are cached, so code that changes what a row shows drops the
 * cached values before it reloads the table. Callbacks hold the page weakly where a late answer
 * may be dropped and strongly where the outcome must still be handled.
 */
#include "CourseUI/MVCourseDetailController.h"

#include "CourseUI/MVCourseDetailServices.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVCourseOwnerCell.h"
#include "CourseUI/MVCoursePhotosViewController.h"
#include "CourseUI/MVCourseRowsLayout.h"
#include "CourseUI/MVCourseStudentsController.h"

#include "Catalogue/MVTeacherCourseManager.h"
#include "Course/MVCourseRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatSessionSingle.h"
#include "Chat/MVChatShareContent.h"
#include "ChatUI/MVChatSingleController.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

#include <algorithm>
#include <any>

namespace {

using platform::localized;

// The corner radius is taken as half of this, 25, which makes the button a circle; layout uses the
// same side for its frame.
constexpr double kServicerButtonSide = 50;

// any_cast matches the exact stored type and does no conversion, so an id posted as an int would
// be missed by the int64_t test alone. The types are therefore tried in turn. A double loses its
// fraction, 12.9 becoming 12, and anything else, a string included, gives nullopt.
std::optional<int64_t> numberObject(const std::any& object) {
    if (auto v = std::any_cast<int64_t>(&object))
        return *v;
    if (auto v = std::any_cast<int>(&object))
        return *v;
    if (auto v = std::any_cast<long long>(&object))
        return static_cast<int64_t>(*v);
    if (auto v = std::any_cast<double>(&object))
        return static_cast<int64_t>(*v);
    return std::nullopt;
}

// Zero is read by isOwner as nobody being signed in.
int64_t signedInId() {
    return QBAccountService::shared()->mid();
}

// People in the service's keys, as screens of the registry take them.
nlohmann::json personArguments(const std::shared_ptr<MVUserModel>& user) {
    // A missing person becomes an empty object rather than JSON null, so the receiving screen can
    // look up keys in either case.
    if (!user)
        return nlohmann::json::object();
    return MVUserModel::userWithuser(user)->responseJSONDictionary().value_or(nlohmann::json::object());
}

} // namespace

// Making

MVCourseDetailController::MVCourseDetailController(int64_t courseId, int64_t referId, bool hasBought)
    : course_(MVCourseInfoModel::create()), referId_(referId), hasBought_(hasBought) {
    // Until the detail arrives the model holds just this id, and viewDidLoad already shows the
    // header from it.
    course_->courseId = courseId;
}

MVCourseDetailController::~MVCourseDetailController() = default;

std::shared_ptr<MVCourseDetailController> MVCourseDetailController::initWithCourseId(int64_t courseId) {
    return initWithCourseId(courseId, 0, false);
}

std::shared_ptr<MVCourseDetailController> MVCourseDetailController::initWithCourseId(int64_t courseId, bool hasBought) {
    return initWithCourseId(courseId, 0, hasBought);
}

std::shared_ptr<MVCourseDetailController> MVCourseDetailController::initWithCourseIdReferId(int64_t courseId,
                                                                                            int64_t referId) {
    return initWithCourseId(courseId, referId, false);
}

// The other factories end here: a refer id left out becomes 0, and hasBought left out becomes
// false. hasBought is a starting value that detailLoaded replaces with what the server says.
std::shared_ptr<MVCourseDetailController> MVCourseDetailController::initWithCourseId(int64_t courseId, int64_t referId,
                                                                                     bool hasBought) {
    return std::make_shared<MVCourseDetailController>(courseId, referId, hasBought);
}

// Set-up

void MVCourseDetailController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("课程详情"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    auto table = tableView();
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    isBriefShowAll_ = false;

    // The page owns its buttons and keeps the observer tokens, so handlers that held it strongly
    // would form a cycle and it would never be freed.
    auto weak = weakFrom(this);
    if (isRootOfPresentedStack())
        UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weak, &MVCourseDetailController::onDismiss));

    // The header is given its frame before it is attached to the table, and is then filled from
    // the still empty course so that it has something to draw while the request runs.
    courseDetailView_ = MVCourseDetailView::detailView();
    courseDetailView_->setFrame({0, 0, ui::Screen::main().size().width, MVCourseDetailView::viewHeight()});
    UITableViewStretchHeaderView::setStretchHeaderView(*table, courseDetailView_,
                                                       UITableViewStretchHeaderView::kTypeStretch);
    courseDetailView_->setViewWithCourseDetail(course_);

    // This has to come before setButtonTitle, which returns at once while bnCall_ is null.
    configButtons();

    auto& center = platform::NotificationCenter::defaultCenter();
    // The tokens are kept in observers_ for as long as the page lives. Each handler also locks its
    // weak pointer, so a notification that arrives late finds no page and does nothing.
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
    setButtonTitle();
    // The hint view is put in place before loadDetail, whose first step is to switch it to the
    // loading state.
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    loadDetail();
}

void MVCourseDetailController::configButtons() {
    const bool student = MVAppConfigManager::isStudent();
    auto weak = weakFrom(this);
    // Turns a member function into a tap handler that looks the page up at tap time, so the three
    // buttons share one weak-capture pattern.
    auto action = [weak](void (MVCourseDetailController::*method)()) {
        return [weak, method](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    auto skin = QBSkin::sharedManager();
    bnCall_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnCall_->setBackgroundImage(skin->imageForKey("color_00bf2a"), ui::ControlStateNormal);
    bnCall_->setBackgroundImage(skin->imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    bnCall_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnCall_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    // The 8 points on the right keep the phone icon off the title when setButtonTitle sets an
    // image.
    bnCall_->setImageEdgeInsets({0, 0, 0, 8});
    bnCall_->addAction(action(&MVCourseDetailController::onCall), ui::ControlEventTouchUpInside);

    bnReserve_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnReserve_->setBackgroundColor(MVPalette::kOrange);
    bnReserve_->setTitle(localized("预约"), ui::ControlStateNormal);
    bnReserve_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnReserve_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    bnReserve_->addAction(action(&MVCourseDetailController::onReserve), ui::ControlEventTouchUpInside);

    bnServicer_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnServicer_->setBackgroundColor(ui::Color::whiteColor());
    bnServicer_->setTitle(localized("客服"), ui::ControlStateNormal);
    bnServicer_->setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    bnServicer_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    bnServicer_->layer().setCornerRadius(kServicerButtonSide / 2);
    bnServicer_->layer().setBorderWidth(1);
    bnServicer_->layer().setBorderColor(MVPalette::kGreen);
    // Stays hidden until a servicer has been fetched; servicerButtonHidden makes the decision from
    // then on.
    bnServicer_->setHidden(true);
    bnServicer_->addAction(action(&MVCourseDetailController::onServicerButtonTapped), ui::ControlEventTouchUpInside);

    view()->addSubview(bnCall_);
    view()->addSubview(bnReserve_);
    view()->addSubview(bnServicer_);

    auto table = tableView();
    if (student) {
        // The bottom inset equals the height of the button bar, so the last row can be scrolled
        // clear of the buttons that lie over the table. The scroll indicator gets the same insets
        // to stop at the same place.
        table->setContentInset({kTopInset, 0, kCallButtonHeight, 0});
        table->setScrollIndicatorInsets({kTopInset, 0, kCallButtonHeight, 0});
    } else {
        // With no button bar in this edition, the bottom needs no room.
        table->setContentInset({kTopInset, 0, 0, 0});
        // The teacher edition reads the page only.
        bnCall_->setHidden(true);
        bnReserve_->setHidden(true);
    }
}

void MVCourseDetailController::viewDidLayoutSubviews() {
    MVCustomTableViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    // Layout may run before configButtons has made the buttons. The three are made together, so
    // testing one is enough.
    if (!bnCall_)
        return;
    // The reserve button takes a third of the width, rounded down to whole points, and the call
    // button takes the rest. At a width of 320 that is 106 and 214. When reserve is hidden its
    // width is 0 and the call button spans the whole bar.
    const double reserveWidth = bnReserve_->isHidden() ? 0 : std::floor(bounds.size.width / 3);
    bnCall_->setFrame({0, bounds.size.height - kCallButtonHeight, bounds.size.width - reserveWidth, kCallButtonHeight});
    bnReserve_->setFrame(
        {bounds.size.width - reserveWidth, bounds.size.height - kCallButtonHeight, reserveWidth, kCallButtonHeight});
    // The round button floats 15 points from the right edge and 20 above the bar; at a width of
    // 320 its left edge is at 320 - 50 - 15 = 255.
    bnServicer_->setFrame({bounds.size.width - kServicerButtonSide - 15,
                           bounds.size.height - kCallButtonHeight - kServicerButtonSide - 20, kServicerButtonSide,
                           kServicerButtonSide});
    // The buttons are raised above the table and the navigation bar is raised after them, so it
    // ends on top of everything.
    view()->bringSubviewToFront(bnCall_);
    view()->bringSubviewToFront(bnReserve_);
    view()->bringSubviewToFront(bnServicer_);
    UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

void MVCourseDetailController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The stretch header hangs on a table, so another kind of scroll view is ignored.
    if (auto* table = dynamic_cast<ui::TableView*>(&scrollView))
        UITableViewStretchHeaderView::resizeStretchHeaderView(*table);
}

void MVCourseDetailController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    // Reloads on each appearance, because a screen shown on top may have changed models this page
    // shares with it, such as the course handed to the edit form or the list handed to the ratings
    // screen.
    tableView()->reloadData();
}

void MVCourseDetailController::viewDidAppear(bool animated) {
    MVCustomTableViewController::viewDidAppear(animated);
    logEvent("s_tag_页面进入", "t_tag_页面进入");
}

// Loading

void MVCourseDetailController::loadDetail() {
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    // Success holds the page weakly, since there is nothing to fill once it is gone. Failure holds
    // it strongly, so the message is still reported if the user has already left.
    auto keep = sharedFrom(this);
    course_->getCourseDetailWithChannel(
        channel_,
        [weak](const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
            if (auto self = weak.lock())
                self->detailLoaded(courseDealInfo);
        },
        [keep](const QBError& error) { keep->detailFailed(error); });
}

void MVCourseDetailController::detailLoaded(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    auto weak = weakFrom(this);
    // The menu button waits for the first successful load, because its entries depend on the
    // course's owner and state. The flag keeps a later load from installing it again.
    if (!hasMenu_) {
        hasMenu_ = true;
        UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_more"),
            platform::weakCall(weak, &MVCourseDetailController::onMore));
    }
    courseDealInfo_ = courseDealInfo;
    // The server's word replaces the value given at construction; an answer without a deal means
    // not bought.
    hasBought_ = courseDealInfo && courseDealInfo->dealType == MVCourseDealTypeBought;
    // The deal gets its own copy of the course, so the copy has to be renewed each time course_ is
    // refreshed, as callStatusChanged also does.
    if (courseDealInfo_)
        courseDealInfo_->courseInfo = std::static_pointer_cast<MVCourseInfoModel>(course_->copy());
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    courseDetailView_->setViewWithCourseDetail(course_);
    // The cached heights were measured on the unfilled course and would cut off or pad the rows
    // that now have text.
    heights_.clear();
    tableView()->reloadData();
    setButtonTitle();

    // A course without a teacher object falls back on the id of the user it belongs to, the same
    // rule isOwner follows.
    const int64_t teacherId = course_->teacher ? course_->teacher->mid : course_->userId;
    // Two separate lists are made for the same teacher and course. This one feeds the page and is
    // loaded now; allEvaluateListModel_ is left unloaded here and handed to the full ratings
    // screen, so paging there leaves this page's list as it is.
    evaluateListModel_ = MVCourseDetailServices::shared().makeRatingList(teacherId, course_->courseId);
    loadRatings();
    allEvaluateListModel_ = MVCourseDetailServices::shared().makeRatingList(teacherId, course_->courseId);

    courseStudentListModel_ = MVCourseStudentListModel::initWithCourseId(course_->courseId);
    // The students arrive later and only then reload the table. A failure is passed over in
    // silence, as the rest of the page is usable without them.
    courseStudentListModel_->getListAtFirst(
        true,
        [weak] {
            if (auto self = weak.lock())
                self->tableView()->reloadData();
        },
        nullptr);
    // The table is reloaded once more because the rating and student lists have just been
    // replaced, and its rows should reflect the new ones rather than those of an earlier load.
    tableView()->reloadData();
    setButtonTitle();

    // The servicer is offered to students who have no valid purchase, so nobody else triggers the
    // request. If it fails, servicer_ stays null and the button stays hidden.
    if (MVAppConfigManager::isStudent() && !hasValidBuyInfo())
        MVCourseRequest::getServicerSuccessBlock(
            [weak](const std::shared_ptr<MVUserModel>& servicer) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->servicer_ = servicer;
                // Asks again instead of simply showing the button, because a purchase may have
                // been completed while this request was under way.
                self->bnServicer_->setHidden(self->servicerButtonHidden());
            },
            nullptr);
}

void MVCourseDetailController::detailFailed(const QBError& error) {
    const auto message = error.errMessage.value_or("");
    // For a course that is gone the message stays on the page itself. Any other failure shows the
    // no-data hint and gives its reason in a toast.
    if (MVCourseInfoModel::isCourseGone(error)) {
        UIViewControllerLoad::changeHintTypeToShowMessage(*this, message);
        return;
    }
    UIViewControllerLoad::setHintType(*this, QBHintTypeNoData);
    QBToast::showText(message);
}

void MVCourseDetailController::loadRatings() {
    if (!evaluateListModel_)
        return;
    // An answer counts only if it belongs to the list the page uses now. If detailLoaded has made
    // a new list meanwhile, the old answer neither reloads the table nor shows its error.
    std::weak_ptr<MVTeacherPageList> weakList = evaluateListModel_;
    evaluateListModel_->load(true, [weak = weakFrom(this), weakList](bool succeeded, const std::string& message) {
        auto self = weak.lock();
        if (!self || weakList.lock() != self->evaluateListModel_)
            return;
        if (succeeded) {
            self->tableView()->reloadData();
            return;
        }
        QBToast::showText(message);
    });
}

// Notifications

void MVCourseDetailController::callStatusChanged() {
    // Any status but 0 means a call is starting or running, which changes just the button's title.
    if (MVCourseDetailServices::shared().currentCallStatus() != 0) {
        setButtonTitle();
        return;
    }
    // A call ended: the minutes left come back with the course.
    auto weak = weakFrom(this);
    course_->getCourseDetailWithChannel(
        MVCourseEntryChannelDefault,
        [weak](const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
            auto self = weak.lock();
            if (!self)
                return;
            // Set after the refresh has filled the course, so it overrides whatever status the
            // answer brought.
            if (self->course_->teacher)
                self->course_->teacher->status = 1;
            // The new values are written into the existing deal instead of replacing the pointer,
            // because startCourseCall gave that same object to the call service. A page without a
            // deal does not gain one here.
            if (self->courseDealInfo_ && courseDealInfo)
                self->courseDealInfo_->takeServerValuesFrom(*courseDealInfo);
            if (self->courseDealInfo_)
                self->courseDealInfo_->courseInfo = std::static_pointer_cast<MVCourseInfoModel>(self->course_->copy());
            self->courseDetailView_->setViewWithCourseDetail(self->course_);
            self->tableView()->reloadData();
            self->setButtonTitle();
        },
        nullptr);
}

void MVCourseDetailController::evaluateSuccess(const platform::Notification& notification) {
    // The notification reaches every open course page, so the rated teacher must match this one's.
    // A missing id, or one of a type numberObject does not know, is treated as no match.
    auto teacher = this->teacher();
    // The rated teacher's id comes as "mid", as the teacher page reads it.
    auto it = notification.userInfo.find("mid");
    const auto rated = it == notification.userInfo.end() ? std::nullopt : numberObject(it->second);
    if (!teacher || !rated || *rated != teacher->mid)
        return;
    // Only the page's short list is loaded again; the course's own score totals are not requested
    // here.
    loadRatings();
}

// States

std::shared_ptr<MVTeacherModel> MVCourseDetailController::teacher() const {
    return course_ ? course_->teacher : nullptr;
}

double MVCourseDetailController::averageScore() const {
    // Without ratings the average is 0, which also keeps the division away from zero. A total of
    // 23 from 5 ratings gives 4.6, the casts preventing integer division from cutting it to 4.
    if (!course_ || course_->scoreNum <= 0)
        return 0;
    return static_cast<double>(course_->scoreTotal) / static_cast<double>(course_->scoreNum);
}

// This one test switches the call button between calling and buying, shows or hides the reserve
// button and rules out the servicer button.
bool MVCourseDetailController::hasValidBuyInfo() const {
    return courseDealInfo_ && courseDealInfo_->hasValidBuyInfo();
}

bool MVCourseDetailController::isOwner() const {
    const int64_t mid = signedInId();
    // Checked first, because otherwise a course whose ids are still 0 would appear to belong to a
    // visitor who is not signed in.
    if (mid == 0 || !course_)
        return false;
    auto teacher = this->teacher();
    return (teacher ? teacher->mid : course_->userId) == mid;
}

bool MVCourseDetailController::servicerButtonHidden() const {
    // The button needs a servicer to talk to and is meant for people who have not bought yet, so a
    // valid purchase hides it even after the servicer has been fetched.
    if (!servicer_ || hasValidBuyInfo())
        return true;
    return MVAppConfigManager::isTeacher();
}

bool MVCourseDetailController::showsAllPhotos() const {
    // Any recorded deal opens all the photos. This looks at the deal's id and not at
    // hasValidBuyInfo, so the photos do not depend on the purchase still being usable for a call.
    return isOwner() || (courseDealInfo_ && courseDealInfo_->dealId > 0);
}

// Brings the bottom buttons in line with the deal and the call status. It can be called at any
// time, and must be after either of them changes, since nothing else updates the titles.
void MVCourseDetailController::setButtonTitle() {
    if (!MVAppConfigManager::isStudent() || !bnCall_)
        return;
    auto skin = QBSkin::sharedManager();
    if (hasValidBuyInfo()) {
        const int64_t status = MVCourseDetailServices::shared().currentCallStatus();
        std::string title;
        // Status 0 offers a call and shows the minutes left, 1 reads as calling, and any other
        // value reads as talking.
        if (status == 0)
            title = platform::fillPlaceholders(localized("呼叫(剩余%@分钟)"), {courseDealInfo_->leftByMinuteString()});
        else if (status == 1)
            title = localized("正在呼叫中...");
        else
            title = localized("正在语音通话...");
        bnCall_->setTitle(title, ui::ControlStateNormal);
        bnCall_->setImage(skin->imageForKey("icon_phone_white"), ui::ControlStateNormal);
        bnCall_->setImage(skin->imageForKey("icon_phone_white"), ui::ControlStateHighlighted);
        bnReserve_->setHidden(false);
    } else {
        bnCall_->setTitle(platform::fillPlaceholders(localized("购买课程(￥%@)"), {course_->priceString()}),
                          ui::ControlStateNormal);
        // The phone icon is removed for both states, as the same button may have carried it while
        // a purchase was valid.
        bnCall_->setImage(nullptr, ui::ControlStateNormal);
        bnCall_->setImage(nullptr, ui::ControlStateHighlighted);
        bnReserve_->setHidden(true);
    }
    bnCall_->setBackgroundImage(skin->imageForKey("color_00bf2a"), ui::ControlStateNormal);
    bnCall_->setBackgroundImage(skin->imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    bnCall_->setEnabled(true);
    bnServicer_->setHidden(servicerButtonHidden());
    // The reserve button may just have been shown or hidden, and the widths are worked out from
    // that in viewDidLayoutSubviews.
    view()->setNeedsLayout();
}

// Rows

void MVCourseDetailController::showAllClicked() {
    // The fold state lives here and not in the cell, so it survives the cell being filled again or
    // reused.
    isBriefShowAll_ = !isBriefShowAll_;
    // Heights are keyed by section and row. Only the brief's row changes, so only its entry is
    // dropped, and this must happen before the reload or the table would lay out the new text at
    // the old height.
    heights_.erase(std::make_pair(static_cast<long>(kSectionDetail), 0L));
    tableView()->reloadSections({kSectionDetail}, ui::TableViewRowAnimation::Automatic);
    UITableViewStretchHeaderView::resizeStretchHeaderView(*tableView());
    // Unfolding is logged for students; folding again is not.
    if (isBriefShowAll_ && MVAppConfigManager::isStudent())
        MVAnalyticsHelper::studentEvent(kCourseLessonPageStudentEvent, "s_tag_展开课程介绍");
}

std::vector<std::shared_ptr<MVImageModel>> MVCourseDetailController::browsablePhotos() const {
    const auto& photos = course_->mvImages;
    // Returns what the photo cell lets this viewer see: the whole list for those allowed,
    // otherwise the first kFoldedPhotos. A list no longer than that is returned whole, which also
    // keeps the range below within bounds.
    if (showsAllPhotos() || photos.size() <= MVCoursePhotoCell::kFoldedPhotos)
        return photos;
    return {photos.begin(), photos.begin() + static_cast<long>(MVCoursePhotoCell::kFoldedPhotos)};
}

void MVCourseDetailController::photoClickedAtCell(MVCoursePhotoCell& /*cell*/, long index) {
    const auto photos = browsablePhotos();
    // The index is checked against the visible photos and not the full list, so a viewer without
    // access cannot open one beyond the fold.
    if (index < 0 || static_cast<size_t>(index) >= photos.size())
        return;
    std::vector<std::string> urls;
    urls.reserve(photos.size());
    // A null photo adds an empty address instead of being skipped. Skipping it would shift the
    // ones after it, and the tapped index would open the wrong picture.
    for (const auto& photo : photos)
        urls.push_back(photo ? photo->oriUrl.value_or("") : std::string());
    if (!photoBrowserHelper_)
        photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    photoBrowserHelper_->setImagesWithImageUrls(urls, static_cast<size_t>(index), true,
                                                QBViewControllerUtils::currentViewController());
}

void MVCourseDetailController::avatarClickedAtCell(MVCourseStudentsCell& /*cell*/,
                                                   const std::shared_ptr<MVUserModel>& user) {
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

// Buttons

void MVCourseDetailController::onCall() {
    // With a valid purchase the button either returns to the call already under way or starts one;
    // without it, the same button buys. The test matches the one setButtonTitle uses, so the
    // action agrees with the title.
    if (hasValidBuyInfo()) {
        auto& services = MVCourseDetailServices::shared();
        if (services.currentCallStatus() != 0) {
            if (services.showCallPage)
                services.showCallPage();
            return;
        }
        startCourseCall();
        return;
    }
    buyCourse();
}

void MVCourseDetailController::startCourseCall() {
    auto teacher = this->teacher();
    if (!teacher)
        return;
    MVAnalyticsHelper::studentEvent(kCourseLessonPageStudentEvent, "s_tag_点击呼叫");
    auto& services = MVCourseDetailServices::shared();
    // The services are optional hooks, and without this one the tap does nothing more.
    if (!services.startCourseCall)
        return;
    services.startCourseCall(teacher, courseDealInfo_, [weak = weakFrom(this)](int64_t status) {
        auto self = weak.lock();
        if (!self)
            return;
        // The teacher is looked up again because course_ may have been replaced by an edit since
        // the call began. A reported 1 is stored as 2; other values are stored as they come.
        if (auto teacher = self->teacher())
            teacher->status = status == 1 ? 2 : status;
        self->tableView()->reloadData();
        self->setButtonTitle();
    });
}

void MVCourseDetailController::buyCourse() {
    // One purchase at a time: a second tap while the alert is up or the request runs buys nothing more.
    if (buying_)
        return;
    // Set before the alert appears. Cancelling, success and failure each clear it, and any new way
    // out must do so too, or the buy button would stay dead until the page is reopened.
    buying_ = true;
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(
        localized("购买课程_alert"),
        platform::fillPlaceholders(localized("系统将从您的禾鸥余额中扣除￥%@购买课程，课程需在有效期内完成。"),
                                   {course_->chargePriceString()}),
        localized("取消"), localized("确认购买"),
        [weak] {
            if (auto self = weak.lock())
                self->buying_ = false;
        },
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            MVAnalyticsHelper::studentEvent(kCourseLessonPageStudentEvent, "s_tag_确认购买课程（确认后才算）");
            QBHub::showHubOnWindow();
            // From here the page is held strongly: once the purchase has been sent, its result has
            // to be reported and the progress display taken down even if the user has left.
            auto keep = self;
            MVCourseRequest::buyCourseWithCourseId(
                self->course_->courseId, self->referId_, self->channel_,
                [keep](const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
                    QBHub::hideHud();
                    keep->buying_ = false;
                    keep->bought(courseDealInfo);
                },
                [keep](const QBError& error) {
                    QBHub::hideHud();
                    keep->buying_ = false;
                    // A balance that is too low gets its own alert; other errors show the server's
                    // message.
                    if (MVCourseRequest::isBalanceTooLow(error))
                        MVPageJumpHelper::showNoEnoughMoneyAlert();
                    else
                        QBToast::showText(error.errMessage.value_or(""));
                });
        });
}

void MVCourseDetailController::bought(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    // Shown before the account check below, since the purchase went through whichever account is
    // signed in by now.
    QBToast::showText(localized("购买成功，请在“我的”界面查看。"));
    // The purchase belongs to whoever asked; a page another account now looks at stays as it was.
    const auto buyer = courseDealInfo ? courseDealInfo->buyerUser : nullptr;
    if (!courseDealInfo || !buyer || buyer->mid != signedInId())
        return;
    // Unlike the refresh after a call, this puts the new deal in place of the old one.
    courseDealInfo_ = courseDealInfo;
    courseDealInfo_->courseInfo = std::static_pointer_cast<MVCourseInfoModel>(course_->copy());
    hasBought_ = courseDealInfo->dealType == MVCourseDealTypeBought;
    tableView()->reloadData();
    setButtonTitle();
    // Leads straight on to booking a lesson. It comes after the deal and buttons are updated, so
    // the page is already right when the user returns.
    onReserve();
}

void MVCourseDetailController::onReserve() {
    auto teacher = this->teacher();
    if (!teacher)
        return;
    // A verifyStatus of 0 passes. Any other value blocks the booking, unless isTeatTeacherWithId
    // accepts the teacher's id.
    if (teacher->verifyStatus != 0 && !MVAppConfigManager::isTeatTeacherWithId(teacher->mid)) {
        QBToast::showText(localized("该老师没有审核通过，不能预约。"));
        return;
    }
    pushRegistered("MVOtherScheduleViewController", {{"user", personArguments(teacher)}});
}

void MVCourseDetailController::onServicerButtonTapped() {
    if (!servicer_)
        return;
    auto chat = std::make_shared<MVChatSingleController>(servicer_);
    chat->setHidesBottomBarWhenPushed(true);
    // The block gets its own pointers to the servicer and the course, so it does not need this
    // page to be alive, and it offers the course that was open at the tap even if course_ is
    // replaced later.
    auto servicer = servicer_;
    auto course = course_;
    chat->setChatSessionPreparedBlock([servicer, course](const std::shared_ptr<MVChatSessionBase>&) {
        MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap(
            "", localized("发送课程信息"), true, localized("取消"), localized("发送"), nullptr, [servicer, course] {
                // The session is looked up when the user agrees to send, and nothing is sent if
                // there is none.
                auto session = MVChatManager::sharedManager()->sessionSingleWithUser(servicer);
                if (session)
                    session->sendShareContent(MVChatShareContentOf<MVCourseInfoModel>(*course));
            });
    });
    push(chat);
}

void MVCourseDetailController::onRateDetail() {
    // The ratings screen pages through the page's own list, so what it loads stays here after going back.
    const auto& services = MVCourseDetailServices::shared();
    // The hook may be unset or may return no screen. Either way control falls through to the
    // registered screen below, which is given ids instead of the shared list.
    if (services.allRatingsScreen)
        if (auto screen = services.allRatingsScreen(course_, allEvaluateListModel_)) {
            screen->setHidesBottomBarWhenPushed(true);
            push(screen);
            logEvent("s_tag_点击进入课程分项评分", "t_tag_点击进入课程分项评分");
            return;
        }
    nlohmann::json arguments = {{"courseId", course_->courseId}};
    // The teacher's id is left out when unknown, rather than sent as 0.
    if (auto teacher = this->teacher())
        arguments["teacherId"] = teacher->mid;
    pushRegistered("MVTeacherOrCourseRateDetailViewController", arguments);
    logEvent("s_tag_点击进入课程分项评分", "t_tag_点击进入课程分项评分");
}

bool MVCourseDetailController::isRootOfPresentedStack() const {
    auto navigation = navigationController();
    // front() on an empty stack is undefined, hence the test. What is compared is the class of the
    // bottom page; whether the stack was presented is not examined here, so onDismiss asks for the
    // presenting controller as well.
    if (!navigation || navigation->viewControllers().empty())
        return false;
    return std::dynamic_pointer_cast<MVCourseDetailController>(navigation->viewControllers().front()) != nullptr;
}

void MVCourseDetailController::onDismiss() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Only a stack that was presented can be dismissed; any other goes back one page.
    if (isRootOfPresentedStack() && navigation->presentingViewController())
        navigation->dismissViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

// Menu

std::vector<std::string> MVCourseDetailController::menuTitles(const MVCourseInfoModel& course, bool student,
                                                              bool owner) {
    // Lists the titles in the order and under the conditions by which onMore builds its items, so
    // a change to one needs the same change in the other. For an owner in the teacher edition with
    // a course on sale and not full, the result is 编辑, 分享, 置顶, 暂停售卖, 删除课程, 取消.
    std::vector<std::string> titles;
    if (owner)
        titles.push_back(localized("编辑"));
    titles.push_back(localized("分享"));
    if (student)
        titles.push_back(localized(course.isFavorite ? "取消收藏_more" : "收藏_more"));
    if (owner) {
        // Moving to the top is offered only while the course can still be sold, neither full nor
        // paused.
        if (!course.isFull && !course.isShut)
            titles.push_back(localized("置顶"));
        titles.push_back(localized(course.isShut ? "开始售卖" : "暂停售卖"));
        titles.push_back(localized("删除课程"));
    }
    titles.push_back(localized("取消"));
    return titles;
}

void MVCourseDetailController::onMore() {
    const bool student = MVAppConfigManager::isStudent();
    const bool owner = isOwner();
    auto weak = weakFrom(this);
    // Wraps a method as a menu action that does nothing if the page has gone while the sheet was
    // open.
    auto entry = [weak](void (MVCourseDetailController::*method)()) {
        return [weak, method] {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    QBActionSheetHelper::Items items;
    // Ownership is tested again inside the action, because the signed-in account may change
    // between opening the sheet and tapping it.
    if (owner)
        items.push_back(QBActionSheetItem::itemNormalWithTitle(localized("编辑"), [weak] {
            auto self = weak.lock();
            if (!self || !self->isOwner())
                return;
            // The form returns the saved course through editCourseController.
            auto form = MVCreateOrEditCourseController::initWithCourse(self->course_);
            form->setDelegate(std::static_pointer_cast<MVCreateOrEditCourseControllerDelegate>(self));
            form->setHidesBottomBarWhenPushed(true);
            self->push(form);
        }));
    items.push_back(
        QBActionSheetItem::itemNormalWithTitle(localized("分享"), entry(&MVCourseDetailController::onShare)));
    if (student)
        items.push_back(
            QBActionSheetItem::itemNormalWithTitle(localized(course_->isFavorite ? "取消收藏_more" : "收藏_more"),
                                                   entry(&MVCourseDetailController::toggleFavorite)));
    if (owner) {
        if (!course_->isFull && !course_->isShut)
            items.push_back(QBActionSheetItem::itemNormalWithTitle(localized("置顶"),
                                                                   entry(&MVCourseDetailController::setCourseUp)));
        // The state is fixed when the sheet is built, so the tap does what its title said even if
        // the course changes in the meantime.
        const bool shut = course_->isShut;
        items.push_back(QBActionSheetItem::itemNormalWithTitle(localized(shut ? "开始售卖" : "暂停售卖"), [weak, shut] {
            if (auto self = weak.lock())
                self->setCourseShut(!shut);
        }));
        auto remove = QBActionSheetItem::itemNormalWithTitle(localized("删除课程"),
                                                             entry(&MVCourseDetailController::confirmDelete));
        remove->setTextColor(MVPalette::kRed);
        items.push_back(remove);
    }
    items.push_back(QBActionSheetItem::itemCancelWithTitle(localized("取消")));
    QBActionSheetHelper::actionSheetWithTitle("", items)->show();
}

void MVCourseDetailController::onShare() {
    logEvent("s_tag_点击分享", "t_tag_分享课程");
    MVShareViewHelper::share(MVShareContentWith(course_), nullptr);
}

void MVCourseDetailController::postFavorCourseNotification(bool isFavorite) {
    MVCourseRequest::postFavoriteChangedNotification(course_, isFavorite);
}

// The flag flips before the request is sent and is put back if it fails, so from 收藏 to 取消收藏 the
// menu follows the tap at once. The course is captured by itself, so the undo reaches the same
// object even if an edit has replaced course_.
void MVCourseDetailController::toggleFavorite() {
    auto course = course_;
    const bool favorite = !course->isFavorite;
    course->isFavorite = favorite;
    QBHub::showHubOnWindow();
    auto keep = sharedFrom(this);
    MVCourseRequest::favoriteCourseWithCourseId(
        course->courseId, favorite, 0, channel_,
        [keep, favorite](const nlohmann::json&) {
            QBHub::hideHud();
            QBToast::showText(localized(favorite ? "收藏成功" : "取消收藏成功"));
            // Other screens are told only after the server has agreed, so they never have to undo
            // a change.
            keep->postFavorCourseNotification(favorite);
        },
        MVRequestWithHud::failure([course, favorite](const QBError&) { course->isFavorite = !favorite; }));
}

void MVCourseDetailController::setCourseUp() {
    // A sheet left open while another account signed in acts for nobody.
    if (!isOwner())
        return;
    MVAnalyticsHelper::teacherEvent(kCourseLessonPageTeacherEvent, "t_tag_置顶");
    // The first function starts the request with the callbacks run supplies, and the second runs
    // on success. The order of courses is not shown on this page, so there is nothing to reload.
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVTeacherCourseManager::sharedManager()->setCourseUpWithCourseId(course_->courseId, done, failed);
        },
        [] { QBToast::showText(localized("置顶成功")); });
}

void MVCourseDetailController::setCourseShut(bool shut) {
    if (!isOwner())
        return;
    MVAnalyticsHelper::teacherEvent(kCourseLessonPageTeacherEvent, shut ? "t_tag_暂停售卖" : "t_tag_开始售卖");
    QBHub::showHubOnWindow();
    // The page is kept alive until the answer comes, and the course is captured separately so that
    // the flag lands on the one the request was about.
    auto keep = sharedFrom(this);
    auto course = course_;
    auto success = [keep, course, shut] {
        QBHub::hideHud();
        QBToast::showText(localized(shut ? "已暂停售卖，学生不能购买。" : "已开始售卖"));
        // In contrast to the favourite, the flag changes only once the server has agreed, so a
        // failure has nothing to restore. The cached heights go with it because the cells are
        // filled from this state.
        course->isShut = shut;
        keep->heights_.clear();
        keep->tableView()->reloadData();
    };
    auto failure = MVRequestWithHud::failure();
    if (shut)
        MVTeacherCourseManager::sharedManager()->closeCourseWithCourseId(course->courseId, success, failure);
    else
        MVTeacherCourseManager::sharedManager()->openCourseWithCourseId(course->courseId, success, failure);
}

void MVCourseDetailController::confirmDelete() {
    // Ownership is tested here and again in deleteCourse, as this second sheet may also stay open
    // across a change of account.
    if (!isOwner())
        return;
    auto weak = weakFrom(this);
    auto confirm = QBActionSheetItem::itemNormalWithTitle(
        localized("确认"), platform::weakCall(weak, &MVCourseDetailController::deleteCourse));
    confirm->setTextColor(MVPalette::kRed);
    QBActionSheetHelper::actionSheetWithTitle(localized("确认删除？"),
                                              {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

void MVCourseDetailController::deleteCourse() {
    if (!isOwner())
        return;
    QBHub::showHubOnWindow();
    auto keep = sharedFrom(this);
    MVTeacherCourseManager::sharedManager()->deleteCourse(
        course_, [keep](bool succeeded, const std::optional<std::string>& message) {
            QBHub::hideHud();
            // A failed deletion leaves the page open with its message; success goes back one page,
            // because the course shown no longer exists.
            if (!succeeded) {
                QBToast::showText(message.value_or(""));
                return;
            }
            QBToast::showText(localized("删除成功"));
            if (auto navigation = keep->navigationController())
                navigation->popViewControllerAnimated(true);
        });
}

// The form's delegate call; the form itself is not needed, so the work is left to the overload
// that takes just the course.
void MVCourseDetailController::editCourseController(MVCreateOrEditCourseController&,
                                                    const std::shared_ptr<MVCourseInfoModel>& updatedCourse) {
    editCourseController(updatedCourse);
}

void MVCourseDetailController::editCourseController(const std::shared_ptr<MVCourseInfoModel>& updatedCourse) {
    if (!updatedCourse)
        return;
    // The saved course takes the place of the old object, so requests still running on the old one
    // no longer fill what the page shows.
    course_ = updatedCourse;
    isBriefShowAll_ = false;
    // Cleared now because the page may reload when it reappears from the form, and again after the
    // answer, since rows measured in between used the form's values.
    heights_.clear();
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    auto keep = sharedFrom(this);
    // The new model fills itself in turn. The deal in the answer is not used, and the rating and
    // student lists made by detailLoaded remain.
    course_->getCourseDetailWithChannel(
        MVCourseEntryChannelDefault,
        [weak](const std::shared_ptr<MVCourseDealInfoModel>&) {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            self->courseDetailView_->setViewWithCourseDetail(self->course_);
            self->heights_.clear();
            self->tableView()->reloadData();
        },
        [keep](const QBError& error) { keep->detailFailed(error); });
}

// Helpers

void MVCourseDetailController::push(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    // A null screen, or a page outside any navigation stack, makes this a no-op, so callers need
    // not check what they pass.
    if (screen && navigation)
        navigation->pushViewController(screen, true);
}

void MVCourseDetailController::pushRegistered(const std::string& className, const nlohmann::json& arguments) {
    // The registry may hand back null, as this page's own maker does for a bad id, so the screen
    // is tested before it is configured.
    auto screen = MVScreenRegistry::makeScreen(className, arguments);
    if (screen)
        screen->setHidesBottomBarWhenPushed(true);
    push(screen);
}

void MVCourseDetailController::logEvent(const std::string& studentTag, const std::string& teacherTag) const {
    // The two editions log under different events, so callers pass both tags and the edition picks
    // one.
    if (MVAppConfigManager::isStudent())
        MVAnalyticsHelper::studentEvent(kCourseLessonPageStudentEvent, studentTag);
    else
        MVAnalyticsHelper::teacherEvent(kCourseLessonPageTeacherEvent, teacherTag);
}

void MVCourseDetailController::registerScreen() {
    MVScreenRegistry::registerScreen(
        kClassName, [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            // Both spellings of each key are accepted, and a value that is not positive counts as
            // absent. With course_id 0, courseId 42, refer -3 and referId -1, the page opens
            // course 42 with a refer id of 0. Without a positive course id no page is made.
            int64_t courseId = int64ValueForKey(arguments, "course_id");
            if (courseId <= 0)
                courseId = int64ValueForKey(arguments, "courseId");
            if (courseId <= 0)
                return nullptr;
            int64_t referId = int64ValueForKey(arguments, "refer");
            if (referId <= 0)
                referId = int64ValueForKey(arguments, "referId");
            auto page =
                initWithCourseId(courseId, std::max<int64_t>(referId, 0), boolValueForKey(arguments, "hasBought"));
            // The channel is set after construction but before the view loads, in time for the
            // first request in loadDetail to carry it.
            page->setChannel(int64ValueForKey(arguments, "channel", MVCourseEntryChannelDefault));
            page->setHidesBottomBarWhenPushed(true);
            return page;
        });
}
