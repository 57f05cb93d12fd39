/*
 * Shows a teacher's time slots as a grid where the signed-in person can book a free slot, cancel
 * their own or open the page of whoever holds one. buildModel loads the slots; section 0 carries
 * the top header and the days follow from section 1. A successful booking or cancellation edits
 * the shared reserve object and redraws its cell without a new load. If the load brings no days, a
 * message panel appears instead, and sending from it leaves this screen for a chat. Network and
 * alert callbacks hold the screen weakly.
 */
#include "BookingUI/MVOtherScheduleViewController.h"

#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVScheduleDayTagView.h"
#include "BookingUI/MVScheduleHeaderView.h"

#include "Booking/MVReserveRequest.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatManager.h"

#include "Base/MVUtils.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using platform::localized;

constexpr double kSideInset = 15;
constexpr double kMessageTextHeight = 100;
constexpr double kSendButtonHeight = 44;

void logScheduleTag(const std::string& tag) {
    MVAnalyticsHelper::studentEvent(MVOtherScheduleViewController::kEvent, tag);
}

// The signed-in person as a booking names them: the account's own name and avatar where the account has them.
std::shared_ptr<MVUserModel> signedInPerson() {
    auto service = QBAccountService::shared();
    auto me = MVUserModel::create();
    me->mid = service->mid();
    me->name = service->name();
    me->identityType = MVAppConfigManager::currectIdentityType();
    // Avatar and gender are available only when the service is an MVAccountManager. With another
    // service the cast gives null and the person keeps just the id, name and identity type.
    if (auto account = std::dynamic_pointer_cast<MVAccountManager>(service)) {
        me->avatarThumbUrl = account->avatarThumbUrl();
        me->avatarOriUrl = account->avatarOriUrl();
        me->gender = static_cast<int>(account->gender());
    }
    return me;
}

} // namespace

MVOtherScheduleViewController::MVOtherScheduleViewController(std::shared_ptr<MVUserModel> user)
    : user_(user ? std::move(user) : MVUserModel::create()) {}

// Two templates are nested: the inner one takes the time zone name, and its result fills the
// placeholder of the outer one. For a zone named GMT+8 the brackets hold the sentence saying that
// times are shown in GMT+8.
std::string MVOtherScheduleViewController::headerTitle() {
    MV_CHECK_MAIN_LOOP();
    return platform::fillPlaceholders(
        localized("请选择最近可预约时间（%@）"),
        {platform::fillPlaceholders(localized("所有时间均按 “%@” 时区显示"), {MVUtils::localTimeZoneName()})});
}

// The header views and the cell are registered before buildModel, because the reload after a
// successful load dequeues them by these names. buildMessageView also has to come first, since the
// load's success callback uses messageView_ and textView_.
void MVOtherScheduleViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("预约老师"));
    auto grid = collectionView();
    grid->setBackgroundColor(ui::Color::whiteColor());
    grid->registerNibForSupplementaryViewOfKind([] { return MVScheduleHeaderView::view(); },
                                                ui::kCollectionElementKindSectionHeader,
                                                MVScheduleHeaderView::kClassName);
    // Both header views share the section header kind and differ only in their reuse name, by
    // which viewForSupplementaryElementOfKind picks one.
    grid->registerNibForSupplementaryViewOfKind([] { return MVScheduleDayTagView::view(); },
                                                ui::kCollectionElementKindSectionHeader,
                                                MVScheduleDayTagView::kClassName);
    grid->registerNibForCellWithReuseIdentifier([] { return MVScheduleTimeForUserCell::cell(); },
                                                MVScheduleTimeForUserCell::kClassName);
    buildMessageView();
    buildModel();
}

