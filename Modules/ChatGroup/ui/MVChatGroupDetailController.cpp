/*
 * Builds and runs a group's information page: the member strip, the mute switch, sharing, the
 * group's particulars and, for anybody but the creator, a quit button. The rows are made once;
 * tableViewReloadData copies chatGroupDetail_ into them after a refresh, after an avatar change
 * and each time the page appears. The base class serves the static sections, and this class puts a
 * section of its own in front, so the table methods shift section numbers by one. isCreater_ is
 * settled in viewDidLoad before the rows are built and decides which of them can be edited.
 * Requests go through the group manager, and their callbacks do not keep the page alive.
 */
#include "ChatGroupUI/MVChatGroupDetailController.h"

#include "ChatGroupUI/MVChatGroupEditors.h"
#include "ChatGroupUI/MVChatGroupMembersController.h"
#include "ChatGroupUI/MVChatGroupStyle.h"

#include "Chat/MVChatManager.h"
#include "ChatGroup/MVChatGroupManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using A = ui::LayoutAttribute;
using NavBar = UIViewControllerCustomNavigationBar;
using platform::localized;

constexpr double kInfoFontSize = 16;
constexpr double kDetailFontSize = 14;
constexpr double kInfoAvatarSide = 34;
constexpr double kCreatorGap = 40;
constexpr double kMemberGap = 15;
constexpr double kCreatorDetailGap = 50;
constexpr double kBriefPadding = 12;
constexpr long kGroupChatType = 2;

// The title is a key that passes through localized(), so give the untranslated text. An empty one
// makes a row whose title is set later, as with the members row.
std::shared_ptr<MVRightDetailTableViewCell> detailRow(const std::string& title, double height) {
    auto row = MVRightDetailTableViewCell::cell();
    row->titleLabel()->setText(localized(title));
    row->setCellHeight(height);
    return row;
}

// Uses the image named by MVRightDetailTableViewCell, so the arrows of the rows built by hand look
// like those of the rows from detailRow. The caller has to size and place it.
std::shared_ptr<ui::ImageView> disclosure() {
    auto arrow = ui::View::create<ui::ImageView>();
    arrow->setImage(QBSkin::sharedManager()->imageForKey(MVRightDetailTableViewCell::kDisclosureImage));
    return arrow;
}

} // namespace

// A null model is replaced by an empty one, so the rest of the class can use chatGroupDetail_
// without checking. Later code merges into this object and does not swap it for another.
MVChatGroupDetailController::MVChatGroupDetailController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail)
    : chatGroupDetail_(chatGroupDetail ? std::move(chatGroupDetail) : std::make_shared<MVChatGroupDetailModel>()) {}

double MVChatGroupDetailController::rowHeight() {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().idiom() == ui::UserInterfaceIdiom::Pad ? 60 : 44;
}

// Without the test for a positive id, an account id of 0 would match a group whose createrId is 0
// too and bring up the creator's rows.
bool MVChatGroupDetailController::isCreatorOf(const MVChatGroupDetailModel& group) {
    MV_CHECK_MAIN_LOOP();
    const int64_t mid = QBAccountService::shared()->mid();
    return mid > 0 && group.createrId == mid;
}

void MVChatGroupDetailController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    // Has to come before buildTableView, which reads the flag for arrows, click blocks and the
    // quit section. It is worked out once, so the rows keep the role found here for the life of
    // the page.
    isCreater_ = isCreatorOf(*chatGroupDetail_);
    view()->setBackgroundColor(MVChatGroupStyle::kBriefBackground);
    tableView()->setBackgroundColor(MVChatGroupStyle::kBriefBackground);
    NavBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_share"),
        platform::weakCall(weakFrom(this), [](MVChatGroupDetailController& self) { self.onShare(); }));
    NavBar::qb_navigationItem(*this)->setTitle(
        platform::fillPlaceholders(localized("群信息(%@)"), {std::to_string(chatGroupDetail_->members.size())}));
    // The page is first drawn from the model it was given, so it has something to show while the
    // refresh is out or if it fails.
    buildTableView();
    refresh();
}

