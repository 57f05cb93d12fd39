/*
 * Builds the signed-in person's own tab as a static table and keeps its contents current. Loading
 * registers observers for the player, the account and the profile, creates each row once, and then
 * arranges the rows that fit the edition into sections. Later refreshes change texts, images, dots
 * and the audio row's height, but not the arrangement. The shared managers hold the state:
 * reloadInfo reads the account and the profile from them, and some taps write "already seen" flags
 * back. Rows must exist before they are arranged or resized, so buildCells has to run before
 * buildSections and audioPlayerStateChanged.
 */
#include "Home/MVMyProfieController.h"

#include "Home/MVHomeTexts.h"
#include "Home/MVMyInfoController.h"
#include "Home/MVSettingController.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"
#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVUserParameterManager.h"
#include "MediaUI/MVAudioBarView.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVProfileManager.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"
#include "Routing/MVActionModel.h"
#include "Routing/MVRoutingHooks.h"
#include "RoutingUI/MVActionWebViewController.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/Device/QBApplication.h"
#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Interface/Badge/UIView+QBBadge.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "Funtion/Audio/QBLAudioPlayer.h"
#include "platform/Hex.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"

using home_screen::localized;

namespace {

// Any gender other than this one gets the male icon in reloadInfo, which is why the unknown value
// below needs a check of its own to hide the icon.
constexpr int64_t kGenderFemale = 2;
constexpr int64_t kGenderUnknown = 0;
constexpr int64_t kStaticHelp = 1;
constexpr int64_t kStaticApply = 2;
constexpr int64_t kStaticGuideline = 4;
constexpr int64_t kStaticChallenge = 11;
constexpr int64_t kActionShareLink = 1;

// There are just two outcomes: whatever is not the teacher edition gets the student rows, header
// and height.
bool isStudentEdition() {
    return !MVAppConfigManager::isTeacher();
}

// Asks the config manager anew on each call, so two calls at different times may disagree. Code
// that must match the rows as they were built uses reviewAtLoad_ instead.
bool isReviewMode() {
    return MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion();
}

// The title is a localization key, not display text. The cell starts at the class's standard
// height, and the detail text stays unset until reloadInfo fills it.
std::shared_ptr<MVRightDetailTableViewCell> row(const std::string& title) {
    auto cell = MVRightDetailTableViewCell::cell();
    cell->titleLabel()->setText(localized(title));
    cell->setCellHeight(MVRightDetailTableViewCell::classCellHeight());
    return cell;
}

// Makes a new cell per call, so the gaps between groups never share one view.
std::shared_ptr<QBTableViewCell> separator() {
    auto cell = MVHeaderTableViewCell::cell();
    cell->setCellHeight(MVHeaderTableViewCell::kHeight);
    return cell;
}

std::string count(int64_t value) {
    return std::to_string(value);
}

} // namespace

// ---- header

MVProfileHeaderCell::MVProfileHeaderCell(bool student) : student_(student) {
    // Only creates and styles the subviews. Their frames are all set in layoutSubviews, and their
    // texts come from buildCells and reloadInfo.
    auto content = contentView();
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    content->addSubview(avatarImageView_);
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::boldSystemFontOfSize(17));
    nameLabel_->setTextColor(MVPalette::kTextDark);
    content->addSubview(nameLabel_);
    genderImageView_ = ui::View::create<ui::ImageView>();
    content->addSubview(genderImageView_);
    nameEditLabel_ = ui::View::create<ui::Label>();
    nameEditLabel_->setFont(ui::Font::systemFontOfSize(13));
    nameEditLabel_->setTextColor(MVPalette::kTextGray);
    content->addSubview(nameEditLabel_);
    photoButton_ = ui::View::create<ui::Button>();
    photoButton_->setTitleColor(MVPalette::kTextGray, ui::ControlStateNormal);
    photoButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    content->addSubview(photoButton_);
    // In the teacher edition these three pointers stay null, so callers must check the edition
    // before touching them, as buildCells and reloadInfo do.
    if (student_) {
        // Loops over the addresses of the members, because each pass has to store the new button
        // in the member itself and not in a copy of a null pointer.
        for (auto* button : {&leftButton_, &middleButton_, &rightButton_}) {
            *button = ui::View::create<ui::Button>();
            (*button)->setTitleColor(MVPalette::kTextDark, ui::ControlStateNormal);
            (*button)->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
            content->addSubview(*button);
        }
    }
}

void MVProfileHeaderCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // Student rows share the cell with the entry bar, so the avatar is placed in a fixed 100-point
    // area (70 + 30), whereas the teacher avatar is centred in the whole cell. Student: 15 + (100
    // - 15 - 70) / 2 = 22.5. Teacher at height 91: (91 - 60) / 2 = 15.5.
    const double top = student_ ? 15 : 0;
    const double avatarSide = student_ ? 70 : 60;
    const double rowHeight = student_ ? avatarSide + 30 : bounds.size.height;
    const double avatarY = top + (rowHeight - top - avatarSide) / 2 + (student_ ? 0 : top);
    avatarImageView_->setFrame({15, avatarY, avatarSide, avatarSide});
    const double textX = 15 + avatarSide + 12;
    const double midY = avatarY + avatarSide / 2;
    // The 110 points held back on the right leave room for the gender icon and the album button.
    // In a student cell 320 wide, textX is 97, so the name gets at most 113 and ends at 210; the
    // icon spans 216 to 232 and the button starts at 245.
    auto nameSize = nameLabel_->sizeThatFits({bounds.size.width - textX - 110, 24});
    nameLabel_->setFrame({textX, midY - 22, std::min(nameSize.width, bounds.size.width - textX - 110), 24});
    // Depends on the name's frame set just above, so the icon follows the end of a short name. A
    // new name therefore needs a new layout pass.
    genderImageView_->setFrame({nameLabel_->frame().maxX() + 6, midY - 18, 16, 16});
    nameEditLabel_->setFrame({textX, midY + 4, 60, 18});
    photoButton_->setFrame({bounds.size.width - 75, midY - 15, 60, 30});
    if (student_) {
        const double width = bounds.size.width / 3;
        // The entries are anchored to the bottom edge, not to the avatar. At a height of 162 they
        // start at 118, below the avatar's end at 92.5, so lowering the student cell height moves
        // them towards it.
        const double y = bounds.size.height - 44;
        leftButton_->setFrame({0, y, width, 44});
        middleButton_->setFrame({width, y, width, 44});
        rightButton_->setFrame({2 * width, y, width, 44});
    }
}

// ---- screen

MVMyProfieController::~MVMyProfieController() = default;

void MVMyProfieController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    // The callbacks below get a weak reference. The screen owns its cells and buttons, so a strong
    // one stored in them would form a cycle and keep the screen alive.
    auto weak = weakFrom(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    playerToken_ = center.addObserver(
        kQBLAudioPlayerStateChangedNotification, nullptr,
        platform::weakCall(weak, [](MVMyProfieController& self, const auto&) { self.audioPlayerStateChanged(); }));

    using Bar = UIViewControllerCustomNavigationBar;
    Bar::qb_navigationItem(*this)->setTitle(localized("我的"));
    auto gear = QBSkin::sharedManager()->imageForKey("nav_button_setting");
    auto button = ui::View::create<MVSettingBarButton>();
    button->setImage(gear, ui::ControlStateNormal);
    // The pressed look is the same gear image with reduced alpha, so a skin needs to supply only
    // one image.
    button->setImage(
        UIImageQBAdditions::imageWithImageAlpha(gear, UIBarButtonItemCustomNavigationBar::kHighlightedAlpha),
        ui::ControlStateHighlighted);
    auto item = Bar::setRightBarButtonItemWithButton(
        *this, button, platform::weakCall(weak, [](MVMyProfieController& self) { self.onSetting(); }));
    button->setContentEdgeInsets({});
    // Stays null when the bar returns no item; viewDidAppear then skips the dot.
    settingButton_ = item ? UIBarButtonItemCustomNavigationBar::qb_button(*item) : nullptr;

    accountToken_ = center.addObserver(
        kNotificationAccountAccountDidChanged, nullptr,
        platform::weakCall(weak, [](MVMyProfieController& self, const auto&) { self.reloadInfo(); }));
    profileToken_ = center.addObserver(
        kMVProfileManagerUpdatedNotification, nullptr,
        platform::weakCall(weak, [](MVMyProfieController& self, const auto&) { self.reloadInfo(); }));
    // The order matters: buildSections puts the cells made here into the table, and
    // audioPlayerStateChanged dereferences the audio cell. The last call also picks up a player
    // that was already running before the screen loaded.
    buildCells();
    buildSections();
    audioPlayerStateChanged();
}