// Creates the panel hidden; buildModel's success callback reveals it when there are no days. No
// frames are set here, because they depend on the view's width and are worked out in
// viewDidLayoutSubviews.
void MVOtherScheduleViewController::buildMessageView() {
    messageView_ = ui::View::create();
    messageView_->setBackgroundColor(ui::Color::whiteColor());
    messageView_->setHidden(true);
    sHintLabel_ = ui::View::create<ui::Label>();
    sHintLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    sHintLabel_->setTextColor(MVPalette::kTextGray);
    // Zero lifts the limit on lines, so the hint can wrap and its measured height grows with the
    // text.
    sHintLabel_->setNumberOfLines(0);
    sHintLabel_->setText(localized("老师还没有开放预约时间，可以给老师发消息约课哦~"));
    textView_ = ui::View::create<MVReserveTextView>();
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    // shared_from_this needs the controller to be owned by a shared_ptr already, so this method
    // cannot be called from the constructor.
    textView_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    bnSendMessage_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnSendMessage_->setBackgroundColor(MVPalette::kGreen);
    bnSendMessage_->layer().setCornerRadius(4);
    bnSendMessage_->setTitle(localized("发送"), ui::ControlStateNormal);
    bnSendMessage_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnSendMessage_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    bnSendMessage_->addAction(platform::weakCall(weakFrom(this), [](MVOtherScheduleViewController& self, ui::Control&,
                                                                    const ui::Event*) { self.onSendMessage(); }),
                              ui::ControlEventTouchUpInside);
    messageView_->addSubview(sHintLabel_);
    messageView_->addSubview(textView_);
    messageView_->addSubview(bnSendMessage_);
    view()->addSubview(messageView_);
}

void MVOtherScheduleViewController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidLayoutSubviews();
    // The panel takes the place of the slots, under the top header.
    const double width = view()->bounds().size.width;
    const double inner = width - 2 * kSideInset;
    // The hint is measured first because everything below is stacked on its height. With a width
    // of 375 and a hint 18 high, inner is 345, the text view starts at 33, the button at 153, and
    // the panel is 212 high, including 15 points below the button.
    const double hintHeight = sHintLabel_->sizeThatFits({inner, 0}).height;
    sHintLabel_->setFrame({kSideInset, 0, inner, hintHeight});
    textView_->setFrame({kSideInset, hintHeight + 15, inner, kMessageTextHeight});
    bnSendMessage_->setFrame({kSideInset, hintHeight + 15 + kMessageTextHeight + 20, inner, kSendButtonHeight});
    // The panel's top uses the same header height as referenceSizeForHeaderInSection gives section
    // 0, so a change to one must keep the other in step.
    messageView_->setFrame({0, MVCustomCollectionViewController::kTopInset + MVScheduleHeaderView::kHeight, width,
                            hintHeight + 15 + kMessageTextHeight + 20 + kSendButtonHeight + 15});
}

void MVOtherScheduleViewController::buildModel() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The model is stored before the request starts, because the success callback reads the days
    // back through this member.
    otherScheduleModel_ = MVOtherScheduleModel::initWithUserId(user_->mid);
    auto weak = weakFrom(this);
    otherScheduleModel_->getOtherScheduleWithSuccess(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            // Only a successful load without days opens the panel, with the model's default
            // message already in the text view for the user to edit. After a failed load the panel
            // stays hidden.
            if (self->otherScheduleModel_->days().empty()) {
                self->messageView_->setHidden(false);
                self->textView_->setText(self->otherScheduleModel_->defaultMessageString.value_or(""));
                logScheduleTag("s_tag_没有预约时间时页面展示");
            }
            self->collectionView()->reloadData();
        },
        [weak](const QBError& error) {
            QBToast::showText(error.errMessage.value_or(""));
            // No endless spinner: the screen shows what it has, the top header.
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
        });
}

// ---- the grid

long MVOtherScheduleViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    MV_CHECK_MAIN_LOOP();
    // The extra section is the top header's, so it exists even before a model does. Three days
    // give four sections.
    return static_cast<long>(otherScheduleModel_ ? otherScheduleModel_->days().size() : 0) + 1;
}

// A section that maps to no loaded day has no items. This covers the top header's section and the
// time before the model exists.
long MVOtherScheduleViewController::numberOfItemsInSection(ui::CollectionView&, long section) {
    MV_CHECK_MAIN_LOOP();
    const long index = indexAtSection(section);
    if (index < 0 || !otherScheduleModel_ || index >= static_cast<long>(otherScheduleModel_->days().size()))
        return 0;
    return static_cast<long>(otherScheduleModel_->days()[static_cast<size_t>(index)].size());
}

