/*
 * Shows the signed-in user's own profile as a static table and lets each part be changed.
 * viewDidLoad() builds the rows once and picks those that fit a teacher or a student; reloadInfo()
 * fills them from the account and teacher profile on each appearance, so edits made on pushed
 * screens show on return. Avatar, gender and birthday are edited in place: a HUD goes up, the
 * account manager sends the change, and the row is updated on success. The title row goes its own
 * way, fed by initTitleCell() and by a notification.
 */
#include "Home/MVMyInfoController.h"

#include "Home/MVHomeStyle.h"
#include "Home/MVHomeTexts.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "MediaUI/MVVoiceButton.h"
#include "People/MVFailureText.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBAdditions/QBDateAdditions.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

using home_screen::localized;

namespace {

// Values for the "type" argument of MVInputPhoneNumController: the first when the account already
// has a phone number, the second when it has none.
constexpr int64_t kPhoneChange = 2;
constexpr int64_t kPhoneBind = 3;
constexpr double kAvatarSide = 60;

// Localizes the title itself, so callers pass the Chinese key and not a text that has been through
// localized() already.
std::shared_ptr<MVRightDetailTableViewCell> infoRow(const std::string& title) {
    auto cell = MVRightDetailTableViewCell::cell();
    cell->titleLabel()->setText(localized(title));
    cell->setCellHeight(MVRightDetailTableViewCell::classCellHeight());
    return cell;
}

std::shared_ptr<QBTableViewCell> infoSeparator(double height) {
    auto cell = MVHeaderTableViewCell::cell();
    cell->setCellHeight(height);
    return cell;
}

// Prepares the "missing" text and colour once and leaves the label hidden. For the introduction,
// recording and auto-reply rows, reloadInfo() then only has to switch its visibility.
void markMissing(const std::shared_ptr<MVRightDetailTableViewCell>& cell) {
    cell->detailLabel()->setTextColor(MVHomeStyle::kMissing);
    cell->detailLabel()->setText(localized("未完善"));
    cell->detailLabel()->setHidden(true);
}

// The avatar row: a title at the left and the picture before the arrow.
class MVAvatarRowCell : public MVTableViewCell {
public:
    MVAvatarRowCell() {
        title = ui::View::create<ui::Label>();
        title->setFont(ui::Font::systemFontOfSize(16));
        title->setTextColor(MVPalette::kTextDark);
        avatar = ui::View::create<MVAvatarImageView>();
        contentView()->addSubview(title);
        contentView()->addSubview(avatar);
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    void layoutSubviews() override {
        // The base layout runs first because the content view's size is read right after it.
        MVTableViewCell::layoutSubviews();
        const auto size = contentView()->bounds().size;
        title->setFrame({15, 0, 120, size.height});
        // Keeps 10 points free at the right and centres the picture vertically: a content view of
        // 340 by 90 puts it at x 270, y 15.
        avatar->setFrame({size.width - kAvatarSide - 10, (size.height - kAvatarSide) / 2, kAvatarSide, kAvatarSide});
    }
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<MVAvatarImageView> avatar;
};

// A voice clip's button in a row's content view, before the arrow.
std::shared_ptr<MVVoiceButton> addVoiceButton(const std::shared_ptr<MVRightDetailTableViewCell>& cell) {
    auto button = ui::View::create<MVVoiceButton>(ui::Rect{0, 0, 90, 30});
    // Made in code: its look is set up as a layout would.
    button->awakeFromNib();
    // Stays hidden until reloadInfo() finds a clip URL for it; the position given above is
    // provisional and is set there too.
    button->setHidden(true);
    cell->contentView()->addSubview(button);
    return button;
}

// Runs the request's outcome in the editor pattern: the hub hidden, a toast, then the success step.
template <class Step> auto succeeded(Step step) {
    // The HUD and the toast do not need the screen, so they run even after it has closed. A step
    // that touches the screen has to check for itself that it is still there.
    return [step = std::move(step)]() mutable {
        QBHub::hideHud();
        QBToast::showText(localized("修改成功"));
        step();
    };
}

// Shared by the three edits made in place. No row is touched on this path, so the previous value
// stays on display.
auto failed() {
    return MVRequestWithHud::failure(nullptr, failureText);
}

} // namespace

MVMyInfoController::~MVMyInfoController() = default;

// Joins the parts without zero padding: year 2010, month 3 and day 5 give "2010-3-5". It serves
// the birthday row right after an edit, while reloadInfo() takes the account's own
// birthdayString().
std::string MVMyInfoController::birthdayText(double date) {
    return std::to_string(QBDateAdditions::year(date)) + "-" + std::to_string(QBDateAdditions::month(date)) + "-" +
           std::to_string(QBDateAdditions::day(date));
}

// Looks at the type of the stack's first screen: true when that is a profile screen like this one,
// false without a navigation controller or with an empty stack.
bool MVMyInfoController::isPresentedRoot() const {
    auto navigation = const_cast<MVMyInfoController*>(this)->navigationController();
    return navigation && !navigation->viewControllers().empty() &&
           std::dynamic_pointer_cast<MVMyInfoController>(navigation->viewControllers().front()) != nullptr;
}

void MVMyInfoController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    using Bar = UIViewControllerCustomNavigationBar;
    Bar::qb_navigationItem(*this)->setTitle(localized("个人信息"));
    auto weak = weakFrom(this);
    // Only as the first screen does it need a dismiss button of its own, as there is nothing below
    // it to go back to.
    if (isPresentedRoot())
        Bar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weak, [](MVMyInfoController& self) { self.onDismiss(); }));
    // Has to come before the sections are put together, since they take the cell pointers as they
    // are at that moment.
    buildCells();
    const bool teacher = MVAppConfigManager::isTeacher();
    std::vector<Section> sections = {{infoSeparator(MVHeaderTableViewCell::kHeight)},
                                     {avatarCell_, nameCell_, genderCell_, birthdayCell_, phoneCell_, passwordCell_},
                                     {infoSeparator(20)}};
    // Students get the introduction and the recording here. Teachers also get the title above them
    // and the labels and auto-reply below. Cells left out are still built, so other methods can
    // set them for either role.
    Section second;
    if (teacher) {
        second.push_back(titleCell_);
        // Keeps the title row current while the screen is open, for example when a review result
        // arrives; reloadInfo() does not touch that row.
        titleToken_ = platform::NotificationCenter::defaultCenter().addObserver(
            kGlobalNotificationTeacherTitleUpdate, nullptr,
            platform::weakCall(weak, [](MVMyInfoController& self, const platform::Notification& notification) {
                self.teacherTitleUpdate(notification.userInfo);
            }));
    }
    second.push_back(signCell_);
    second.push_back(voiceCell_);
    if (teacher) {
        second.push_back(labelsCell_);
        second.push_back(autoReplyCell_);
    }
    sections.push_back(std::move(second));
    setSections(std::move(sections));
    // Fills the title row from the profile as it is now; later changes come through the
    // notification.
    initTitleCell();
    if (auto table = tableView())
        table->reloadData();
}

