/*
 * Shows one group's card to somebody who may not belong to it, with a single button whose meaning
 * depends on membership. viewDidLoad builds two static rows and the button, covers them with a
 * loading hint and then sends the one request. Its answer goes to showBrief, which fills the
 * labels, fits the row heights, passes the membership on and lifts the hint. chatGroupBrief_ is
 * the state refreshButton and onJoin share: null or not a member means apply, member means open
 * the chat. The screen refers to its views weakly, so they live as long as the view tree holds
 * them.
 */
#include "ChatGroupUI/MVChatGroupBriefController.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "ChatGroup/MVChatGroupManager.h"
#include "ChatGroup/MVChatGroupRequest.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Base/Services/QBAccountService.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <string>

namespace {

using A = ui::LayoutAttribute;
using NavBar = UIViewControllerCustomNavigationBar;
using platform::localized;

constexpr double kBriefRowPadding = 15;
constexpr double kBriefNameFontSize = 17;
constexpr double kBriefNumFontSize = 14;
constexpr double kBriefSignFontSize = 14;
constexpr double kBriefButtonFontSize = 17;
constexpr double kBriefLineHeight = 0.5;

} // namespace

MVChatGroupBriefController::MVChatGroupBriefController(int64_t dialogId) : dialogId_(dialogId) {}

void MVChatGroupBriefController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    view()->setBackgroundColor(MVChatGroupStyle::kBriefBackground);
    tableView()->setBackgroundColor(MVChatGroupStyle::kBriefBackground);
    NavBar::qb_navigationItem(*this)->setTitle(localized("群邀请"));
    buildTableView();
    buildButton();
    // buildButton sets neither title nor colours, so this has to follow it; showBrief calls it
    // again once the membership is known.
    refreshButton();
    // Opened from a link, the page is the first of a stack presented for it alone: it closes as a whole.
    if (auto navigation = navigationController();
        navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this) {
        // When another screen lies beneath this one the step is skipped, and the left button stays
        // as the base class left it.
        NavBar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weakFrom(this), [](MVChatGroupBriefController& self) { self.dismissSelf(); }));
    }
    // The hint covers the button too: nobody asks to join a group that did not load.
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // Comes last because the reply writes into the rows, the button and the hint set up above.
    loadBrief();
}

void MVChatGroupBriefController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLayoutSubviews();
    const ui::Rect bounds = view()->bounds();
    if (auto button = bnJoin())
        button->setFrame({0, bounds.size.height - kButtonHeight, bounds.size.width, kButtonHeight});
    if (auto line = lineView())
        line->setFrame({0, bounds.size.height - kButtonHeight - kBriefLineHeight, bounds.size.width, kBriefLineHeight});
}

