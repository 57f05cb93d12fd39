/*
 * Builds two settings tables of tick rows, one for the chat translation language and one for how a
 * teacher answers calls. The language screen loads its list from the service; loaded() reconciles
 * it with the stored setting, rebuild() turns it into rows, a tap changes only selectedKey_, and
 * onOk() writes to the app config. The answer screen has no confirm step: a tap sends the choice
 * through the teacher profile, and the tick moves and the screen pops only on success.
 */
#include "Home/MVLanguageAndAnswerScreens.h"

#include "Home/MVHomeStyle.h"
#include "Home/MVHomeTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVTranslateRequest.h"
#include "People/MVFailureText.h"
#include "People/MVTeacherProfileManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

#include <algorithm>

using home_screen::localized;

namespace {

constexpr int64_t kHintLoading = 3;
constexpr int64_t kHintNone = 0;

// The arrow is turned off because a tap ticks the row instead of opening another screen. The tick
// itself is left to the caller, and the title must already be localized.
std::shared_ptr<MVRightDetailTableViewCell> choiceRow(const std::string& title, double height) {
    auto cell = MVRightDetailTableViewCell::cell();
    cell->titleLabel()->setText(title);
    cell->setShowDisclosure(false);
    cell->setCellHeight(height);
    return cell;
}

std::shared_ptr<QBTableViewCell> answerScreenHeader() {
    auto cell = MVHeaderTableViewCell::cell();
    cell->setCellHeight(MVHeaderTableViewCell::kHeight);
    return cell;
}

} // namespace

// ---- language

MVLanguageSettingViewController::MVLanguageSettingViewController(bool showTip) : showTip_(showTip) {}

void MVLanguageSettingViewController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    using Bar = UIViewControllerCustomNavigationBar;
    Bar::qb_navigationItem(*this)->setTitle(localized("翻译的目标语言"));
    auto weak = weakFrom(this);
    Bar::setRightBarButtonItemWithText(
        *this, localized("确定"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weak, [](MVLanguageSettingViewController& self) { self.onOk(); }));
    if (auto table = tableView())
        table->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, kHintLoading);
    // keys_ is still empty here, so this lays out the tip at most; loaded() calls rebuild() again
    // once there are languages to show.
    rebuild();
    // Both callbacks hold the screen weakly, since the user can leave before the answer comes.
    MVTranslateRequest::getLanguageListWithSuccess(
        [weak](std::vector<std::string> keys, std::vector<std::string> names) {
            if (auto self = weak.lock())
                self->loaded(std::move(keys), std::move(names));
        },
        [weak](const QBError& error) {
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, kHintNone);
            // The toast stands outside the check above, so a failure is reported even when the
            // screen has gone.
            QBToast::showText(failureText(error.errMessage.value_or("")));
        });
}

void MVLanguageSettingViewController::loaded(std::vector<std::string> keys, std::vector<std::string> names) {
    UIViewControllerLoad::setHintType(*this, kHintNone);
    // The lists pair by position: a longer one is cut to the other.
    const size_t count = std::min(keys.size(), names.size());
    // Three keys and two names leave two pairs. An index found in keys_ is then valid in names_
    // too, which rebuild() and onOk() rely on.
    keys.resize(count);
    names.resize(count);
    keys_ = std::move(keys);
    names_ = std::move(names);
    auto config = MVAppConfigManager::sharedManager();
    const auto stored = config->translateLanguageKey().value_or("");
    // With keys "en" and "ja" and a stored "fr", "en" and its name are written to the config
    // without waiting for onOk(). An empty list has no first entry to fall back to, so the stored
    // language is then kept.
    if (std::find(keys_.begin(), keys_.end(), stored) == keys_.end() && !keys_.empty()) {
        config->setTranslateLanguageKey(keys_.front());
        config->setTranslateLanguageName(names_.front());
    }
    // Read back from the config, so the tick starts on the stored key whether it was kept or has
    // just been replaced.
    selectedKey_ = config->translateLanguageKey().value_or("");
    rebuild();
}