void MVMyProfieController::buildCells() {
    auto weak = weakFrom(this);
    // A control's or a gesture's arguments are not the action's.
    auto on = [weak](void (MVMyProfieController::*action)()) {
        // Accepting and dropping any arguments lets one wrapper serve both button actions and tap
        // gestures. It is mutable so that the stored callable can be invoked even if its call
        // operator is not const.
        return [call = platform::weakCall(weak, action)](auto&&...) mutable { call(); };
    };
    const bool student = isStudentEdition();
    const bool review = isReviewMode();
    // Remembered because the balance row's title and dot are chosen from this value. onBalance
    // tests the same value later, even if the switch has changed meanwhile.
    reviewAtLoad_ = review;

    audioCell_ = MVRightDetailTableViewCell::cell();
    audioCell_->setShowDisclosure(false);
    // The row starts collapsed and is opened only by audioPlayerStateChanged.
    audioCell_->setCellHeight(0);
    audioBarView_ = MVAudioBarView::audioBarView();
    // The bar may be null, in which case the audio row stays in the table at height 0.
    if (audioBarView_) {
        audioBarView_->setFrame(audioCell_->contentView()->bounds());
        audioBarView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        audioCell_->contentView()->addSubview(audioBarView_);
    }

    headerCell_ = std::make_shared<MVProfileHeaderCell>(student);
    headerCell_->nameEditLabel()->setText(localized("编辑"));
    headerCell_->photoButton()->setTitle(localized("相册"), ui::ControlStateNormal);
    // The album button and the avatar share one action, while a tap elsewhere on the header goes
    // to the cell's own block and opens the info screen.
    headerCell_->photoButton()->addAction(on(&MVMyProfieController::onAvatarImageView), ui::ControlEventTouchUpInside);
    headerCell_->avatarImageView()->setUserInteractionEnabled(true);
    headerCell_->avatarImageView()->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>(on(&MVMyProfieController::onAvatarImageView)));
    // The entry buttons exist only in a student header, so this check must agree with the flag
    // passed to its constructor.
    if (student) {
        headerCell_->leftButton()->setTitle(localized("成就徽章"), ui::ControlStateNormal);
        headerCell_->middleButton()->setTitle(localized("关注老师"), ui::ControlStateNormal);
        headerCell_->bnChallengeActivity()->setTitle(localized("挑战活动"), ui::ControlStateNormal);
        headerCell_->leftButton()->addAction(on(&MVMyProfieController::onBadge), ui::ControlEventTouchUpInside);
        headerCell_->middleButton()->addAction(on(&MVMyProfieController::onFavorTeacher),
                                               ui::ControlEventTouchUpInside);
        headerCell_->bnChallengeActivity()->addAction(on(&MVMyProfieController::onChallenge),
                                                      ui::ControlEventTouchUpInside);
    }
    // The student heights are larger to fit the 44-point entry bar that layoutSubviews pins to the
    // bottom.
    headerCell_->setCellHeight(student ? MVCellLayout::byIdiom(162, 217) : MVCellLayout::byIdiom(91, 111));
    headerCell_->setCellClickedBlock(platform::weakCall(weak, &MVMyProfieController::onMyInfo));

    // Every plain row: its cell, its title key, whether it is one of the taller rows, and its tap. The sections
    // (buildSections) pick which of them the edition shows.
    using Self = MVMyProfieController;
    // Holds pointers to members, so one loop can fill the cell fields and bind their taps. A new
    // row needs an entry here, a cell member, and a place in buildSections; without the last it is
    // created but never shown.
    struct Row {
        std::shared_ptr<MVRightDetailTableViewCell> Self::*cell;
        std::string title;
        bool tall;
        void (Self::*tap)();
    };
    // Each row is created in both editions, including those that are not shown. That is why
    // reloadInfo can write to the price row in the student edition without a null check.
    const Row rows[] = {
        {&Self::balanceCell_, student && !review ? "账户充值" : "我的钱包", false, &Self::onBalance},
        {&Self::myCourseCell_, "我的课程_student_profile", true, &Self::onMyCourses},
        {&Self::myNoteCell_, "我的笔记", false, &Self::onMyNotes},
        {&Self::myReserveCell_, "我的预约", false, &Self::onMyReservations},
        {&Self::priceCell_, "设置价格", false, &Self::onPrice},
        {&Self::recordingCell_, "练习录音", false, &Self::onRecording},
        {&Self::myStudentCell_, "我的学生", false, &Self::onMyStudents},
        {&Self::feedbackCell_, "联系客服", false, &Self::onFeedback},
        // Titled below: the invite's title is the server's.
        {&Self::hongbaoCell_, "", true, &Self::onInvite},
        {&Self::helpCell_, student ? "使用帮助" : "常见问题", false, &Self::onHelp},
        {&Self::applyCell_, "申请成为老师", false, &Self::onApply},
        {&Self::applicationGuidelineCell_, "老师申请指南", false, &Self::onApplicationGuideline},
    };
    for (const auto& entry : rows) {
        // A reference to the member itself, so the assignment below fills the screen's field.
        auto& cell = this->*entry.cell;
        cell = row(entry.title);
        if (entry.tall)
            cell->setCellHeight(MVCellLayout::byIdiom(44, 60));
        cell->setCellClickedBlock(platform::weakCall(weak, entry.tap));
    }
    // The configured title is used only when the app runs in Chinese; other languages get the
    // fixed English text. openInvitePage reads this label again for the page title, so both show
    // the same words.
    hongbaoCell_->titleLabel()->setText(MVAppConfigManager::isChineseLanguage()
                                            ? MVAppConfigManager::sharedManager()->hongBaoTitle()
                                            : std::string("Invite friends"));
    // The student and review parts of this condition are repeated in onBalance, which clears the
    // dot. Change both together, or a dot could stay after the row has been opened.
    if (student && !review && !MVUserParameterManager::sharedManager()->topUpLineRead()) {
        UIViewQBBadge::qb_addBadgeDot(*balanceCell_->titleLabel());
        UIViewQBBadge::qb_showBadgeAnimated(*balanceCell_->titleLabel(), false);
    }
    // Once the guideline has been opened the flag is set, and later builds of the row leave the
    // dot out.
    if (!MVUserParameterManager::sharedManager()->teacherApplyGuideLineRead()) {
        UIViewQBBadge::qb_addBadgeDot(*applicationGuidelineCell_->titleLabel());
        UIViewQBBadge::qb_showBadgeAnimated(*applicationGuidelineCell_->titleLabel(), false);
    }
}