std::shared_ptr<ui::CollectionViewCell> MVOtherScheduleViewController::cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                                              ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVScheduleTimeForUserCell>(
        grid.dequeueReusableCellWithReuseIdentifier(MVScheduleTimeForUserCell::kClassName, indexPath));
    const long index = indexAtSection(indexPath.section);
    // The model is not tested for null here: without one numberOfItemsInSection reports no items,
    // so no cell is asked for. A position outside the loaded days returns the cell unfilled.
    if (!cell || index < 0 || index >= static_cast<long>(otherScheduleModel_->days().size()))
        return cell;
    const auto& day = otherScheduleModel_->days()[static_cast<size_t>(index)];
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(day.size()))
        return cell;
    // The controller passes itself as the cell's delegate, which is how taps arrive in
    // scheduleTimeForUserCell.
    cell->setCellWithReserve(day[static_cast<size_t>(indexPath.item())],
                             std::dynamic_pointer_cast<MVScheduleTimeForUserCellDelegate>(shared_from_this()));
    return cell;
}

std::shared_ptr<ui::CollectionReusableView>
MVOtherScheduleViewController::viewForSupplementaryElementOfKind(ui::CollectionView& grid, const std::string& kind,
                                                                 ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (kind != ui::kCollectionElementKindSectionHeader)
        return nullptr;
    // Section 0 takes the top header with the time zone note, and the later sections take a day
    // tag.
    if (indexPath.section == 0) {
        auto header = std::dynamic_pointer_cast<MVScheduleHeaderView>(
            grid.dequeueReusableSupplementaryViewOfKind(kind, MVScheduleHeaderView::kClassName, indexPath));
        if (header)
            header->setTitle(headerTitle());
        return header;
    }
    auto tag = std::dynamic_pointer_cast<MVScheduleDayTagView>(
        grid.dequeueReusableSupplementaryViewOfKind(kind, MVScheduleDayTagView::kClassName, indexPath));
    const long index = indexAtSection(indexPath.section);
    if (tag && index >= 0 && index < static_cast<long>(otherScheduleModel_->days().size())) {
        const auto& day = otherScheduleModel_->days()[static_cast<size_t>(index)];
        // The first slot names the whole day, so the slots within one inner list must belong to
        // the same day. An empty list gives an empty title instead of a call to front(), which
        // would be undefined.
        tag->setTitle(day.empty() ? std::string() : day.front()->readableDayAndWeek());
    }
    return tag;
}

std::optional<ui::Size>
MVOtherScheduleViewController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&, ui::IndexPath) {
    // The slot width depends on the screen's width, not the grid's: from kWideScreen upwards the
    // wide size is used, below it the narrow one. The height is the same for both.
    MV_CHECK_MAIN_LOOP();
    const bool wide = ui::Screen::main().size().width >= kWideScreen;
    return ui::Size{wide ? kWideSlotWidth : kNarrowSlotWidth, kSlotHeight};
}

std::optional<ui::EdgeInsets> MVOtherScheduleViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    // The top inset is zero, so the slots begin directly under their day tag; the bottom inset
    // separates them from the next day.
    return ui::EdgeInsets{0, kSideInset, kSideInset, kSideInset};
}

std::optional<double> MVOtherScheduleViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                         ui::CollectionViewLayout&,
                                                                                         long) {
    MV_CHECK_MAIN_LOOP();
    return kLineSpacing;
}

std::optional<double> MVOtherScheduleViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                              ui::CollectionViewLayout&,
                                                                                              long) {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? kPadItemSpacing : 0;
}

std::optional<ui::Size> MVOtherScheduleViewController::referenceSizeForHeaderInSection(ui::CollectionView& grid,
                                                                                       ui::CollectionViewLayout&,
                                                                                       long section) {
    MV_CHECK_MAIN_LOOP();
    return ui::Size{grid.bounds().size.width,
                    section == 0 ? MVScheduleHeaderView::kHeight : MVScheduleDayTagView::kHeight};
}

