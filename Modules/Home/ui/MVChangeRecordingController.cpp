/*
 * Records a voice clip, plays it back and uploads it when the user saves. The base class holds the
 * screen and its state, while two subclasses supply the texts, the clip to start from and the
 * upload. onRecord starts or stops the shared recorder; its stop callback copies the finished take
 * to a separate file and marks it as new, and only then does onOk call save. Starting and stopping
 * both end in reloadData, which derives the look from the flags and the current clip.
 */
#include "Home/MVChangeRecordingController.h"

#include "Home/MVHomeTexts.h"

#include "Account/MVAccountManager.h"
#include "MediaUI/MVAudioRecorder.h"
#include "MediaUI/MVRecordingHintView.h"
#include "MediaUI/MVVoiceButton.h"
#include "People/MVFailureText.h"
#include "People/MVTeacherProfileManager.h"

#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

using home_screen::localized;

MVVoiceClipRecorderController::~MVVoiceClipRecorderController() {
    // The shared recorder outlives the screen: a take in progress ends with it.
    auto recorder = MVAudioRecorder::sharedInstance();
    if (recorder->state() == QBLAudioRecorderStateRecording)
        recorder->stop();
}

// A prefix of "http" also covers "https"; everything else is taken as a local path and turned into
// a file address.
std::string MVVoiceClipRecorderController::clipUrl(const std::string& path) {
    if (path.rfind("http", 0) == 0)
        return path;
    return QBLAudioRecorder::fileURLForPath(path);
}

void MVVoiceClipRecorderController::viewDidLoad() {
    MVViewController::viewDidLoad();
    using Bar = UIViewControllerCustomNavigationBar;
    Bar::qb_navigationItem(*this)->setTitle(screenTitle());
    // The screen owns the bar item and the button, so their closures hold it weakly; a strong
    // reference would form a cycle and keep the screen alive.
    auto weak = weakFrom(this);
    saveButtonItem_ = Bar::setRightBarButtonItemWithText(
        *this, localized("保存"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weak, [](MVVoiceClipRecorderController& self) { self.onOk(); }));
    auto root = view();
    hintLabel_ = ui::View::create<ui::Label>();
    hintLabel_->setText(hintText());
    hintLabel_->setNumberOfLines(0);
    hintLabel_->setTextAlignment(ui::TextAlignment::Center);
    hintLabel_->setTextColor(MVPalette::kTextGray);
    hintLabel_->setFont(ui::Font::systemFontOfSize(14));
    root->addSubview(hintLabel_);
    noRecordView_ = ui::View::create<ui::Label>();
    // The member is declared as a plain view, so the label's setters need a cast; the object is
    // the Label made just above.
    std::static_pointer_cast<ui::Label>(noRecordView_)->setText(localized("还没有录音"));
    std::static_pointer_cast<ui::Label>(noRecordView_)->setTextAlignment(ui::TextAlignment::Center);
    std::static_pointer_cast<ui::Label>(noRecordView_)->setTextColor(MVPalette::kHintGray);
    root->addSubview(noRecordView_);
    audioButton_ = ui::View::create<MVVoiceButton>();
    // Made in code: its look is set up as a layout would.
    audioButton_->awakeFromNib();
    root->addSubview(audioButton_);
    recordButton_ = ui::View::create<ui::Button>();
    recordButton_->setBackgroundColor(MVPalette::kGreen);
    recordButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    recordButton_->layer().setCornerRadius(22);
    recordButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onRecord();
        },
        ui::ControlEventTouchUpInside);
    root->addSubview(recordButton_);
    recordTipView_ = MVRecordTipView::recordTipView();
    if (recordTipView_) {
        // Centred once on the screen's size, as viewDidLayoutSubviews does not place this view. On
        // a 375 x 667 screen the origin is (112.5, 258.5).
        const auto screen = ui::Screen::main().bounds().size;
        recordTipView_->setAutoresizingMask(ui::AutoresizingNone);
        recordTipView_->setFrame({(screen.width - kTipSide) / 2, (screen.height - kTipSide) / 2, kTipSide, kTipSide});
        root->addSubview(recordTipView_);
    }
    // A saved clip can be played at once, but hasNewAudio_ stays false, so the save button starts
    // disabled.
    const auto [path, duration] = currentClip();
    audioPath_ = path;
    audioDuration_ = duration;
    hasOldAudio_ = !audioPath_.empty();
    reloadData();
}