void MVMyInfoController::buildCells() {
    auto weak = weakFrom(this);
    // Makes a click block that opens a screen by class name. The name and arguments are copied
    // into the block because it runs long after this method has returned.
    auto push = [weak](const std::string& className, nlohmann::json arguments = nlohmann::json::object()) {
        return [weak, className, arguments] {
            if (auto self = weak.lock())
                home_screen::pushScreenNamed(*self, className, arguments);
        };
    };
    auto avatar = std::make_shared<MVAvatarRowCell>();
    avatar->title->setText(localized("头像"));
    avatar->setCellHeight(90);
    avatarImageView_ = avatar->avatar;
    // The picker answers later, so the inner block checks again that the screen is still there
    // before uploading.
    avatar->setCellClickedBlock([weak] {
        MVUtilsScreen::pickSquarePhotoWithSelectedBlock(
            [weak](const ui::ImageRef& image) {
                if (auto self = weak.lock())
                    self->uploadAvatar(image);
            },
            nullptr);
    });
    avatarCell_ = avatar;

    nameCell_ = infoRow("昵称");
    nameCell_->setCellClickedBlock(push("MVChangeNameController"));
    genderCell_ = infoRow("性别");
    genderCell_->setCellClickedBlock([weak] {
        // Binds a gender code to a menu item: 1 is male and 2 is female, the same codes
        // reloadInfo() turns back into text.
        auto choose = [weak](int64_t gender) {
            return [weak, gender] {
                if (auto self = weak.lock())
                    self->changeGender(gender);
            };
        };
        QBActionSheetHelper::actionSheetWithTitle("",
                                                  {QBActionSheetItem::itemNormalWithTitle(localized("男"), choose(1)),
                                                   QBActionSheetItem::itemNormalWithTitle(localized("女"), choose(2)),
                                                   QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
            ->show();
    });
    birthdayCell_ = infoRow("生日");
    birthdayCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The screen is the view's delegate, and the confirmed date comes back through
        // okPressedWithDate(). The view starts from the account's current birthday, and each tap
        // creates a new one.
        self->birthdayView_ =
            QBPopView::create<MVBirthdayView>(std::static_pointer_cast<MVBirthdayViewDelegate>(self),
                                              static_cast<double>(MVAccountManager::sharedManager()->birthday()));
        self->birthdayView_->show();
    });
    phoneCell_ = infoRow("手机号");
    phoneCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Read at the time of the tap, so a number bound since the table was built is taken into
        // account.
        const bool hasPhone = !MVAccountManager::sharedManager()->phone().value_or("").empty();
        home_screen::pushScreenNamed(*self, "MVInputPhoneNumController",
                                     {{"type", hasPhone ? kPhoneChange : kPhoneBind}});
    });
    passwordCell_ = infoRow("修改密码");
    passwordCell_->setCellClickedBlock(push("MVChangePasswordController"));

    titleCell_ = infoRow("头衔");
    // Only the colour is set here. Unlike the rows prepared by markMissing(), this one gets its
    // text and visibility from setTitleState().
    titleCell_->detailLabel()->setTextColor(MVHomeStyle::kMissing);
    titleCell_->setCellClickedBlock(push("MVChangeTitleViewController"));
    signCell_ = infoRow("个人简介");
    markMissing(signCell_);
    signCell_->setCellClickedBlock(push("MVChangeSignViewController"));
    voiceCell_ = infoRow("录音");
    markMissing(voiceCell_);
    voiceCell_->setCellHeight(MVCellLayout::byIdiom(44, 55));
    voiceButton_ = addVoiceButton(voiceCell_);
    voiceCell_->setCellClickedBlock(push("MVChangeRecordingController"));
    labelsCell_ = infoRow("标签");
    markMissing(labelsCell_);
    labelsCell_->setCellClickedBlock(push("MVChangeLabelsController"));
    autoReplyCell_ = infoRow("自动回复语音");
    markMissing(autoReplyCell_);
    autoReplyCell_->setCellHeight(MVCellLayout::byIdiom(44, 55));
    autoReplyButton_ = addVoiceButton(autoReplyCell_);
    autoReplyCell_->setCellClickedBlock(push("MVChangeAutoReplyController"));
}

