// The official course page's bar and its flows: buying from the balance, the free trial call, the course call
// on a bought course and the booking of the chosen teacher.

#include "CourseUI/MVOfficialCourseDetailController.h"

#include "CourseUI/MVCoursePageActions.h"
#include "CourseUI/MVCourseRowsLayout.h"

#include "Call/MVCallManager.h"
#include "Course/MVCourseRequest.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Interface/Base/MVViewController.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"

using platform::localized;

// Brings the bar in line with the present purchase and call state, so it runs after each change to
// either: the first load, a purchase, a call that starts or ends. Repeated calls do no harm, since
// both branches set the title, both images and the reserve button's visibility.
void MVOfficialCourseDetailController::setButtonTitle() {
    MV_CHECK_MAIN_LOOP();
    // The teacher edition's bar never changes once the page is built.
    if (!MVAppConfigManager::isStudent())
        return;
    auto call = bnCall();
    auto reserve = bnReserve();
    // No bar has been built yet, so there is nothing to draw.
    if (!call)
        return;
    auto& skin = *QBSkin::sharedManager();
    call->setBackgroundImage(skin.imageForKey("color_00bf2a"), ui::ControlStateNormal);
    call->setBackgroundImage(skin.imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    if (hasBuyCourse()) {
        // With a valid purchase the button calls. Idle shows the minutes left, dialing has a text
        // of its own, and any other status reads as a voice call in progress.
        const int64_t status = MVCallManager::sharedManager()->status();
        std::string title;
        if (status == kCallStatusIdle)
            title = MVCourseRowsLayout::format("呼叫(剩余%@分钟)", {courseDealInfo_->leftByMinuteString()});
        else if (status == kCallStatusDialing)
            title = localized("正在呼叫中...");
        else
            title = localized("正在语音通话...");
        call->setTitle(title, ui::ControlStateNormal);
        call->setImage(skin.imageForKey("icon_phone_white"), ui::ControlStateNormal);
        call->setImage(skin.imageForKey("icon_phone_white"), ui::ControlStateHighlighted);
        if (reserve)
            reserve->setHidden(false);
    } else {
        call->setTitle(MVCourseRowsLayout::format("购买课程(￥%@)", {course_->priceString()}), ui::ControlStateNormal);
        // The same button may have shown the phone icon for a purchase that is no longer valid, so
        // both images are cleared and not just left alone.
        call->setImage(nullptr, ui::ControlStateNormal);
        call->setImage(nullptr, ui::ControlStateHighlighted);
        if (reserve)
            reserve->setHidden(true);
    }
    if (auto servicer = bnServicer())
        servicer->setHidden(servicerButtonHidden());
    // Comes last because layoutBottomBar gives space to the visible buttons, and the lines above
    // decide which of them are visible.
    layoutBottomBar();
}

// One button with two meanings, told apart by the same hasBuyCourse test that chose its title in
// setButtonTitle: call on a bought course, otherwise buy it.
void MVOfficialCourseDetailController::onCall() {
    MV_CHECK_MAIN_LOOP();
    if (hasBuyCourse()) {
        event("点击呼叫");
        withTeacher([](MVOfficialCourseDetailController& page) { page.startCallTrial(false); });
        return;
    }
    event("点击购买课程");
    // A course with levels needs one chosen before it is bought. The chooser's callback then
    // carries on to buyCourse, while a course without levels goes there directly.
    if (!course_->levels.empty() && !selectedLevel_) {
        chooseLevel([](MVOfficialCourseDetailController& page) {
            // Leaves the chooser before buyCourse puts up its alert, so the purchase is confirmed
            // on this page.
            page.popChooser(true);
            page.tableView()->reloadData();
            page.buyCourse();
        });
        return;
    }
    buyCourse();
}

// Asks for confirmation, then buys with the chosen level and teacher. buying_ is held from before
// the alert until the user cancels or the request answers, so each of those three endings has to
// clear it.
void MVOfficialCourseDetailController::buyCourse() {
    MV_CHECK_MAIN_LOOP();
    // One purchase at a time: a second tap while the alert is up or the request runs buys nothing more.
    if (buying_)
        return;
    buying_ = true;
    // The confirm path holds the page strongly, so that a paid request still finds it when the
    // reply comes. The cancel path just resets a flag and makes do with a weak page.
    auto self = sharedFrom(this);
    auto weak = weakFrom(this);
    // The confirmation names the exact amount taken: whole yuan would understate a price with cents.
    MVAlertViewHelper::alertViewWithTitle(
        localized("购买课程_alert"),
        MVCourseRowsLayout::format("系统将从您的禾鸥余额中扣除￥%@购买课程，课程需在有效期内完成。",
                                   {course_->chargePriceString()}),
        localized("取消"), localized("确认购买"),
        [weak] {
            if (auto page = weak.lock())
                page->buying_ = false;
        },
        [self] {
            // Covers the window while the request runs; both the success and the failure callback
            // have to take it down again.
            QBHub::showHubOnWindow();
            const auto& page = *self;
            MVCourseRequest::buyOfficialCourseWithCourseId(
                page.course_->courseId, page.referId_, page.channel_,
                page.selectedLevel_ ? page.selectedLevel_->levelId : 0,
                page.selectedTeacher_ ? page.selectedTeacher_->mid : 0, MVCourseDealTypeBought,
                [self](const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
                    QBHub::hideHud();
                    self->buying_ = false;
                    QBToast::showText(localized("购买成功，请在“我的”界面查看。"));
                    // A reply without a purchase leaves the page's purchase as it was.
                    if (courseDealInfo)
                        self->courseDealInfo_ = self->adopt(courseDealInfo);
                    self->tableView()->reloadData();
                    self->setButtonTitle();
                    // Buying leads straight on to booking: with a teacher chosen the booking
                    // screen opens, otherwise an official course shows the teacher chooser first.
                    self->onReserve();
                    self->event("确认购买课程");
                },
                [self](const QBError& error) {
                    QBHub::hideHud();
                    self->buying_ = false;
                    // Any error other than a low balance ends with its message. A low balance
                    // offers the recharge screen instead; the purchase is not repeated afterwards,
                    // so the user has to tap buy again.
                    if (!MVCourseRequest::isBalanceTooLow(error)) {
                        QBToast::showText(error.errMessage.value_or(""));
                        return;
                    }
                    MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
                        localized("您的余额不足，请充值"), "", true, localized("取消"), localized("立即充值"), {},
                        [self] {
                            auto recharge = MVScreenRegistry::makeScreen(kRechargeScreenClass);
                            // The recharge screen is presented as the root of a navigation of its
                            // own, with no page before it to go back to, so it needs a dismiss
                            // button.
                            if (auto screen = std::dynamic_pointer_cast<MVViewController>(recharge))
                                screen->setShowDismissButton(true);
                            if (recharge)
                                self->presentViewController(std::make_shared<MVNavigationController>(recharge), true);
                        });
                });
        });
}

