/*
 * Records a user reading a shown text aloud, plays the clip back and hands it to a delegate on
 * save. A tap on the record button flips the recording flag and starts or stops the shared
 * recorder. The clip is accepted only later, when the recorder reports that it has stopped. An
 * accepted clip is moved to a temporary file that this screen owns until it is destroyed, and
 * saving puts that file into the voice cache. The two audio flags and the recording flag decide
 * what is visible, so a change to them is followed by reloadData.
 */
#include "MediaUI/MVRecordAudioController.h"

#include "Funtion/Cache/MVCache.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

constexpr double kRecordButtonHeight = 44;
constexpr double kVoiceButtonWidth = 120;
constexpr double kVoiceButtonHeight = 40;

// The voice button's whole seconds.
int64_t wholeSeconds(double seconds) {
    // The finite check comes first because clamp lets NaN through, and casting NaN or a huge
    // double to an integer is undefined. The cast drops the fraction, so 12.8 gives 12, and a
    // negative length gives 0.
    return std::isfinite(seconds) ? static_cast<int64_t>(std::clamp(seconds, 0.0, 1e9)) : 0;
}

std::string secondsText(double seconds) {
    char text[32];
    // This rounds to the nearest second, unlike wholeSeconds: 1.6 reads "2s" here but counts as 1
    // there.
    std::snprintf(text, sizeof text, "%.0fs", seconds);
    return text;
}

} // namespace

MVRecordAudioController::MVRecordAudioController(std::string title, std::string text,
                                                 std::optional<std::string> audioPath, double audioDuration,
                                                 const std::shared_ptr<MVRecordAudioControllerDelegate>& delegate)
    : customTitle_(std::move(title)), text_(std::move(text)), audioPath_(std::move(audioPath)),
      audioDuration_(audioDuration), delegate_(delegate) {
    // An earlier clip counts only with both a positive length and a non-empty path. The flag stays
    // as set here; later recordings raise hasNewAudio_ instead.
    hasOldAudio_ = audioDuration_ > 0 && audioPath_ && !audioPath_->empty();
}

MVRecordAudioController::~MVRecordAudioController() {
    if (ownFile_) {
        // The error-code form of remove does not throw, which matters in a destructor, and a file
        // that is already gone is no problem.
        std::error_code ec;
        std::filesystem::remove(*ownFile_, ec);
    }
}

std::string MVRecordAudioController::newCacheKey() {
    static std::atomic<uint64_t> counter{0};
    const auto milliseconds = static_cast<int64_t>(std::floor(platform::RunLoop::main().now() * 1000));
    // The counter separates two keys made within the same millisecond, such as "5000-1" and
    // "5000-2". It is atomic, so calls from several threads still get different numbers.
    return std::to_string(milliseconds) + "-" + std::to_string(++counter);
}

void MVRecordAudioController::viewDidLoad() {
    MVViewController::viewDidLoad();
    auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*this);
    item->setTitle(customTitle_);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        *this, kSaveTitle, QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), &MVRecordAudioController::onSave));
    // The views must exist before reloadData, which returns at once while there is no record
    // button.
    buildUI();
    isRecording_ = false;
    reloadData();
}

void MVRecordAudioController::buildUI() {
    auto root = view();
    const double width = ui::Screen::main().size().width;
    const double height = ui::Screen::main().size().height;
    const double top = UIViewControllerCustomNavigationBar::kBarHeight;
    // The voice button and the recording tip share this centre, and reloadData shows at most one
    // of them. On a screen 568 high it is 284 + 130 = 414.
    const double centerY = height / 2 + height * 130 / 568;

    textView_ = ui::View::create<ui::TextView>(
        ui::Rect{MVPalette::kMargin, top + MVPalette::kMargin, width - 2 * MVPalette::kMargin, height * 240 / 568});
    textView_->setEditable(false);
    textView_->setFont(ui::Font::systemFontOfSize(16));
    textView_->setTextColor(MVPalette::kTextBody);
    textView_->setText(text_);
    root->addSubview(textView_);

    audioButton_ = ui::View::create<MVVoiceButton>(ui::Rect{
        (width - kVoiceButtonWidth) / 2, centerY - kVoiceButtonHeight / 2, kVoiceButtonWidth, kVoiceButtonHeight});
    // Made in code: its look is set up as a layout would. It plays and pauses its clip itself.
    audioButton_->awakeFromNib();
    root->addSubview(audioButton_);

    recordTipView_ = MVRecordTipView::recordTipView();
    // The tip can be null if its layout gives no view, so its other uses check for that too.
    if (recordTipView_) {
        const double side = MVRecordTipView::kSide;
        recordTipView_->setFrame(ui::Rect{(width - side) / 2, centerY - side / 2, side, side});
        root->addSubview(recordTipView_);
    }

    recordButton_ =
        ui::View::create<ui::Button>(ui::Rect{MVPalette::kMargin, height - MVPalette::kMargin - kRecordButtonHeight,
                                              width - 2 * MVPalette::kMargin, kRecordButtonHeight});
    recordButton_->setBackgroundColor(MVPalette::kGreen);
    recordButton_->layer().setCornerRadius(4);
    recordButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    recordButton_->addTarget(sharedFrom(this), &MVRecordAudioController::onRecordTapped, ui::ControlEventTouchUpInside);
    root->addSubview(recordButton_);
}

void MVRecordAudioController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    // With the swipe off, the screen cannot be dragged away past the question that popSelf asks.
    // The gesture belongs to the navigation controller, not to this screen, so viewWillDisappear
    // has to turn it on again.
    setBackSwipeEnabled(false);
}