void MVMyInfoController::viewWillAppear(bool animated) {
    MVStaticTableViewController::viewWillAppear(animated);
    reloadInfo();
}

void MVMyInfoController::reloadInfo() {
    // All the cells are created together in buildCells(), so this one stands for the rest: without
    // it the view has not loaded and there is nothing to fill.
    if (!nameCell_)
        return;
    auto account = MVAccountManager::sharedManager();
    const bool teacher = MVAppConfigManager::isTeacher();
    avatarImageView_->setAvatarUrl(account->avatarThumbUrl());
    nameCell_->detailLabel()->setText(account->name().value_or(""));
    switch (account->gender()) {
    case 0:
        genderCell_->detailLabel()->setText(localized("未知"));
        break;
    case 1:
        genderCell_->detailLabel()->setText(localized("男"));
        break;
    case 2:
        genderCell_->detailLabel()->setText(localized("女"));
        break;
    // A code outside 0 to 2 leaves the text that was there.
    default:
        break;
    }
    birthdayCell_->detailLabel()->setText(account->birthdayString());
    const auto phone = account->phone().value_or("");
    // Without a number the row invites the user to bind one, in the colour of missing items.
    phoneCell_->detailLabel()->setText(phone.empty() ? localized("去绑定") : phone);
    phoneCell_->detailLabel()->setTextColor(phone.empty() ? MVHomeStyle::kMissing : MVHomeStyle::kPhone);

    const auto brief = account->audioBriefUrl().value_or("");
    // The button and the "missing" label share one place, so at most one of them is visible.
    // Without a recording a teacher sees the label and a student sees neither.
    if (!brief.empty()) {
        voiceButton_->setWithDuration(account->audioBriefDuration(), brief);
        voiceButton_->setHidden(false);
        voiceCell_->detailLabel()->setHidden(true);
    } else {
        voiceButton_->setHidden(true);
        voiceCell_->detailLabel()->setHidden(!teacher);
    }
    // Shown only to a teacher whose introduction is empty; a student is not reminded of it.
    signCell_->detailLabel()->setHidden(!teacher || !account->sign().value_or("").empty());
    if (teacher) {
        auto profile = MVTeacherProfileManager::sharedManager();
        const auto reply = profile->autoReplyUrl.value_or("");
        autoReplyButton_->setHidden(reply.empty());
        autoReplyCell_->detailLabel()->setHidden(!reply.empty());
        // The button gets its clip only when there is one; otherwise it has just been hidden
        // above.
        if (!reply.empty())
            autoReplyButton_->setWithDuration(profile->autoReplyDuration, reply);
    }
    for (const auto& cell : {voiceCell_, autoReplyCell_}) {
        // The button sits where the detail would, before the arrow.
        const auto size = cell->contentView()->bounds().size;
        auto button = cell == voiceCell_ ? voiceButton_ : autoReplyButton_;
        // A content view of 340 by 44 gives x 240 and y 7, leaving 10 points at the right. The
        // flexible margins keep the button at that edge and vertically centred when the cell is
        // resized before the next reload.
        button->setFrame({size.width - 100, (size.height - 30) / 2, 90, 30});
        button->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleTopMargin |
                                    ui::AutoresizingFlexibleBottomMargin);
    }
}