// The trial needs a teacher first; withTeacher runs the request at once if one is chosen, or after
// the chooser.
void MVOfficialCourseDetailController::onFreeTrial() {
    MV_CHECK_MAIN_LOOP();
    event("点击免费试听");
    withTeacher([](MVOfficialCourseDetailController& page) { page.requestTrialCall(); });
}

// Asks the service for a purchase of the free trial type, then calls on it. It uses the same
// request as buyCourse but without confirmation, as no money is taken. The page is held until the
// reply arrives.
void MVOfficialCourseDetailController::requestTrialCall() {
    MV_CHECK_MAIN_LOOP();
    QBHub::showHubOnWindow();
    auto self = sharedFrom(this);
    MVCourseRequest::buyOfficialCourseWithCourseId(
        course_->courseId, referId_, channel_, selectedLevel_ ? selectedLevel_->levelId : 0,
        selectedTeacher_ ? selectedTeacher_->mid : 0, MVCourseDealTypeFreeTrial,
        [self](const std::shared_ptr<MVCourseDealInfoModel>& trial) {
            QBHub::hideHud();
            if (!trial) {
                // Nothing to call on: the service named no trial.
                self->tableView()->reloadData();
                return;
            }
            // startCallTrial reads courseDealInfo_, so the trial has to be stored before the call
            // starts.
            self->courseDealInfo_ = self->adopt(trial);
            self->startCallTrial(true);
        },
        // A trial costs nothing: a low balance is only a message here.
        MVRequestWithHud::failure());
}

// Common end of the bought course call and the trial call. It works from the page's own
// selectedTeacher_ and courseDealInfo_, which callers must have set.
void MVOfficialCourseDetailController::startCallTrial(bool /*isTrial*/) {
    MV_CHECK_MAIN_LOOP();
    auto manager = MVCallManager::sharedManager();
    // With a call already under way no second one is started; the user is taken back to the
    // running call's page.
    if (manager->status() != kCallStatusIdle) {
        manager->showCallPage();
        return;
    }
    if (!selectedTeacher_ || !courseDealInfo_) {
        QBToast::showText(localized(kNoTeacherText));
        return;
    }
    // The call may outlast the page, so its status callback holds the page weakly and does nothing
    // once the page is gone.
    auto weak = weakFrom(this);
    manager->startCourseCallToUser(selectedTeacher_, courseDealInfo_, [weak](int64_t status) {
        auto self = weak.lock();
        if (!self)
            return;
        // A teacher reported online is marked busy, because this call now occupies them; any other
        // status is taken over as it is. The table and the bar are then redrawn to match.
        if (self->selectedTeacher_)
            self->selectedTeacher_->status =
                static_cast<int>(status == MVCallManager::kPeerStatusOnline ? MVCallManager::kPeerStatusBusy : status);
        self->tableView()->reloadData();
        self->setButtonTitle();
    });
}