// Runs once per load, so a change of the review switch, the invite setting or the teacher's
// verification shows up only in a newly loaded screen. A student outside review with the invite on
// gets [audio] [header] [gap] [courses, notes, reservations] [gap] [balance, recording, invite]
// [gap] [feedback, help, apply].
void MVMyProfieController::buildSections() {
    const bool student = isStudentEdition();
    const bool review = isReviewMode();
    const bool hongbao = MVAppConfigManager::sharedManager()->showHongBao();
    std::vector<Section> sections;
    // Always present, even with nothing playing: the row is hidden by its height, so the sections
    // need not be rebuilt when playback starts or stops.
    sections.push_back({audioCell_});
    sections.push_back({headerCell_});
    if (student) {
        sections.push_back({separator()});
        sections.push_back({myCourseCell_, myNoteCell_, myReserveCell_});
    }
    sections.push_back({separator()});
    Section money = {balanceCell_};
    if (!student)
        money.push_back(priceCell_);
    // The recording row sits here for students but in the help group for teachers. The two
    // conditions are opposites, so the same cell is never placed twice.
    money.push_back(student ? recordingCell_ : myStudentCell_);
    if (hongbao)
        money.push_back(hongbaoCell_);
    sections.push_back(std::move(money));
    sections.push_back({separator()});
    Section help;
    if (!student)
        help.push_back(recordingCell_);
    help.push_back(feedbackCell_);
    help.push_back(helpCell_);
    if (student && !review)
        help.push_back(applyCell_);
    // Any status other than approved keeps the guideline row, not just one that is still pending.
    if (!student && MVTeacherProfileManager::sharedManager()->verifyStatus != MVTeacherProfileManager::kVerifyApproved)
        help.push_back(applicationGuidelineCell_);
    sections.push_back(std::move(help));
    setSections(std::move(sections));
}

