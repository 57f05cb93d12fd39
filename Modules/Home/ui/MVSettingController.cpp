/*
 * Builds the settings table, the version details screen and the log-out flow. viewDidLoad creates
 * the cells with their tap handlers, then picks the rows by role, store-review state and sign-in
 * state. reloadInfo refreshes the detail texts on each appearance, because the screens pushed from
 * here can change them. Logging out goes from the button to an action sheet and then to
 * logOutConfirmed, which refuses while a call is under way. That call check is a shared callback
 * installed from outside, so this code does not depend on the calling code.
 */
#include "Home/MVSettingController.h"

#include "Home/MVHomeTexts.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"
#include "AppConfig/QBAppSettingInfoManager.h"
#include "MainStores/MVBadgeManager.h"
#include "People/MVTeacherProfileManager.h"
#include "Resource/MVCheckUpdateManager.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/Device/QBApplication.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Settings.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

using home_screen::localized;

namespace {

// Gives the callback a type of its own for platform::Shared, so the static setter and
// logOutConfirmed reach the same instance. An empty function means no call.
struct CallCheck {
    std::function<bool()> check;
};

// Takes the untranslated text and localizes it here, so callers must not pass an already localized
// title.
std::shared_ptr<MVRightDetailTableViewCell> settingRow(const std::string& title) {
    auto cell = MVRightDetailTableViewCell::cell();
    cell->titleLabel()->setText(localized(title));
    cell->setCellHeight(MVRightDetailTableViewCell::classCellHeight());
    return cell;
}

std::shared_ptr<QBTableViewCell> header() {
    auto cell = MVHeaderTableViewCell::cell();
    cell->setCellHeight(MVHeaderTableViewCell::kHeight);
    return cell;
}

std::string answerText() {
    return localized(MVTeacherProfileManager::sharedManager()->answerUseVideo ? "视频接听" : "语音接听(切换)");
}

// A row whose title and detail sit in the content view: the version row.
class MVVersionCell : public MVTableViewCell {
public:
    MVVersionCell() {
        title = ui::View::create<ui::Label>();
        title->setFont(ui::Font::systemFontOfSize(16));
        title->setTextColor(MVPalette::kTextDark);
        version = ui::View::create<ui::Label>();
        version->setFont(ui::Font::systemFontOfSize(14));
        version->setTextColor(MVPalette::kTextGray);
        version->setTextAlignment(ui::TextAlignment::Right);
        mark = ui::View::create<ui::Label>();
        mark->setText("New");
        mark->setFont(ui::Font::boldSystemFontOfSize(11));
        mark->setTextColor(ui::Color::whiteColor());
        mark->setTextAlignment(ui::TextAlignment::Center);
        mark->setBackgroundColor(MVPalette::kNewsDot);
        for (const auto& view : {title, version, mark})
            contentView()->addSubview(view);
    }
    void layoutSubviews() override {
        MVTableViewCell::layoutSubviews();
        const auto size = contentView()->bounds().size;
        title->setFrame({15, 0, 120, size.height});
        // Starts 135 from the right edge and is 120 wide, which leaves a margin of 15 matching the
        // title's on the left.
        version->setFrame({size.width - 135, 0, 120, size.height});
        // Placed 8 after the measured title text, not after its 120-wide frame. A title measuring
        // 32 in a row 44 high puts the mark at x 55, y 14. The radius of 8 below is half its
        // height, giving round ends.
        mark->setFrame({15 + title->sizeThatFits({120, size.height}).width + 8, (size.height - 16) / 2, 32, 16});
        mark->layer().setCornerRadius(8);
        mark->setClipsToBounds(true);
    }
    std::shared_ptr<ui::Label> title, version, mark;
};

class MVLogoutCell : public MVTableViewCell {
public:
    MVLogoutCell() {
        button = ui::View::create<ui::Button>();
        button->setBackgroundColor(MVSettingController::kLogOutRed);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(17));
        button->layer().setCornerRadius(5);
        contentView()->addSubview(button);
        // The backgrounds are clear and highlighting is off, so the row looks like a lone button
        // and does not react to touches beside it.
        setContentViewNormalColor(ui::Color::clearColor());
        setCellBackgroundColor(ui::Color::clearColor());
        setSeparatorsHidden(true);
        setEnableHighlighted(false);
    }
    void layoutSubviews() override {
        MVTableViewCell::layoutSubviews();
        const auto size = contentView()->bounds().size;
        // Anchored to the bottom with 10 to spare: a content view 85 high puts the button at y 31,
        // and extra height becomes space above it.
        button->setFrame({15, size.height - 44 - 10, size.width - 30, 44});
    }
    std::shared_ptr<ui::Button> button;
};

} // namespace