void MVChatGroupDetailController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewWillAppear(animated);
    // An editor or the members screen may have changed the shared model while it covered this
    // page, so the rows are filled again on the way back.
    tableViewReloadData();
}

void MVChatGroupDetailController::refresh() {
    std::weak_ptr<MVChatGroupDetailController> weak =
        std::static_pointer_cast<MVChatGroupDetailController>(sharedFrom(this));
    MVChatGroupManager::sharedManager()->updateChatGroupDetailWithDialogId(
        chatGroupDetail_->dialogId,
        [weak](const std::shared_ptr<MVChatGroupDetailModel>& fresh) {
            auto self = weak.lock();
            if (!self)
                return;
            // Into the object the page holds, which its editors and the members screen hold and change too.
            if (fresh)
                self->chatGroupDetail_->mergeValuesFromDetail(*fresh);
            self->tableViewReloadData();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // Somebody who is no longer a member has no business on this page, so it shows the
            // message and closes. After other failures it stays open with the values it already
            // had, and no message appears.
            if (MVChatGroupRequest::isNotMember(error)) {
                const auto message = error.errMessage.value_or("");
                if (!message.empty())
                    QBToast::showText(message);
                self->popSelf();
            }
            self->tableViewReloadData();
        });
}

// Works in three steps: the rows, the list of static sections made from them, and then the two
// cells of section 0 that are not in that list. The closing tableViewReloadData puts in the texts,
// so the builders set titles only.
void MVChatGroupDetailController::buildTableView() {
    using namespace MVCellLayout;
    const double height = rowHeight();
    auto weak = weakFrom(this);

    groupIdCell_ = detailRow("群号码", height);
    groupIdCell_->setShowDisclosure(false);
    groupIdCell_->setEnableHighlighted(false);

    // The section list further down copies the cell pointers, so each row has to be built before
    // it; one built later would go in as null.
    buildAvatarRow();

    groupNameCell_ = detailRow("群名称", height);
    groupNameCell_->setShowDisclosure(isCreater_);
    groupNameCell_->setEnableHighlighted(isCreater_);
    // For a member the name row gets no click block, no arrow and no highlight, so it reads as
    // plain text.
    if (isCreater_)
        groupNameCell_->setCellClickedBlock(
            platform::weakCall(weak, [](MVChatGroupDetailController& self) { self.pushEditor(true); }));

    buildIntroductionRow();

    groupShareCell_ = detailRow("分享群给好友", height);
    groupShareCell_->setCellClickedBlock(
        platform::weakCall(weak, [](MVChatGroupDetailController& self) { self.onShare(); }));

    buildMuteRow();
    buildQuitRow();

    auto last = MVHeaderTableViewCell::cell();
    last->setCellHeight(height);
    // Positions here are one lower than in the table: the mute and share rows are section 1 in
    // this list and section 2 on screen. The header cells in between stand as sections of their
    // own.
    std::vector<Section> sections{{MVHeaderTableViewCell::cell()},
                                  {groupMuteCell_, groupShareCell_},
                                  {MVHeaderTableViewCell::cell()},
                                  {groupIdCell_, groupNameCell_, groupAvatarCell_, groupBriefCell_}};
    // The quit cell is built for everybody but listed only for those who can leave. The table
    // therefore has 6 sections for the creator and 7 for a member, counting the one put in front.
    if (!isCreater_)
        sections.push_back({groupQuitCell_});
    sections.push_back({last});
    setSections(std::move(sections));

    // This cell and membersCell_ stay out of setSections because cellForRowAtIndexPath hands them
    // out itself. It uses them without a null check, so both must exist before the table asks for
    // section 0.
    separatorCell_ = std::make_shared<QBTableViewCell>();
    separatorCell_->setSeparatorTopHidden(true);
    separatorCell_->setSeparatorBottomHidden(false);
    separatorCell_->setEnableHighlighted(false);
    membersCell_ = detailRow("", height);
    membersCell_->setShowDisclosure(true);
    tableViewReloadData();
}