void MVMyProfieController::viewWillAppear(bool animated) {
    MVStaticTableViewController::viewWillAppear(animated);
    // Shows the values already held first, so the screen is filled at once. The update requested
    // next reaches the rows through the profile observer, which calls reloadInfo again.
    reloadInfo();
    MVProfileManager::sharedManager()->updateProfile();
}

void MVMyProfieController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    if (settingButton_) {
        // The dot is looked up by tag and created only if absent, so repeated appearances reuse
        // one view. Only its visibility is refreshed each time.
        auto dot = settingButton_->viewWithTag(kSettingDotTag);
        if (!dot) {
            dot = ui::View::create<ui::View>(ui::Rect{20, 0, kSettingDotSize, kSettingDotSize});
            dot->setTag(kSettingDotTag);
            dot->setBackgroundColor(MVPalette::kNewsDot);
            // Half the side length, 3.5 for a size of 7, turns the square into a circle.
            dot->layer().setCornerRadius(kSettingDotSize / 2);
            // Lets taps on the dot reach the button underneath.
            dot->setUserInteractionEnabled(false);
            settingButton_->addSubview(dot);
        }
        dot->setHidden(MVBadgeManager::sharedManager()->mySettingBadge() == 0);
    }
    // Both tags are handed over with no edition check here; each goes out under its own page name.
    studentEvent("s_tag_页面进入");
    teacherEvent("t_tag_页面进入");
}

void MVMyProfieController::reloadInfo() {
    auto account = MVAccountManager::sharedManager();
    // The account and profile observers are registered before the cells are built, so the header
    // may still be null here. When nobody is signed in, the rows keep whatever they last showed.
    if (!account->isUserSignIn() || !headerCell_)
        return;
    const bool student = isStudentEdition();
    headerCell_->avatarImageView()->setAvatarUrl(account->avatarThumbUrl());
    headerCell_->nameLabel()->setText(account->name().value_or(""));
    headerCell_->genderImageView()->setImage(QBSkin::sharedManager()->imageForKey(
        account->gender() == kGenderFemale ? "icon_gender_female" : "icon_gender_male"));
    headerCell_->genderImageView()->setHidden(account->gender() == kGenderUnknown);
    // The name's width decides where the gender icon goes, so a changed name has to trigger
    // layoutSubviews.
    headerCell_->setNeedsLayout();

    const bool review = isReviewMode();
    if (student) {
        auto challenge = headerCell_->bnChallengeActivity()->imageView();
        // The dot hangs on the button's image view, which can be null; then there is nothing to
        // mark.
        if (challenge) {
            if (MVUserParameterManager::sharedManager()->myChallengeActivityHasNew()) {
                UIViewQBBadge::qb_addBadgeDotAtPosition(*challenge, 0, {-4, 4}, 7, MVPalette::kNewsDot);
                UIViewQBBadge::qb_showBadgeAnimated(*challenge, false);
            } else {
                UIViewQBBadge::qb_hideBadgeAnimated(*challenge, false);
            }
        }
        auto profile = MVStudentProfileManager::sharedManager();
        const auto balance = MVUtils::priceStringWithPrice(profile->balance);
        // Uses the review switch as it is now, whereas the row's title was fixed when the row was
        // built.
        balanceCell_->detailLabel()->setText(review ? platform::fillPlaceholders(localized("￥%@"), {balance})
                                                    : platform::fillPlaceholders(localized("余额￥%@"), {balance}));
        priceCell_->detailLabel()->setText("");
        myCourseCell_->detailLabel()->setText(count(profile->courseCount));
        const int64_t unfinished = profile->unFinishedCourseCount;
        auto& sub = myCourseCell_->titleLabel();
        // The title is rebuilt from its key each time, not appended to, so repeated refreshes do
        // not pile up suffixes. With 3 unfinished courses it ends in "(3个未完成)"; with 0 the plain
        // title returns.
        sub->setText(unfinished >= 1 ? localized("我的课程_student_profile") +
                                           platform::fillPlaceholders(localized("(%@个未完成)"), {count(unfinished)})
                                     : localized("我的课程_student_profile"));
        myNoteCell_->detailLabel()->setText(count(profile->publishNoteCount));
        myReserveCell_->detailLabel()->setText(count(profile->reserveCount));
        recordingCell_->detailLabel()->setText(count(profile->recordNum));
    } else {
        auto profile = MVTeacherProfileManager::sharedManager();
        balanceCell_->detailLabel()->setText(
            platform::fillPlaceholders(localized("￥%@"), {MVUtils::priceStringWithPrice(profile->balance)}));
        priceCell_->detailLabel()->setText(
            platform::fillPlaceholders(localized("￥%@/分钟"), {MVUtils::priceStringWithPrice(profile->price)}));
        recordingCell_->detailLabel()->setText(count(profile->recordNum));
        myStudentCell_->detailLabel()->setText(count(profile->stuedntNum));
    }
}