void MVRecordAudioController::viewWillDisappear(bool animated) {
    MVViewController::viewWillDisappear(animated);
    setBackSwipeEnabled(true);
    // The flag and the views are settled here, without waiting for the recorder to report its
    // stop.
    if (isRecording_) {
        isRecording_ = false;
        reloadData();
    }
    MVAudioRecorder::sharedInstance()->stop();
}

void MVRecordAudioController::setBackSwipeEnabled(bool enabled) {
    if (auto navigation = navigationController())
        if (const auto& gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(enabled);
}

void MVRecordAudioController::reloadData() {
    // The record button is the last view buildUI makes, so once it exists the voice button does
    // too.
    if (!recordButton_)
        return;
    audioButton_->setHidden(!hasAudio() || isRecording_);
    if (recordTipView_)
        recordTipView_->setHidden(!isRecording_);
    // Recording wins over having audio: during a second take the title offers to stop, not to
    // record again.
    recordButton_->setTitle(isRecording_ ? kStopTitle : hasAudio() ? kAgainTitle : kStartTitle, ui::ControlStateNormal);
    if (hasAudio())
        audioButton_->setWithDuration(wholeSeconds(audioDuration_), audioPath_);
}

void MVRecordAudioController::onRecordTapped(ui::Control&) {
    onRecord();
}

// Works as a toggle: the flag is flipped first and the branch then acts on its new value. It needs
// the views from buildUI, because the voice button is used without a check.
void MVRecordAudioController::onRecord() {
    // Only this screen's own clip stops: whatever else plays goes on.
    audioButton_->stop();
    isRecording_ = !isRecording_;
    auto recorder = MVAudioRecorder::sharedInstance();
    if (isRecording_) {
        // Clears the level and time left from the last take, which would otherwise stay until the
        // first meter report.
        if (recordTipView_) {
            recordTipView_->setVolume(0);
            recordTipView_->setTipString(secondsText(0));
        }
        recorder->startHighQualityWithDelegate(std::weak_ptr<QBLAudioRecorderDelegate>(sharedFrom(this)), 0);
    } else {
        // Stopping does not accept the clip; that happens in
        // audioRecorderStateChangedWithOldState.
        recorder->stop();
    }
    reloadData();
}

void MVRecordAudioController::audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t,
                                                                    int64_t nowState) {
    // Reports of other states are ignored. A stop is handled alike whether or not a tap caused it.
    if (nowState != QBLAudioRecorderStateStopped)
        return;
    auto* shared = dynamic_cast<MVAudioRecorder*>(&recorder);
    const std::string file = shared ? shared->filePath() : MVAudioRecorder::sharedInstance()->filePath();
    // A take of 0.9 s is refused and one of exactly 1 s passes. A refused or unsaved take leaves
    // the previous path, length and flags alone, so the earlier clip can still be played and
    // saved.
    if (recorder.duration() < kMinimumSeconds) {
        QBToast::showText(std::string(kTooShortText));
    } else if (auto kept = keepRecording(file)) {
        hasNewAudio_ = true;
        audioPath_ = kept;
        audioDuration_ = recorder.duration();
    } else {
        QBToast::showText(std::string(kSaveFailedText));
    }
    isRecording_ = false;
    reloadData();
}

void MVRecordAudioController::audioRecorderCurrentMeters(QBLAudioRecorder&, double current, double meters) {
    if (!recordTipView_)
        return;
    // The product is cut to a whole number and setVolume limits it to 0..9: 0.25 gives level 5,
    // and 0.5 gives 10, which becomes 9.
    recordTipView_->setVolume(static_cast<int64_t>(meters * 20));
    recordTipView_->setTipString(secondsText(current));
}

std::optional<std::string> MVRecordAudioController::keepRecording(const std::string& recorderFile) {
    const auto kept = platform::Sandbox::tmp() / ("recording-" + newCacheKey() + ".aac");
    std::error_code ec;
    // The move comes before the old file is removed, so a failed move leaves the previous
    // recording intact. The new name also differs from the last one, so a new take never lands on
    // the file being replaced.
    std::filesystem::rename(recorderFile, kept, ec);
    if (ec) {
        spdlog::warn("record audio: the recording could not be kept: {}", ec.message());
        return std::nullopt;
    }
    if (ownFile_)
        std::filesystem::remove(*ownFile_, ec);
    ownFile_ = kept;
    return QBLAudioRecorder::fileURLForPath(kept.string());
}

void MVRecordAudioController::onSave() {
    if (!hasAudio()) {
        QBToast::showText(std::string(kNoRecordingText));
        return;
    }
    // Only the earlier clip exists, so nothing has changed: the screen closes without calling the
    // delegate.
    if (!hasNewAudio_) {
        MVViewController::popSelf();
        return;
    }
    const std::string key = newCacheKey();
    auto cache = MVCache::sharedCache();
    if (ownFile_)
        cache->setVoiceFile(*ownFile_, key);
    // Looking the key up again is the test of whether the cache took the file; without an entry
    // the user sees the failure text and stays here.
    const auto cached = cache->voiceFileURLWithForCacheKey(key);
    if (!cached) {
        QBToast::showText(std::string(kSaveFailedText));
        return;
    }
    if (auto delegate = delegate_.lock())
        delegate->recordSaveWithController(*this, QBLAudioRecorder::fileURLForPath(cached->string()), audioDuration_);
}

// Leaves at once when nothing new was recorded, otherwise asks first.
void MVRecordAudioController::popSelf() {
    if (!hasNewAudio_) {
        MVViewController::popSelf();
        return;
    }
    // The alert holds the screen weakly and does not keep it alive. The base class popSelf is
    // named explicitly, since calling this override again would only ask again.
    MVAlertViewHelper::alertViewWithTitle("", kAbandonText, "取消", "确定", nullptr, [weak = weakFrom(this)] {
        if (auto self = weak.lock())
            self->MVViewController::popSelf();
    });
}