void MVChatGroupDetailController::buildAvatarRow() {
    using namespace MVCellLayout;
    const double height = rowHeight();
    groupAvatarCell_ = std::make_shared<QBTableViewCell>();
    groupAvatarCell_->setFrame({0, 0, ui::Screen::main().size().width, height});
    groupAvatarCell_->setCellHeight(height);
    groupAvatarCell_->setEnableHighlighted(isCreater_);
    const auto& content = groupAvatarCell_->contentView();
    auto title = label(kInfoFontSize, MVChatGroupStyle::kGroupName);
    title->setText(localized("群头像"));
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kInfoAvatarSide, kInfoAvatarSide});
    add(content, avatar);
    fix(avatar, A::Width, kInfoAvatarSide);
    fix(avatar, A::Height, kInfoAvatarSide);
    pin(avatar, A::CenterY, content, A::CenterY);
    // The creator's avatar stands 40 from the right edge to make room for the arrow; a member's
    // stands 15 from it. The choice is made once, when the row is built.
    pin(avatar, A::Right, content, A::Right, -(isCreater_ ? kCreatorGap : kMemberGap));
    auto arrow = disclosure();
    add(content, arrow);
    fix(arrow, A::Width, MVRightDetailTableViewCell::kDisclosureWidth);
    fix(arrow, A::Height, 13);
    pin(arrow, A::CenterY, content, A::CenterY);
    pin(arrow, A::Right, content, A::Right, -MVRightDetailTableViewCell::kDisclosureTrailing);
    // The arrow is added and pinned in either case and merely hidden for a member, so the row has
    // the same constraints for both.
    arrow->setHidden(!isCreater_);
    if (isCreater_)
        groupAvatarCell_->setCellClickedBlock(
            platform::weakCall(weakFrom(this), [](MVChatGroupDetailController& self) { self.onAvatar(); }));
    avatarImageView_ = avatar;
    groupAvatarCellDisclosure_ = arrow;
}

// The one row whose height follows its text. The title keeps a fixed width on the left, and the
// introduction wraps in what remains on the right.
void MVChatGroupDetailController::buildIntroductionRow() {
    using namespace MVCellLayout;
    groupBriefCell_ = std::make_shared<QBTableViewCell>();
    const double width = ui::Screen::main().size().width;
    // The height is only a starting value, since fitIntroductionRow sets the real one. The width
    // matters: it is the width the text is wrapped against.
    groupBriefCell_->setFrame({0, 0, width, rowHeight()});
    groupBriefCell_->setEnableHighlighted(isCreater_);
    const auto& content = groupBriefCell_->contentView();
    auto title = label(kInfoFontSize, MVChatGroupStyle::kGroupName);
    title->setText(localized("群简介"));
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Top, content, A::Top, kBriefPadding);
    fix(title, A::Width, 80);
    auto detail = label(kDetailFontSize, MVChatGroupStyle::kGroupDetail);
    detail->setNumberOfLines(0);
    detail->setTextAlignment(ui::TextAlignment::Right);
    const double gap = isCreater_ ? kCreatorDetailGap : kMemberGap;
    // What the pins below leave for the text: the width less the margin, 80 of title, 10 between
    // and the gap on the right. Change the numbers in both places, or the text is measured at one
    // width and drawn at another. A member's text gets 35 more than the creator's, 50 less 15.
    detail->setPreferredMaxLayoutWidth(width - kMargin - 80 - 10 - gap);
    add(content, detail);
    pin(detail, A::Left, title, A::Right, 10);
    pin(detail, A::Right, content, A::Right, -gap);
    pin(detail, A::Top, content, A::Top, kBriefPadding);
    // The bottom hangs from the introduction and not from the title, so the row grows with the
    // text. Without this pin heightToFit would have nothing to measure by.
    pin(content, A::Bottom, detail, A::Bottom, kBriefPadding);
    auto arrow = disclosure();
    add(content, arrow);
    fix(arrow, A::Width, MVRightDetailTableViewCell::kDisclosureWidth);
    fix(arrow, A::Height, 13);
    pin(arrow, A::CenterY, content, A::CenterY);
    pin(arrow, A::Right, content, A::Right, -MVRightDetailTableViewCell::kDisclosureTrailing);
    arrow->setHidden(!isCreater_);
    if (isCreater_)
        groupBriefCell_->setCellClickedBlock(
            platform::weakCall(weakFrom(this), [](MVChatGroupDetailController& self) { self.pushEditor(false); }));
    groupBriefCellDetailLabel_ = detail;
    groupBriefCellDisclosure_ = arrow;
}