void MVMyProfieController::audioPlayerStateChanged() {
    auto player = MVAudioPlayer::sharedInstance();
    const auto state = player->state();
    // The bar needs both a non-empty title and a player that is buffering or playing. In any other
    // state, or without a title, the row collapses.
    const bool show = !player->titleForApp().value_or("").empty() &&
                      (state == QBLAudioPlayerStateBuffering || state == QBLAudioPlayerStatePlaying);
    if (show && audioBarView_) {
        audioCell_->setCellHeight(MVAudioBarView::viewHeight());
        audioBarView_->updateInfo();
    } else {
        audioCell_->setCellHeight(0);
    }
    // The table has to reload to pick up the new row height. There may be no table view yet, hence
    // the check.
    if (auto table = tableView())
        table->reloadData();
}

void MVMyProfieController::onMyInfo() {
    home_screen::pushScreen(*this, std::make_shared<MVMyInfoController>());
}

void MVMyProfieController::onBalance() {
    // Same condition as the one that added the dot in buildCells. Outside it the read flag is left
    // alone, so opening the wallet in review mode does not use up the hint.
    if (isStudentEdition() && !reviewAtLoad_) {
        MVUserParameterManager::sharedManager()->setTopUpLineRead(true);
        UIViewQBBadge::qb_hideBadgeAnimated(*balanceCell_->titleLabel(), false);
    }
    home_screen::pushScreenNamed(*this, "MVMyWalletController");
    studentEvent("s_tag_点击账户充值");
}

void MVMyProfieController::onMyCourses() {
    home_screen::pushScreenNamed(*this, "MVStudentMyCoursesController");
}

void MVMyProfieController::onMyNotes() {
    home_screen::pushScreenNamed(*this, "MVStudentNoteController");
}

void MVMyProfieController::onMyReservations() {
    home_screen::pushScreenNamed(*this, "MVStudentReserveController");
}

void MVMyProfieController::onPrice() {
    home_screen::pushScreenNamed(*this, "MVChangePriceSelectedViewController");
}

void MVMyProfieController::onRecording() {
    home_screen::pushScreenNamed(*this, "MVMyTutoringTrackViewController");
    studentEvent("s_tag_点击陪练记录");
}

void MVMyProfieController::onMyStudents() {
    home_screen::pushScreenNamed(*this, "MVMyStuednetController");
    teacherEvent("t_tag_点击我的学生");
}

void MVMyProfieController::onFeedback() {
    // Opens the single-chat screen with the configured service account as the other party, passed
    // under the "user" key.
    home_screen::pushScreenNamed(*this, "MVChatSingleController",
                                 {{"user", MVAppConfigManager::sharedManager()->servicer()}});
    studentEvent("s_tag_点击联系客服");
    teacherEvent("t_tag_点击联系客服");
}

void MVMyProfieController::onInvite() {
    openInvitePage();
    studentEvent("s_tag_点击邀请好友得红包");
    teacherEvent("t_tag_点击邀请好友得红包");
}