// Finds the slot by object identity, not by time or id, so it must be called with an object from
// the model's own lists. If it is not there, nothing is redrawn.
void MVOtherScheduleViewController::reloadReserve(const MVReserveModel& reserve) {
    const auto& days = otherScheduleModel_->days();
    for (size_t d = 0; d < days.size(); ++d)
        for (size_t i = 0; i < days[d].size(); ++i)
            if (days[d][i].get() == &reserve) {
                // Days start at section 1, hence the added one: the third slot of the first day is
                // item 2 in section 1.
                collectionView()->reloadItemsAtIndexPaths(
                    {ui::IndexPath::forItem(static_cast<long>(i), static_cast<long>(d) + 1)});
                return;
            }
}

// ---- taps on slots

void MVOtherScheduleViewController::scheduleTimeForUserCell(MVScheduleTimeForUserCell&,
                                                            const std::shared_ptr<MVReserveModel>& reserve) {
    MV_CHECK_MAIN_LOOP();
    if (!reserve)
        return;
    // The order of the tests matters: the holder's id is compared only for a slot that is not
    // free. A slot held by the signed-in person leads to cancelling, one held by somebody else to
    // that person's page.
    if (reserve->isFree())
        confirmReserve(reserve);
    else if (reserve->occupyId == QBAccountService::shared()->mid())
        pushCancelReserve(reserve);
    else
        pushOccupyPage(reserve);
}

// Nothing is booked until the alert is confirmed. The handler keeps the reserve alive itself but
// holds the screen weakly, so the confirmation is logged even if the screen has gone, while the
// booking is then not sent.
void MVOtherScheduleViewController::confirmReserve(const std::shared_ptr<MVReserveModel>& reserve) {
    logScheduleTag("s_tag_点击时间段预约");
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("确认预约") + "(" + reserve->readableHourAndMinute() + ")",
                                          MVAppConfigManager::sharedManager()->subscribeReserveConfirmContent(),
                                          localized("取消"), localized("确认预约"), nullptr, [weak, reserve] {
                                              logScheduleTag("s_tag_点击alert的确认预约");
                                              if (auto self = weak.lock())
                                                  self->subscribeReserve(reserve);
                                          });
}

// Books the slot behind a blocking indicator, which both callbacks hide first. The reserve is
// changed only once the server has accepted, so a failed request leaves the cell as it was.
void MVOtherScheduleViewController::subscribeReserve(const std::shared_ptr<MVReserveModel>& reserve) {
    QBHub::showHubOnWindow();
    // The account that asked is the one that booked, whoever is signed in when the answer comes.
    auto me = signedInPerson();
    auto weak = weakFrom(this);
    MVReserveRequest::subscribeWithOwnerId(
        reserve->ownerId, reserve->stamp,
        [weak, reserve, me] {
            QBHub::hideHud();
            QBToast::showText(localized("预约成功，请在我的预约里查看"));
            // Both fields change together: the tap handler compares occupyId, while pushOccupyPage
            // reads occupy. They are set before the reload so that the redrawn cell sees the new
            // holder.
            reserve->occupy = me;
            reserve->occupyId = me->mid;
            if (auto self = weak.lock())
                self->reloadReserve(*reserve);
            // Posted even if this screen is gone, because the booking has happened and observers
            // elsewhere may need to know.
            platform::NotificationCenter::defaultCenter().post(kNotificationConfirmReserve);
        },
        [weak](const QBError& error) {
            QBHub::hideHud();
            auto self = weak.lock();
            // The recharge offer needs a live screen to present from. If the screen is gone, a low
            // balance falls through to the plain error toast like any other failure.
            if (MVReserveRequest::isBalanceTooLow(error) && self) {
                self->offerRecharge();
                return;
            }
            QBToast::showText(error.errMessage.value_or(""));
        });
}