void MVChatGroupDetailController::buildMuteRow() {
    using namespace MVCellLayout;
    const double height = rowHeight();
    groupMuteCell_ = std::make_shared<QBTableViewCell>();
    groupMuteCell_->setFrame({0, 0, ui::Screen::main().size().width, height});
    groupMuteCell_->setCellHeight(height);
    groupMuteCell_->setEnableHighlighted(false);
    const auto& content = groupMuteCell_->contentView();
    auto title = label(kInfoFontSize, MVChatGroupStyle::kGroupName);
    title->setText(localized("消息免打扰"));
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    auto mute = ui::View::create<ui::Switch>();
    mute->setOnTintColor(MVChatGroupStyle::kJoinGreen);
    add(content, mute);
    pin(mute, A::Right, content, A::Right, -kMargin);
    pin(mute, A::CenterY, content, A::CenterY);
    // The switch is held by a row that the page holds, so the action takes the page weakly to
    // avoid a cycle.
    mute->addAction(platform::weakCall(weakFrom(this), [](MVChatGroupDetailController& self, ui::Control&,
                                                          const ui::Event*) { self.onMute(); }),
                    ui::ControlEventValueChanged);
    // The position is not set here; tableViewReloadData takes it from the model's quiet flag.
    swMute_ = mute;
}

void MVChatGroupDetailController::buildQuitRow() {
    groupQuitCell_ = std::make_shared<QBTableViewCell>();
    groupQuitCell_->setFrame({0, 0, ui::Screen::main().size().width, kQuitRowHeight});
    groupQuitCell_->setCellHeight(kQuitRowHeight);
    // The row is made clear and inert, without highlight, separators or background, so that the
    // button inside is the only thing that looks pressable.
    groupQuitCell_->setEnableHighlighted(false);
    groupQuitCell_->setSeparatorsHidden(true);
    groupQuitCell_->setCellBackgroundColor(ui::Color::clearColor());
    groupQuitCell_->setContentViewNormalColor(ui::Color::clearColor());
    auto quit = ui::View::create<ui::Button>();
    quit->setTitle(localized("退出群"), ui::ControlStateNormal);
    quit->setTitleColor(MVChatGroupStyle::kJoinWhite, ui::ControlStateNormal);
    quit->titleLabel()->setFont(ui::Font::systemFontOfSize(kInfoFontSize));
    quit->setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kQuitRed), ui::ControlStateNormal);
    quit->setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kQuitRedHighlighted), ui::ControlStateHighlighted);
    quit->layer().setCornerRadius(4);
    // The background images are plain rectangles, so without clipping they would paint over the
    // rounded corners.
    quit->setClipsToBounds(true);
    quit->addAction(platform::weakCall(weakFrom(this), [](MVChatGroupDetailController& self, ui::Control&,
                                                          const ui::Event*) { self.onQuit(); }),
                    ui::ControlEventTouchUpInside);
    using namespace MVCellLayout;
    const auto& content = groupQuitCell_->contentView();
    add(content, quit);
    pin(quit, A::Left, content, A::Left, kMargin);
    pin(quit, A::Right, content, A::Right, -kMargin);
    pin(quit, A::CenterY, content, A::CenterY);
    fix(quit, A::Height, 44);
    bnQuit_ = quit;
}