void MVChatGroupBriefController::buildTableView() {
    using namespace MVCellLayout;
    auto& table = *tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The button covers the foot of the view, so the table keeps a bottom inset of the same height
    // and the end of a long introduction can be scrolled clear of it.
    table.setContentInset({kTopInset, 0, kButtonHeight, 0});
    table.setScrollIndicatorInsets({kTopInset, 0, kButtonHeight, 0});

    auto head = std::make_shared<QBTableViewCell>();
    head->setFrame({0, 0, ui::Screen::main().size().width, kAvatarSide + 2 * kBriefRowPadding});
    head->setSeparatorTopHidden(true);
    head->setSeparatorBottomHidden(false);
    head->setEnableHighlighted(false);
    const auto& headContent = head->contentView();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    add(headContent, avatar);
    pin(avatar, A::Left, headContent, A::Left, kMargin);
    pin(avatar, A::Top, headContent, A::Top, kBriefRowPadding);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);
    // Closes the vertical chain that heightToFit measures: 15 above, 60 of avatar and 15 below
    // make a row of 90.
    pin(headContent, A::Bottom, avatar, A::Bottom, kBriefRowPadding);
    auto name = label(kBriefNameFontSize, MVChatGroupStyle::kGroupName);
    name->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(headContent, name);
    pin(name, A::Left, avatar, A::Right, kMargin);
    pin(name, A::Right, headContent, A::Right, -kMargin);
    // Name and count both hang from the avatar's centre line, the name ending 2 above it and the
    // count starting 4 below, so they stay 6 apart whatever the fonts measure.
    pin(name, A::Bottom, avatar, A::CenterY, -2);
    auto num = label(kBriefNumFontSize, MVChatGroupStyle::kGroupDetail);
    add(headContent, num);
    pin(num, A::Left, name, A::Left);
    pin(num, A::Right, headContent, A::Right, -kMargin);
    pin(num, A::Top, avatar, A::CenterY, 4);

    auto signRow = std::make_shared<QBTableViewCell>();
    signRow->setFrame({0, 0, ui::Screen::main().size().width, 44});
    signRow->setSeparatorsHidden(true);
    signRow->setEnableHighlighted(false);
    signRow->setContentViewNormalColor(MVChatGroupStyle::kBriefBackground);
    signRow->setCellBackgroundColor(MVChatGroupStyle::kBriefBackground);
    const auto& signContent = signRow->contentView();
    auto sign = label(kBriefSignFontSize, MVChatGroupStyle::kGroupSign);
    sign->setNumberOfLines(0);
    // A label with unlimited lines needs a wrapping width before it can report its height. This
    // one matches the left and right pins below, so the measured height fits the drawn text;
    // change them together.
    sign->setPreferredMaxLayoutWidth(ui::Screen::main().size().width - 2 * kMargin);
    add(signContent, sign);
    pin(sign, A::Left, signContent, A::Left, kMargin);
    pin(sign, A::Right, signContent, A::Right, -kMargin);
    pin(sign, A::Top, signContent, A::Top, kBriefRowPadding);
    pin(signContent, A::Bottom, sign, A::Bottom, kBriefRowPadding);

    // Fits the rows while the labels are still empty; showBrief does it again with the text in
    // place.
    head->heightToFit();
    signRow->heightToFit();
    // The members take weak pointers only. The locals own the cells until setSections hands them
    // over, so leaving before that call would free everything built here.
    groupHeadCell_ = head;
    groupSignCell_ = signRow;
    avatarImageView_ = avatar;
    nameLabel_ = name;
    numLabel_ = num;
    signLabel_ = sign;
    setSections({{head}, {signRow}});
}

void MVChatGroupBriefController::buildButton() {
    auto line = ui::View::create();
    line->setBackgroundColor(MVChatGroupStyle::kButtonLine);
    view()->addSubview(line);
    auto button = ui::View::create<ui::Button>();
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(kBriefButtonFontSize));
    // The button belongs to the screen's own view, so a strong capture would form a cycle and
    // neither would be freed.
    auto weak = weakFrom(this);
    button->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onJoin();
        },
        ui::ControlEventTouchUpInside);
    view()->addSubview(button);
    lineView_ = line;
    bnJoin_ = button;
    // Gives the two new views their frames at once, without waiting for the next layout pass.
    viewDidLayoutSubviews();
}

void MVChatGroupBriefController::refreshButton() {
    MV_CHECK_MAIN_LOOP();
    // Title, title colour and both background images are set in either case, so a change of
    // membership leaves nothing of the earlier look. A member sees green on white with the line
    // above; an outsider sees white on green without it.
    const bool member = chatGroupBrief_ && chatGroupBrief_->isMember;
    if (auto line = lineView())
        line->setHidden(!member);
    auto button = bnJoin();
    if (!button)
        return;
    button->setTitle(localized(member ? "已加入，点击进群" : "申请加入"), ui::ControlStateNormal);
    button->setTitleColor(member ? MVChatGroupStyle::kJoinGreen : MVChatGroupStyle::kJoinWhite, ui::ControlStateNormal);
    button->setBackgroundImage(
        ui::Image::withColor(member ? MVChatGroupStyle::kJoinWhite : MVChatGroupStyle::kJoinGreen),
        ui::ControlStateNormal);
    button->setBackgroundImage(ui::Image::withColor(member ? MVChatGroupStyle::kJoinWhiteHighlighted
                                                           : MVChatGroupStyle::kJoinGreenHighlighted),
                               ui::ControlStateHighlighted);
}