void MVSettingController::setCallInProgressCheck(std::function<bool()> check) {
    // Replaces the previous check; passing an empty function removes it.
    platform::Shared<CallCheck>::get()->check = std::move(check);
}

void MVSettingController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("设置"));
    // Has to come before the handlers, because versionCell_ is dereferenced further down to attach
    // its tap block.
    buildVersionCell();
    buildLogoutCell();

    // The cells are members of this screen and hold these blocks, so a strong capture would form a
    // cycle and the screen would never be freed.
    auto weak = weakFrom(this);
    translateLanguageCell_ = settingRow("翻译的目标语言");
    translateLanguageCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        home_screen::pushScreenNamed(*self, "MVLanguageSettingViewController", {{"showTip", false}});
        // The quoted title is localized, so the event name sent to analytics varies with the
        // interface language. Both the student and the teacher event are reported, whatever the
        // role.
        const std::string quoted = "\"" + localized("翻译的目标语言") + "\"";
        MVAnalyticsHelper::studentEvent(kStudentPage, "s_tag_点击" + quoted);
        MVAnalyticsHelper::teacherEvent(kTeacherPage, "t_tag_点击" + quoted);
    });
    answerTypeCell_ = settingRow("默认接听方式");
    answerTypeCell_->setCellClickedBlock([weak] {
        if (auto self = weak.lock())
            home_screen::pushScreenNamed(*self, "MVChangeAnswerTypeViewController");
    });
    rateCell_ = settingRow("给我评分");
    rateCell_->setCellClickedBlock(
        [] { QBApplication::gotoItunesForRateApp(platform::Settings::shared().string("app_store_id")); });
    couponCell_ = settingRow("使用优惠码");
    couponCell_->setCellClickedBlock([weak] {
        if (auto self = weak.lock())
            home_screen::pushScreenNamed(*self, "MVCouponViewController");
    });
    versionCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Asked again at tap time, so an update found after the screen loaded still opens the
        // alert, even though the "New" mark was decided at load.
        auto updates = MVCheckUpdateManager::sharedManager();
        if (updates->hasNew())
            updates->showUpdateAlert();
        else
            home_screen::pushScreen(*self, std::make_shared<MVAppVersionInfoController>());
    });
    businessCooperationCell_ = settingRow("商务合作");
    businessCooperationCell_->setCellClickedBlock(
        [] { MVWebPageJumpHelper::pushStaticWebPageWithType(kStaticBusiness); });
    disclaimerCell_ = settingRow("免责声明");
    disclaimerCell_->setCellClickedBlock([] { MVWebPageJumpHelper::pushStaticWebPageWithType(kStaticDisclaimer); });

    const bool review = MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion();
    const bool teacher = MVAppConfigManager::isTeacher();
    // Row order is the push order. Outside store review a teacher gets language, answer mode,
    // rating, version, cooperation and disclaimer; a student has no answer mode but gets the
    // coupon row after rating. In review, rating and version drop out and four rows remain for
    // either role. Cells left out still exist as members, so their accessors are not null after
    // load.
    Section rows = {translateLanguageCell_};
    if (teacher)
        rows.push_back(answerTypeCell_);
    if (!review)
        rows.push_back(rateCell_);
    if (!teacher)
        rows.push_back(couponCell_);
    if (!review)
        rows.push_back(versionCell_);
    rows.push_back(businessCooperationCell_);
    rows.push_back(disclaimerCell_);
    std::vector<Section> sections = {{header()}, std::move(rows)};
    // Checked at load; a sign-in made while this screen is open does not add the row.
    if (MVAccountManager::sharedManager()->isUserSignIn())
        sections.push_back({logoutCell_});
    setSections(std::move(sections));
    if (auto table = tableView())
        table->reloadData();
}