// Call after the label has its text. The measured height is raised to that of the other rows when
// it falls short: with a row height of 44, a measured 38 becomes 44 and a measured 76 stays.
void MVChatGroupDetailController::fitIntroductionRow() {
    groupBriefCell_->heightToFit();
    if (groupBriefCell_->cellHeight() < rowHeight())
        groupBriefCell_->setCellHeight(rowHeight());
}

// With 12 members and untranslated keys, the creator reads “管理群成员(12)” and a member “全部群成员(12)”.
// The number is the length of the model's member list.
std::string MVChatGroupDetailController::getMembersCellTitle() const {
    MV_CHECK_MAIN_LOOP();
    return localized(isCreater_ ? "管理群成员" : "全部群成员") + "(" +
           std::to_string(chatGroupDetail_->members.size()) + ")";
}

// The place where the model is copied into the rows; code that changes chatGroupDetail_ calls this
// to make the change visible. The null checks let it run while some of the rows do not exist yet.
void MVChatGroupDetailController::tableViewReloadData() {
    MV_CHECK_MAIN_LOOP();
    NavBar::qb_navigationItem(*this)->setTitle(
        platform::fillPlaceholders(localized("群信息(%@)"), {std::to_string(chatGroupDetail_->members.size())}));
    if (groupIdCell_)
        groupIdCell_->detailLabel()->setText(chatGroupDetail_->groupId);
    if (groupNameCell_)
        groupNameCell_->detailLabel()->setText(chatGroupDetail_->name);
    if (auto detail = groupBriefCellDetailLabel())
        detail->setText(chatGroupDetail_->sign);
    if (auto avatar = avatarImageView())
        avatar->setAvatarUrl(chatGroupDetail_->avatarThumbUrl);
    if (auto mute = swMute())
        mute->setOn(chatGroupDetail_->quiet);
    if (membersCell_)
        membersCell_->titleLabel()->setText(getMembersCellTitle());
    // Follows the new introduction text and precedes reloadData, so that the table lays the row
    // out with the height just measured.
    if (groupBriefCell_)
        fitIntroductionRow();
    if (tableView())
        tableView()->reloadData();
}

// ---- the table: section 0 is the strip, the separator and the members row

long MVChatGroupDetailController::numberOfSectionsInTableView(ui::TableView& tableView) {
    MV_CHECK_MAIN_LOOP();
    // The base class numbers its sections from 0 and knows nothing of the extra one. The methods
    // below pass it every other section one lower; forgetting the shift in one of them would pair
    // a row with another row's height, cell or tap.
    return MVStaticTableViewController::numberOfSectionsInTableView(tableView) + 1;
}

long MVChatGroupDetailController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    MV_CHECK_MAIN_LOOP();
    if (section == 0)
        return 3;
    return MVStaticTableViewController::numberOfRowsInSection(tableView, section - 1);
}

std::optional<double> MVChatGroupDetailController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                           ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case 0:
            // The height is computed from the same member list the strip is given in
            // cellForRowAtIndexPath; using different lists would cut the strip off or leave a gap.
            return MVChatGroupUserTableViewCell::cellHeightWithUsers(chatGroupDetail_->members);
        case 1:
            // Just high enough for the separator cell's bottom line.
            return 1;
        default:
            return rowHeight();
        }
    }
    return MVStaticTableViewController::heightForRowAtIndexPath(tableView, {indexPath.section - 1, indexPath.row});
}