void MVChatGroupBriefController::loadBrief() {
    auto weak = weakFrom(this);
    // Noted when the question is asked, because the account may have changed by the time the
    // answer comes; showBrief compares the two.
    const int64_t askedBy = QBAccountService::shared()->mid();
    MVChatGroupRequest::getChatGroupBriefWithDialogId(
        dialogId_,
        [weak, askedBy](const std::shared_ptr<MVChatGroupBriefModel>& brief) {
            if (auto self = weak.lock())
                self->showBrief(brief, askedBy);
        },
        [weak](const QBError& error) {
            const std::string message = error.errMessage.value_or("");
            auto self = weak.lock();
            if (!self)
                return;
            // Replaces the loading hint and stays up, so the empty rows are not shown as if they
            // were a group.
            UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
            if (!message.empty())
                QBToast::showText(message);
        });
}

// The page shows whatever brief arrives, but the manager is told of the membership under stricter
// terms. A reply asked for by account 7 that lands after a switch to account 9 fills the labels
// and is not recorded.
void MVChatGroupBriefController::showBrief(const std::shared_ptr<MVChatGroupBriefModel>& brief, int64_t askedBy) {
    if (!brief)
        return;
    // Stored ahead of refreshButton, which takes the membership from here.
    chatGroupBrief_ = brief;
    if (auto avatar = avatarImageView())
        avatar->setAvatarUrl(brief->avatarThumbUrl);
    if (auto name = nameLabel())
        name->setText(brief->name);
    // With the pattern untranslated, a count of 12 reads “12人”.
    if (auto num = numLabel())
        num->setText(platform::fillPlaceholders(localized("%@人"), {std::to_string(brief->memberCount)}));
    if (auto sign = signLabel())
        sign->setText(brief->sign);
    // Both rows are fitted after their labels have been filled and before reloadData, so the table
    // lays them out with heights that match the new text.
    if (auto head = groupHeadCell())
        head->heightToFit();
    if (auto signRow = groupSignCell())
        signRow->heightToFit();
    // Only an answer about the group asked for, to the account that asked, speaks for its membership.
    if (brief->dialogId == dialogId_ && dialogId_ > 0 && askedBy == QBAccountService::shared()->mid())
        MVChatGroupManager::sharedManager()->setChatGroupMembershipWithDialogId(brief->dialogId, brief->isMember);
    refreshButton();
    tableView()->reloadData();
    // The hint is lifted last, so the page is uncovered with texts, heights and button already
    // right.
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
}

// One button, two jobs. A successful application leaves chatGroupBrief_ alone, since the applicant
// still has to be let in, and the button therefore keeps offering to apply.
void MVChatGroupBriefController::onJoin() {
    MV_CHECK_MAIN_LOOP();
    if (chatGroupBrief_ && chatGroupBrief_->isMember) {
        auto navigation = navigationController();
        if (!navigation)
            return;
        // The chat screen is made by name from the brief's JSON, so this code does not depend on
        // its class. If none can be made, the tap ends without navigating.
        auto chat = MVScreenRegistry::makeScreen("MVChatGroupController",
                                                 chatGroupBrief_->propertyJSONDictionary().value_or(nlohmann::json()));
        if (!chat)
            return;
        chat->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(chat, true);
        return;
    }
    // Without a brief, the id the screen was opened with stands in, so applying does not depend on
    // the load.
    const int64_t dialogId = chatGroupBrief_ ? chatGroupBrief_->dialogId : dialogId_;
    QBHub::showHubOnWindow();
    // The success block captures nothing: hud and toast do not belong to the screen, so both work
    // after it has closed.
    MVChatGroupRequest::applyToJoinChatGroupWithDialogId(
        dialogId,
        [] {
            QBHub::hideHud();
            QBToast::showText(localized("已申请，请等待同意"));
        },
        MVRequestWithHud::failure());
    // Counted as soon as the application is sent, whatever its outcome.
    MVAnalyticsHelper::studentEvent("s_chat_group_page", "s_tag_点击申请加入");
    MVAnalyticsHelper::teacherEvent("t_chat_group_page", "t_tag_点击申请加入");
}