void MVOfficialCourseDetailController::onReserve() {
    MV_CHECK_MAIN_LOOP();
    withTeacher([](MVOfficialCourseDetailController& page) { page.reserveTeacher(); });
}

// Opens the booking screen for the chosen teacher. It expects withTeacher to have settled the
// choice and quietly returns if there is none.
void MVOfficialCourseDetailController::reserveTeacher() {
    MV_CHECK_MAIN_LOOP();
    if (!selectedTeacher_)
        return;
    // A verifyStatus of 0 passes. Any other value stops the booking with a message, unless the app
    // configuration lists this teacher's id as an exception.
    if (selectedTeacher_->verifyStatus != 0 && !MVAppConfigManager::isTeatTeacherWithId(selectedTeacher_->mid)) {
        QBToast::showText(localized("该老师没有审核通过，不能预约。"));
        return;
    }
    // The booking screen reads a plain person in the service's keys; a teacher's own form nests it.
    const auto person = MVUserModel::userWithuser(selectedTeacher_)->responseJSONDictionary();
    // If the person cannot be turned into JSON, an empty object is sent in its place, so the
    // "user" argument is present either way.
    pushViewController(MVScreenRegistry::makeScreen(kScheduleScreenClass,
                                                    {{"user", person.value_or(nlohmann::json::object())}},
                                                    selectedTeacher_->name.value_or("")));
}

// ---- menu, customer service and help

void MVOfficialCourseDetailController::onMore() {
    // Builds the menu afresh on each tap, so the favourite entry names the action that fits the
    // course's present state. Sharing is offered to everybody, favourites in the student edition
    // alone.
    MV_CHECK_MAIN_LOOP();
    // The menu entries hold the page weakly: an open sheet does not keep it alive, and a tap after
    // it is gone does nothing.
    auto weak = weakFrom(this);
    QBActionSheetHelper::Items items;
    items.push_back(QBActionSheetItem::itemNormalWithTitle(
        localized("分享"), platform::weakCall(weak, &MVOfficialCourseDetailController::onShare)));
    if (MVAppConfigManager::isStudent())
        items.push_back(QBActionSheetItem::itemNormalWithTitle(
            localized(course_->isFavorite ? "取消收藏_more" : "收藏_more"),
            platform::weakCall(weak, &MVOfficialCourseDetailController::onFavorite)));
    items.push_back(QBActionSheetItem::itemCancelWithTitle(localized("取消")));
    QBActionSheetHelper::actionSheetWithTitle("", items)->show();
}

void MVOfficialCourseDetailController::onShare() {
    MV_CHECK_MAIN_LOOP();
    MVCoursePageActions::shareCourse(course_);
    event("点击分享");
}

void MVOfficialCourseDetailController::onFavorite() {
    MV_CHECK_MAIN_LOOP();
    // The tap is counted when toggleFavorite answers true; otherwise no event is sent.
    if (MVCoursePageActions::toggleFavorite(course_, channel_))
        event("点击收藏");
}

// servicer_ is filled by loadServicer. Until then servicerButtonHidden keeps the button out of
// sight, so this normally runs with an account at hand.
void MVOfficialCourseDetailController::onServicer() {
    MV_CHECK_MAIN_LOOP();
    MVCoursePageActions::openServicerChat(sharedFrom(this), servicer_, course_);
}

void MVOfficialCourseDetailController::onQuestionMark() {
    MV_CHECK_MAIN_LOOP();
    MVWebPageJumpHelper::pushStaticWebPageWithType(kCourseRulesPageType);
}

// Reached from the ratings header in didSelectRowAtIndexPath, when the course has more ratings
// than the page shows. The screen is looked up by name and gets the course id as its argument.
void MVOfficialCourseDetailController::onRateDetail() {
    MV_CHECK_MAIN_LOOP();
    pushViewController(MVScreenRegistry::makeScreen(kRateDetailScreenClass, {{"courseId", course_->courseId}}));
}