void MVVoiceClipRecorderController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const auto size = view()->bounds().size;
    const double top = UIViewControllerCustomNavigationBar::kBarHeight;
    hintLabel_->setFrame({15, top + 30, size.width - 30, 40});
    noRecordView_->setFrame({15, top + 100, size.width - 30, 30});
    audioButton_->setFrame({(size.width - 120) / 2, top + 95, 120, 40});
    recordButton_->setFrame({40, size.height - 100, size.width - 80, 44});
}

// Can run after any change of state once viewDidLoad has made the views. While recording the play
// button is hidden and the tip shown; with a clip at rest the play button is back and the title
// offers a new recording; with no clip the "还没有录音" label shows.
void MVVoiceClipRecorderController::reloadData() {
    audioButton_->setHidden(!hasAudio() || isRecording_);
    if (recordTipView_)
        recordTipView_->setHidden(!isRecording_);
    recordButton_->setTitle(localized(isRecording_ ? "点击结束"
                                      : hasAudio() ? "重新录音"
                                                   : "点击录音"),
                            ui::ControlStateNormal);
    // The fraction of a second is dropped: 12.7 is passed on as 12.
    if (hasAudio())
        audioButton_->setWithDuration(static_cast<int64_t>(audioDuration_), clipUrl(audioPath_));
    noRecordView_->setHidden(hasAudio());
    if (saveButtonItem_)
        saveButtonItem_->setEnabled(hasNewAudio_);
}

// Toggles between recording and stopping. Playback stops first, so the old clip does not sound
// into the new take. The take is not collected here but in audioRecorderStateChangedWithOldState,
// once the recorder reports that it has stopped.
void MVVoiceClipRecorderController::onRecord() {
    audioButton_->stop();
    isRecording_ = !isRecording_;
    auto recorder = MVAudioRecorder::sharedInstance();
    if (isRecording_)
        recorder->startHighQualityWithDelegate(std::static_pointer_cast<QBLAudioRecorderDelegate>(sharedFrom(this)), 0);
    else
        recorder->stop();
    reloadData();
}

// Acts on the stop only. A stop that did not come from the record button also ends here and clears
// isRecording_, so the button's title stays in step.
void MVVoiceClipRecorderController::audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t,
                                                                          int64_t nowState) {
    if (nowState != QBLAudioRecorderStateStopped)
        return;
    // This class hands itself as delegate to the shared MVAudioRecorder alone, so the static cast
    // holds; it is needed for filePath().
    auto& shared = static_cast<MVAudioRecorder&>(recorder);
    // A take of 0.8 s is refused and one of exactly 1 s accepted. A refused take leaves the path,
    // duration and hasNewAudio_ as they were, so an earlier take can still be saved.
    if (recorder.duration() < kMinimumSeconds) {
        QBToast::showText(localized("录音太短"));
    } else {
        // The take gets a file of its own: the recorder clears and rewrites its one file on every start.
        const auto take = platform::Sandbox::tmp() / takeFileName();
        std::error_code error;
        // The file name is fixed for each kind of clip, so a newer take replaces the one before
        // it. The error code overload reports a failed copy without throwing.
        std::filesystem::copy_file(shared.filePath(), take, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            QBToast::showText(localized("录音太短"));
        } else {
            hasNewAudio_ = true;
            audioPath_ = take.string();
            audioDuration_ = recorder.duration();
        }
    }
    isRecording_ = false;
    reloadData();
}

void MVVoiceClipRecorderController::audioRecorderCurrentMeters(QBLAudioRecorder&, double current, double meters) {
    if (!recordTipView_)
        return;
    // The product is truncated: a meter value of 0.48 gives 9.6 and is shown as 9.
    recordTipView_->setVolume(static_cast<int64_t>(meters * 20));
    char text[32];
    // This format rounds: 12.6 seconds show as "13s".
    std::snprintf(text, sizeof text, "%.0fs", current);
    recordTipView_->setTipString(text);
}