// An empty title counts as missing whatever the state says. Otherwise 0 shows as under review, 1
// clears the text, 2 shows as not passed, and another value leaves the text alone.
void MVMyInfoController::setTitleState(const std::string& title, int64_t state) {
    auto& label = titleCell_->detailLabel();
    // titleCell_ must exist by now; both callers check it first.
    label->setHidden(false);
    if (title.empty()) {
        label->setText(localized("未完善"));
        return;
    }
    switch (state) {
    case 0:
        label->setText(localized("审核中"));
        break;
    case 1:
        label->setText("");
        break;
    case 2:
        label->setText(localized("审核未通过"));
        break;
    default:
        break;
    }
}

void MVMyInfoController::initTitleCell() {
    // Students have no title row in the table, so there is nothing to set for them.
    if (!MVAppConfigManager::isTeacher() || !titleCell_)
        return;
    auto profile = MVTeacherProfileManager::sharedManager();
    setTitleState(profile->title.value_or(""), profile->titleVerifyStatus);
}

void MVMyInfoController::teacherTitleUpdate(const platform::UserInfo& info) {
    if (!titleCell_)
        return;
    // Either value can be absent from the notification. No title is treated as an empty one and
    // shows as missing; a title without a state passes -1, which matches no case and keeps the
    // current text.
    const auto* title = platform::userInfoValue<std::string>(info, "title");
    const auto* state = platform::userInfoValue<int64_t>(info, "titleVerifyStatus");
    setTitleState(title ? *title : std::string(), state ? *state : -1);
}

void MVMyInfoController::okPressedWithDate(double date) {
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // The row is set from the date that was sent, captured in the block, so it needs no reload of
    // the screen.
    MVAccountManager::sharedManager()->updateBirthdayWithBirthday(date, succeeded([weak, date] {
                                                                      if (auto self = weak.lock())
                                                                          self->birthdayCell_->detailLabel()->setText(
                                                                              birthdayText(date));
                                                                  }),
                                                                  failed());
}

void MVMyInfoController::changeGender(int64_t gender) {
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    MVAccountManager::sharedManager()->updateGenderWithGender(
        gender, succeeded([weak] {
            // Takes the gender from the account and not from the argument, so the account must
            // hold the new value by the time this runs. Anything but 2 shows as male.
            if (auto self = weak.lock())
                self->genderCell_->detailLabel()->setText(
                    localized(MVAccountManager::sharedManager()->gender() == 2 ? "女" : "男"));
        }),
        failed());
}

void MVMyInfoController::uploadAvatar(const ui::ImageRef& image) {
    // Compresses to JPEG at quality 0.5. No image, or one that cannot be encoded, ends the method
    // before the HUD goes up, as no request would follow to hide it.
    auto jpeg = image ? image->jpegData(0.5) : std::nullopt;
    if (!jpeg)
        return;
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // On success the whole table is filled again, because the new picture is reached through the
    // account's thumbnail URL and not through the image at hand.
    MVAccountManager::sharedManager()->uploadAvatar(
        *jpeg, succeeded(platform::weakCall(weak, &MVMyInfoController::reloadInfo)), failed());
}

void MVMyInfoController::onDismiss() {
    // Reached from the button added when this is the stack's first screen, in which case
    // closeScreen() dismisses the whole stack.
    home_screen::closeScreen(*this);
}