std::shared_ptr<ui::TableViewCell> MVChatGroupDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case 0:
            // There is one strip in the table, so it is made on first use and kept instead of
            // going through the reuse queue.
            if (!chatGroupUserTableViewCell_)
                chatGroupUserTableViewCell_ = std::make_shared<MVChatGroupUserTableViewCell>();
            // Handed over at each draw, because the list may have changed since the last one. The
            // call below passes only an index path, so the data has to be in the cell first.
            chatGroupUserTableViewCell_->users = chatGroupDetail_->members;
            chatGroupUserTableViewCell_->createId = chatGroupDetail_->createrId;
            chatGroupUserTableViewCell_->setSeparatorsHidden(true);
            chatGroupUserTableViewCell_->setCellWithIndexPath(indexPath);
            return chatGroupUserTableViewCell_;
        case 1:
            return separatorCell_;
        default:
            // Set at drawing time as well, so the count follows the member list even when only the
            // table is reloaded.
            membersCell_->titleLabel()->setText(getMembersCellTitle());
            return membersCell_;
        }
    }
    return MVStaticTableViewController::cellForRowAtIndexPath(tableView, {indexPath.section - 1, indexPath.row});
}

void MVChatGroupDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        // The strip and the separator, rows 0 and 1, open nothing from here; row 2 leads to the
        // members screen.
        if (indexPath.row != 2)
            return;
        auto members = std::make_shared<MVChatGroupMembersController>(chatGroupDetail_);
        members->setHidesBottomBarWhenPushed(true);
        if (auto navigation = navigationController())
            navigation->pushViewController(members, true);
        return;
    }
    MVStaticTableViewController::didSelectRowAtIndexPath(tableView, {indexPath.section - 1, indexPath.row});
}

// ---- actions

void MVChatGroupDetailController::pushEditor(bool name) {
    auto navigation = navigationController();
    // Members have no click block that leads here; the test keeps the rule for any other caller
    // too.
    if (!navigation || !isCreater_)
        return;
    std::shared_ptr<ui::ViewController> editor;
    if (name)
        editor = std::make_shared<MVChatGroupChangeNameController>(chatGroupDetail_);
    else
        editor = std::make_shared<MVChatGroupChangeSignController>(chatGroupDetail_);
    editor->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(editor, true);
}

// Runs in three steps: pick a photo, upload it, put the new addresses into the model. The user may
// leave between them, so each callback looks the page up again.
void MVChatGroupDetailController::onAvatar() {
    MV_CHECK_MAIN_LOOP();
    if (!isCreater_)
        return;
    std::weak_ptr<MVChatGroupDetailController> weak =
        std::static_pointer_cast<MVChatGroupDetailController>(sharedFrom(this));
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(
        [weak](const ui::ImageRef& image) {
            auto self = weak.lock();
            // The page may be gone or no image given. Nothing has been sent and no hud is up at
            // this point, so returning leaves nothing to undo.
            if (!self || !image)
                return;
            QBHub::showHubOnWindow();
            MVChatGroupManager::sharedManager()->changeChatGroupAvatarWithDialogId(
                self->chatGroupDetail_->dialogId, image,
                [weak](const std::shared_ptr<MVImageModel>& uploaded) {
                    // Hud and toast come before the check on the page, because the upload has
                    // succeeded whether or not the page is still open.
                    QBHub::hideHud();
                    QBToast::showText(localized("修改成功"));
                    auto self = weak.lock();
                    if (!self || !uploaded)
                        return;
                    // Goes into the shared model first, and the reload then shows it. An address
                    // the service left out becomes an empty string.
                    self->chatGroupDetail_->avatarThumbUrl = uploaded->thumbUrl.value_or("");
                    self->chatGroupDetail_->avatarOriUrl = uploaded->oriUrl.value_or("");
                    self->tableViewReloadData();
                },
                MVRequestWithHud::failure());
        },
        nullptr);
}