// Hands the waiting take to the subclass's save. A failure leaves hasNewAudio_ set, so the same
// take can be sent again.
void MVVoiceClipRecorderController::onOk() {
    if (!hasNewAudio_)
        return;
    auto weak = weakFrom(this);
    QBHub::showHubOnWindow();
    save(
        [weak] {
            // The hud lies on the window, not on this screen, so it is taken down even when the
            // screen has gone before the answer.
            QBHub::hideHud();
            QBToast::showText(localized("修改成功"));
            if (auto self = weak.lock()) {
                self->hasNewAudio_ = false;
                if (auto navigation = self->navigationController())
                    navigation->popViewControllerAnimated(true);
            }
        },
        MVRequestWithHud::failure(nullptr, failureText));
}

// Leaves at once unless an unsaved take would be lost; then it asks, and cancelling keeps both the
// screen and the take.
void MVVoiceClipRecorderController::popSelf() {
    if (!hasNewAudio_) {
        MVViewController::popSelf();
        return;
    }
    auto weak = weakFrom(this);
    QBAlertViewHelper::alertViewWithTitle(
        localized("放弃本次编辑？"), "", nullptr, localized("取消"), [] {}, localized("确定"),
        [weak] {
            // The base version is named explicitly: a plain popSelf() would be dispatched back
            // here and ask again.
            if (auto self = weak.lock())
                self->MVViewController::popSelf();
        });
}

// ---- voice introduction

std::string MVChangeRecordingController::screenTitle() const {
    return localized("我的录音");
}

std::string MVChangeRecordingController::hintText() const {
    return localized("录段60秒语音介绍下自己吧");
}

// An account without an introduction gives an empty path, which viewDidLoad reads as no clip.
std::pair<std::string, double> MVChangeRecordingController::currentClip() const {
    auto account = MVAccountManager::sharedManager();
    return {account->audioBriefUrl().value_or(""), static_cast<double>(account->audioBriefDuration())};
}

void MVChangeRecordingController::save(std::function<void()> success, MVErrorFailure failure) {
    auto bytes = platform::readFile(audioPath());
    // onOk has already put the hud up and neither callback runs on this path, so it is taken down
    // here.
    if (!bytes) {
        // Nothing to send: the take's file has gone.
        QBHub::hideHud();
        return;
    }
    // Seconds are rounded down, 12.9 to 12. Accepted takes last at least 1 s, so 0 is not sent.
    MVAccountManager::sharedManager()->uploadAudio(*bytes, static_cast<int64_t>(std::floor(audioDuration())),
                                                   std::move(success), std::move(failure));
}

// ---- automatic reply

std::string MVChangeAutoReplyController::screenTitle() const {
    return localized("自动回复语音");
}

std::string MVChangeAutoReplyController::hintText() const {
    return localized("点击底部录制自动回复语音") + "\n" + localized("学生首次打开跟你的聊天窗将会收到");
}

std::pair<std::string, double> MVChangeAutoReplyController::currentClip() const {
    auto profile = MVTeacherProfileManager::sharedManager();
    // The empty pair has an empty path and 0 seconds, so the screen opens without a clip.
    if (!profile)
        return {};
    return {profile->autoReplyUrl.value_or(""), static_cast<double>(profile->autoReplyDuration)};
}

void MVChangeAutoReplyController::save(std::function<void()> success, MVErrorFailure failure) {
    auto profile = MVTeacherProfileManager::sharedManager();
    if (!profile) {
        // As in the voice introduction, returning without a callback means hiding onOk's hud here.
        QBHub::hideHud();
        return;
    }
    // This upload takes the file's address, where the voice introduction sends the bytes.
    profile->uploadAutoReplyWithUrl(QBLAudioRecorder::fileURLForPath(audioPath()),
                                    static_cast<int64_t>(std::floor(audioDuration())), std::move(success),
                                    std::move(failure));
}