void MVMyProfieController::onHelp() {
    MVWebPageJumpHelper::pushStaticWebPageWithType(kStaticHelp);
    studentEvent("s_tag_点击使用帮助");
    teacherEvent("t_tag_点击使用规范");
}

void MVMyProfieController::onApply() {
    MVWebPageJumpHelper::pushStaticWebPageWithType(kStaticApply);
    studentEvent("s_tag_点击申请成为老师");
}

void MVMyProfieController::onApplicationGuideline() {
    // Setting the flag keeps the dot away on later loads; hiding it covers the row already on
    // screen, since reloadInfo does not touch this dot.
    MVUserParameterManager::sharedManager()->setTeacherApplyGuideLineRead(true);
    UIViewQBBadge::qb_hideBadgeAnimated(*applicationGuidelineCell_->titleLabel(), false);
    MVWebPageJumpHelper::pushStaticWebPageWithType(kStaticGuideline);
}

void MVMyProfieController::onBadge() {
    home_screen::pushScreenNamed(*this, "MVMyBadgeViewController");
    studentEvent("s_tag_点击成就徽章");
}

void MVMyProfieController::onFavorTeacher() {
    home_screen::pushScreenNamed(
        *this, "MVUserFavorTeackerController",
        {{"userId", MVAccountManager::sharedManager()->mid()}, {"customTitle", localized("我关注的老师")}});
    studentEvent("s_tag_点击我关注的老师");
}

void MVMyProfieController::onChallenge() {
    // Only the flag is cleared here. The dot itself goes when reloadInfo next runs, at the latest
    // when this screen is about to appear again.
    MVUserParameterManager::sharedManager()->setMyChallengeActivityHasNew(false);
    MVWebPageJumpHelper::pushStaticWebPageWithType(kStaticChallenge);
    studentEvent("s_tag_点击挑战活动");
}

void MVMyProfieController::onAvatarImageView() {
    home_screen::pushScreenNamed(*this, "MVMyAlbumController");
}

void MVMyProfieController::onSetting() {
    home_screen::pushScreen(*this, std::make_shared<MVSettingController>());
}

std::string MVMyProfieController::inviteUrl() {
    // The values must stay in the order of the placeholders in kInvitePage: id, token, language.
    // The id is a number and needs no escaping; a missing token becomes an empty parameter.
    auto account = MVAccountManager::sharedManager();
    // The token and the language are escaped: they are the person's and the phone's, not ours.
    return MVUrlManager::webUrlWithSuffix(platform::fillPlaceholders(
        kInvitePage, {std::to_string(account->mid()), platform::percentEncode(account->token().value_or("")),
                      platform::percentEncode(QBApplication::currentLanguage())}));
}

void MVMyProfieController::openInvitePage() {
    auto page = std::make_shared<MVActionWebViewController>(inviteUrl(), hongbaoCell_->titleLabel()->text());
    // The block captures nothing, so it keeps neither this screen nor the page alive.
    page->setActionBlock([](const std::shared_ptr<MVActionModel>& action) {
        if (!action)
            return;
        // Only share-link actions are handled here. Any other type runs its own action and returns
        // early, so it does not log the share event below.
        if (action->type() != kActionShareLink) {
            action->onAction();
            return;
        }
        const auto& data = action->dataDic();
        // A missing url is passed as an empty string, while a missing title, description or thumb
        // is passed on as absent.
        MVRouteServices::shared()->shareLinkWithUrl(
            stringValueForKey(data, "url").value_or(""), stringValueForKey(data, "title"),
            stringValueForKey(data, "description"), stringValueForKey(data, "thumb"));
        MVAnalyticsHelper::event("s_send_hongbao_page", std::string("s_tag_点击“邀请好友”按钮"));
    });
    home_screen::pushScreen(*this, page);
}

void MVMyProfieController::studentEvent(const std::string& tag) const {
    MVAnalyticsHelper::studentEvent(kStudentPage, tag);
}

void MVMyProfieController::teacherEvent(const std::string& tag) const {
    MVAnalyticsHelper::teacherEvent(kTeacherPage, tag);
}