void MVChatGroupDetailController::onMute() {
    MV_CHECK_MAIN_LOOP();
    auto mute = swMute();
    if (!mute)
        return;
    // The switch has already moved when this runs, so it holds the state the user wants. Turning
    // it on captures true, and a refusal then sets it to false.
    const bool on = mute->isOn();
    // The failure block needs the switch and not the page, and a weak pointer keeps a late refusal
    // from holding on to the view of a closed page.
    std::weak_ptr<ui::Switch> weakSwitch = mute;
    // A refusal puts back the state before this change, not the opposite of what shows now: a refresh may have
    // set the switch while the request was out.
    MVChatGroupManager::sharedManager()->setQuietWithDialogId(
        chatGroupDetail_->dialogId, on, nullptr, [weakSwitch, on](const QBError& error) {
            const std::string message = error.errMessage.value_or("");
            if (!message.empty())
                QBToast::showText(message);
            if (auto mute = weakSwitch.lock())
                mute->setOn(!on, true);
        });
    // Only turning it on is counted, and at once, before the service has answered.
    if (on) {
        MVAnalyticsHelper::studentEvent("s_chat_group_page", "s_tag_消息免打扰开启");
        MVAnalyticsHelper::teacherEvent("t_chat_group_page", "t_tag_消息免打扰开启");
    }
}

void MVChatGroupDetailController::onShare() {
    MV_CHECK_MAIN_LOOP();
    // Reached from the navigation bar and from the share row. The callback captures nothing of the
    // page, so it can run after the page has closed. It sorts shares into two events, one for
    // friends and one for all other platforms.
    MVShareViewHelper::share(MVShareContentWith(chatGroupDetail_), [](bool, MVSharePlatformType platform,
                                                                      const std::optional<std::string>&) {
        const bool friends = platform == MVSharePlatformTypeMoravinFriend;
        MVAnalyticsHelper::studentEvent("s_chat_group_page", friends ? "s_tag_分享给禾鸥好友（点击分享给禾鸥好友次数）"
                                                                     : "s_tag_分享给外部渠道（其他渠道点击次数总和）");
        MVAnalyticsHelper::teacherEvent("t_chat_group_page", friends ? "t_tag_分享给禾鸥好友（点击分享给禾鸥好友次数）"
                                                                     : "t_tag_分享给外部渠道（其他渠道点击次数总和）");
    });
}

void MVChatGroupDetailController::onQuit() {
    MV_CHECK_MAIN_LOOP();
    if (isCreater_)
        return;
    std::weak_ptr<MVChatGroupDetailController> weak =
        std::static_pointer_cast<MVChatGroupDetailController>(sharedFrom(this));
    // Cancelling has nothing to do, hence the null block; the request is sent from the block for
    // confirming.
    MVAlertViewHelper::alertViewWithTitle(
        localized("退出后，将不再接收本群消息"), "", localized("取消"), localized("确定"), nullptr, [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // Copied out of the model so that the success block can delete the messages without
            // needing the page.
            const int64_t dialogId = self->chatGroupDetail_->dialogId;
            QBHub::showHubOnWindow();
            MVChatGroupManager::sharedManager()->quitChatGroupMemberWithDialogId(
                dialogId,
                [weak, dialogId] {
                    // Done ahead of the check on the page, so a member who has left the group
                    // loses its messages even if the page was closed in the meantime.
                    MVChatManager::sharedManager()->deleteMessagesWithChatId(dialogId, kGroupChatType);
                    QBHub::hideHud();
                    QBToast::showText(localized("退出成功"));
                    auto self = weak.lock();
                    // Either the page or its navigation controller may be gone by now, and then
                    // there is nothing left to close.
                    auto navigation = self ? self->navigationController() : nullptr;
                    if (!navigation)
                        return;
                    // Beneath the group chat; a stack too short for that goes to its root.
                    const auto& stack = navigation->viewControllers();
                    // The last two entries are taken to be the chat and this page, so the target
                    // is the third from the end. With 4 screens that is index 1, with 3 it is
                    // index 0; with fewer the subtraction would wrap round, hence the test.
                    if (stack.size() >= 3)
                        navigation->popToViewController(stack[stack.size() - 3], true);
                    else
                        navigation->popToRootViewControllerAnimated(true);
                },
                MVRequestWithHud::failure());
        });
}