void MVOtherScheduleViewController::offerRecharge() {
    logScheduleTag("s_tag_充值alert弹出");
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
        localized("你的余额不足，请充值"), "", true, localized("取消"), localized("立即充值"), nullptr, [weak] {
            logScheduleTag("s_tag_点击立即充值");
            auto self = weak.lock();
            // The screen is made by its registered name, and a null result ends the handler
            // without presenting anything. The log entry above is written in either case.
            auto recharge = MVScreenRegistry::makeScreen("MVRechargeController", {{"showDismissButton", true}});
            if (!self || !recharge)
                return;
            if (auto screen = std::dynamic_pointer_cast<MVViewController>(recharge))
                screen->setShowDismissButton(true);
            // The recharge screen is presented modally, so it gets a navigation controller of its
            // own.
            self->presentViewController(std::make_shared<MVNavigationController>(recharge), true);
        });
}

void MVOtherScheduleViewController::pushCancelReserve(const std::shared_ptr<MVReserveModel>& reserve) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto cancel = std::make_shared<MVCancelReserveController>(reserve);
    auto weak = weakFrom(this);
    // Runs when the cancel screen reports success. Clearing both holder fields before the reload
    // lets the cell redraw without its holder, and the data is updated even if this screen no
    // longer exists.
    cancel->setCancelReserveSuccessBlock([weak, reserve] {
        reserve->occupy = nullptr;
        reserve->occupyId = 0;
        if (auto self = weak.lock())
            self->reloadReserve(*reserve);
    });
    navigation->pushViewController(cancel, true);
}

void MVOtherScheduleViewController::pushOccupyPage(const std::shared_ptr<MVReserveModel>& reserve) {
    auto person = reserve->occupy;
    if (!person) {
        // The reply did not name the student: the page loads the person by id.
        person = MVUserModel::create();
        person->mid = reserve->occupyId;
        person->identityType = 1;
    }
    // The route may give no page, and this controller may have no navigation controller; in both
    // cases the tap has no effect.
    auto page = MVUserPageRoute::userDetailControllerWithUser(person);
    auto navigation = navigationController();
    if (page && navigation)
        navigation->pushViewController(page, true);
}

// ---- the message to a teacher without slots

bool MVOtherScheduleViewController::textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange,
                                                                    const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    // The Send key arrives as a lone newline. Returning false keeps it out of the text, while
    // pasted text that merely contains line breaks is inserted as usual.
    if (replacementText == "\n") {
        onSendMessage();
        return false;
    }
    return true;
}

// Reached from both the button and the Send key. An empty text brings a toast and leaves the
// screen open; otherwise the message is sent, this screen is popped and the chat is presented.
void MVOtherScheduleViewController::onSendMessage() {
    MV_CHECK_MAIN_LOOP();
    const std::string text = textView_->text();
    if (text.empty()) {
        QBToast::showText(localized("请填写消息内容"));
        return;
    }
    view()->endEditing(true);
    logScheduleTag("s_tag_没有预约时发生消息成功");
    auto self = std::dynamic_pointer_cast<MVChatSessionBaseDelegate>(shared_from_this());
    // The session wants a delegate, so the controller lends itself and withdraws right after
    // sending, because it is about to leave the screen. Without a session nothing is sent, but the
    // navigation below still happens.
    chatSession_ = MVChatManager::sharedManager()->sessionSingleWithUser(user_, self);
    if (chatSession_) {
        chatSession_->sendTextWithContent(text, false, {});
        chatSession_->removeDelegate(this);
    }
    // Holds the controller through the pop, which may release its other owners, because user_ is
    // still read afterwards to build the chat screen.
    auto keep = shared_from_this();
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    // The user travels to the chat screen as JSON; a model that yields none is passed as an empty
    // object.
    auto chat = MVScreenRegistry::makeScreen(
        "MVChatSingleController", {{"user", user_->responseJSONDictionary().value_or(nlohmann::json::object())}});
    // Looked up after the pop, so that the chat is presented from the screen on top at that moment
    // and not from this departing one.
    auto top = QBViewControllerUtils::topViewController();
    if (chat && top)
        top->presentViewController(std::make_shared<MVNavigationController>(chat), true);
}