void MVSettingController::buildVersionCell() {
    auto cell = std::make_shared<MVVersionCell>();
    // These members share the cell's labels, so a change through them shows in the row directly.
    verTitleLabel_ = cell->title;
    verLabel_ = cell->version;
    updateLabel_ = cell->mark;
    verTitleLabel_->setText(localized("版本"));
    verLabel_->setText(QBApplication::applicationVersion());
    const bool review = MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion();
    // The mark is hidden during store review even if an update exists.
    updateLabel_->setHidden(review || !MVCheckUpdateManager::sharedManager()->hasNew());
    cell->setCellHeight(MVCellLayout::byIdiom(44, 55));
    versionCell_ = cell;
}

void MVSettingController::buildLogoutCell() {
    auto cell = std::make_shared<MVLogoutCell>();
    bnLogout_ = cell->button;
    bnLogout_->setTitle(localized("退出"), ui::ControlStateNormal);
    auto weak = weakFrom(this);
    bnLogout_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onUserLogOut();
        },
        ui::ControlEventTouchUpInside);
    cell->setCellHeight(MVCellLayout::byIdiom(85, 105));
    logoutCell_ = cell;
}

void MVSettingController::viewWillAppear(bool animated) {
    MVStaticTableViewController::viewWillAppear(animated);
    // Runs on each appearance, so a language or answer mode chosen on a pushed screen shows on
    // return.
    reloadInfo();
}

void MVSettingController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    MVBadgeManager::sharedManager()->setMySettingBadge(0);
}

void MVSettingController::reloadInfo() {
    // This method is public and the cells are null until viewDidLoad. Testing one is enough for
    // both, since answerTypeCell_ is created in the same method.
    if (!translateLanguageCell_)
        return;
    translateLanguageCell_->detailLabel()->setText(
        MVAppConfigManager::sharedManager()->translateLanguageName().value_or(""));
    if (MVAppConfigManager::isTeacher())
        answerTypeCell_->detailLabel()->setText(answerText());
}

void MVSettingController::onUserLogOut() {
    auto weak = weakFrom(this);
    // Nothing is signed out here; the confirm item leads to logOutConfirmed, and its weak call
    // does nothing once the screen is gone.
    auto confirm = QBActionSheetItem::itemNormalWithTitle(
        localized("确定退出"), platform::weakCall(weak, &MVSettingController::logOutConfirmed));
    confirm->setTextColor(kLogOutRed);
    QBActionSheetHelper::actionSheetWithTitle(localized("确定退出禾鸥？"),
                                              {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

void MVSettingController::logOutConfirmed() {
    const auto& check = platform::Shared<CallCheck>::get()->check;
    // Asked on confirmation rather than when the sheet opens, so a call that starts in between
    // still blocks the log-out. The first test matters because invoking an empty std::function
    // throws.
    if (check && check()) {
        QBToast::showText(localized("通话过程中不能退出"));
        return;
    }
    // Held: signing out swaps the window's root, which may let go of this screen.
    auto self = sharedFrom(this);
    // Fetched before signing out, because afterwards this screen may no longer be in a navigation
    // stack to ask.
    auto navigation = navigationController();
    MVAccountManager::sharedManager()->userLogOut();
    QBToast::showText(localized("退出登录成功"));
    // Pops only if this screen is still on top; otherwise the pop would remove some other screen.
    if (navigation && navigation->topViewController() == self)
        navigation->popViewControllerAnimated(true);
}

void MVAppVersionInfoController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle("Version");
    Section rows;
    // The array order is the row order. A value that is not available leaves an empty detail text,
    // and its row still appears.
    const std::pair<const char*, std::optional<std::string>> facts[] = {
        {"Version", QBAppSettingInfoManager::version()},
        {"Build", QBAppSettingInfoManager::buildVersion()},
        {"git", QBAppSettingInfoManager::gitVersion()},
        {"channel", QBAppSettingInfoManager::channelId()}};
    for (const auto& [title, value] : facts) {
        auto cell = MVRightDetailTableViewCell::cell();
        cell->titleLabel()->setText(title);
        cell->detailLabel()->setText(value.value_or(""));
        cell->setShowDisclosure(false);
        // With the highlighted colour equal to the normal one, a touch leaves no visible trace on
        // these rows, which have no tap action.
        cell->setContentViewHighlightedColor(cell->contentViewNormalColor());
        cell->setCellHeight(MVRightDetailTableViewCell::classCellHeight());
        rows.push_back(cell);
    }
    setSections({{header()}, std::move(rows)});
    if (auto table = tableView())
        table->reloadData();
}