void MVLanguageSettingViewController::rebuild() {
    // Section 0 is for the tip and stays empty without it; section 1 holds the languages.
    std::vector<Section> sections(2);
    if (showTip_) {
        auto tip = MVHeaderTableViewCell::cell();
        auto label = ui::View::create<ui::Label>();
        label->setText(localized(kTip));
        label->setNumberOfLines(0);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(MVHomeStyle::kChoiceTip);
        label->setFont(ui::Font::systemFontOfSize(14));
        label->setTag(123);
        // Leaves 15 points on each side: a content width of 320 gives a label 290 wide. The
        // flexible width and height keep those margins when the cell is resized later.
        label->setFrame(
            {15, 0, tip->contentView()->bounds().size.width - 30, tip->contentView()->bounds().size.height});
        label->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        tip->contentView()->addSubview(label);
        tip->setCellHeight(MVCellLayout::byIdiom(60, 75));
        sections[0].push_back(tip);
    }
    // Refilled in step with keys_, so that cells_[i] is the row of keys_[i]; selectKey() indexes
    // both with the same number.
    cells_.clear();
    auto weak = weakFrom(this);
    for (size_t i = 0; i < keys_.size(); ++i) {
        auto cell = choiceRow(names_[i], MVCellLayout::byIdiom(44, 60));
        cell->setSeparatorsHidden(true);
        cell->selectImageView()->setHidden(keys_[i] != selectedKey_);
        // The block owns a copy of the key, so a later tap depends neither on the loop index nor
        // on keys_ staying unchanged.
        cell->setCellClickedBlock([weak, key = keys_[i]] {
            if (auto self = weak.lock())
                self->selectKey(key);
        });
        cells_.push_back(cell);
        sections[1].push_back(cell);
    }
    setSections(std::move(sections));
    if (auto table = tableView())
        table->reloadData();
}

void MVLanguageSettingViewController::selectKey(const std::string& key) {
    selectedKey_ = key;
    // Going through all the rows clears the old tick without having to remember where it was.
    for (size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->selectImageView()->setHidden(keys_[i] != selectedKey_);
    if (auto table = tableView())
        table->reloadData();
}

void MVLanguageSettingViewController::onOk() {
    // Only a language of the loaded list is stored: before the list, or after a failure, nothing changes.
    auto it = std::find(keys_.begin(), keys_.end(), selectedKey_);
    if (it != keys_.end()) {
        auto config = MVAppConfigManager::sharedManager();
        config->setTranslateLanguageKey(selectedKey_);
        config->setTranslateLanguageName(names_[static_cast<size_t>(it - keys_.begin())]);
    }
    // The screen closes and both events are logged whether or not a language was stored.
    home_screen::closeScreen(*this);
    const std::string tag = "\"翻译目标语言\" （点确定才算）";
    MVAnalyticsHelper::studentEvent("s_setting_page", "s_tag_设置" + tag);
    MVAnalyticsHelper::teacherEvent("t_setting_page", "t_tag_设置" + tag);
}

// ---- answer mode

void MVChangeAnswerTypeViewController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("默认接听方式"));
    videoCell_ = choiceRow(localized("视频接听"), 44);
    audioCell_ = choiceRow(localized("语音接听(切换)"), 44);
    auto weak = weakFrom(this);
    videoCell_->setCellClickedBlock([weak] {
        if (auto self = weak.lock())
            self->choose(true);
    });
    audioCell_->setCellClickedBlock([weak] {
        if (auto self = weak.lock())
            self->choose(false);
    });
    auto profile = MVTeacherProfileManager::sharedManager();
    // Without a profile the test is false, and the voice row gets the tick.
    mark(profile && profile->answerUseVideo);
    setSections({{answerScreenHeader()}, {videoCell_, audioCell_}});
    if (auto table = tableView())
        table->reloadData();
}

// Both ticks are set from one flag, so exactly one row is ticked. Both cells must exist, which is
// why viewDidLoad() creates them first.
void MVChangeAnswerTypeViewController::mark(bool useVideo) {
    videoCell_->selectImageView()->setHidden(!useVideo);
    audioCell_->selectImageView()->setHidden(useVideo);
}

void MVChangeAnswerTypeViewController::choose(bool useVideo) {
    auto profile = MVTeacherProfileManager::sharedManager();
    // Leaves before the HUD goes up, because without a profile there is no request whose outcome
    // could take it down.
    if (!profile)
        return;
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    profile->setAnswerUseVideo(
        useVideo,
        [weak, useVideo] {
            QBHub::hideHud();
            if (auto self = weak.lock()) {
                self->mark(useVideo);
                if (auto navigation = self->navigationController())
                    navigation->popViewControllerAnimated(true);
            }
            // Logged once the service has accepted the choice, even if the screen has gone by
            // then.
            MVAnalyticsHelper::teacherEvent("t_default_answer", useVideo ? "t_tag_选择视频接听" : "t_tag_选择语音接听");
        },
        MVRequestWithHud::failure(nullptr, failureText));
}
