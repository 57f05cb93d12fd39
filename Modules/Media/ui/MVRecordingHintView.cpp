/*
 * Builds and drives two square recording panels: a pop-up hint that switches between recording and
 * release-to-cancel, and a tip with the level and a text. Their layouts are made in code but
 * registered under nib names, so they are loaded like real nibs. The hint gets its subviews
 * through named outlets, while the tip's builder fills the fields directly. Both limit the level
 * in the same way and share the same level images.
 */
#include "MediaUI/MVRecordingHintView.h"

#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "MediaUI/MVMediaStyle.h"

#include "ui/Nib.h"

#include <algorithm>
#include <vector>

namespace {

constexpr ui::Color kPanelColor = MVMediaStyle::kRecordingPanel;

int64_t clampVolume(int64_t volume) {
    // Levels outside the range are pulled to its ends: -3 becomes 0 and 14 becomes 9.
    return std::clamp<int64_t>(volume, 0, 9);
}

std::shared_ptr<ui::ImageView> imageView(const std::string& name, const ui::Rect& frame) {
    auto view = ui::View::create<ui::ImageView>(frame);
    view->setImage(skinImage(name));
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    return view;
}

std::shared_ptr<ui::Label> whiteLabel(const ui::Rect& frame) {
    auto label = ui::View::create<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(13));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// The outlet names connected here must match those bound in the MVRecordingHintView constructor.
std::vector<std::shared_ptr<ui::View>> buildHintLayout(ui::NibContext& context) {
    const double side = MVRecordingHintView::kSide;
    auto panel = ui::View::create(ui::Rect{0, 0, side, side});
    panel->setBackgroundColor(kPanelColor);
    auto recording = imageView("icon_recording_mic", ui::Rect{38, 26, 44, 64});
    auto volume = imageView(MVRecordingHintView::volumeImageName(0), ui::Rect{90, 28, 24, 60});
    auto back = imageView("icon_recording_cancel", ui::Rect{45, 28, 60, 60});
    auto textBg = imageView("icon_recording_text_bg", ui::Rect{10, 112, 130, 22});
    // The band is stretched to its full frame; the aspect fit set by imageView could leave it
    // narrower than the text.
    textBg->setContentMode(ui::ContentMode::ScaleToFill);
    auto text = whiteLabel(ui::Rect{0, 112, side, 22});
    // Later subviews lie on top, so the text has to come after its band.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{recording, volume, back, textBg, text})
        panel->addSubview(view);
    context.connectOutlet("recordingImageView", recording);
    context.connectOutlet("volumeImageView", volume);
    context.connectOutlet("backImageView", back);
    context.connectOutlet("textBgImageView", textBg);
    context.connectOutlet("textLabel", text);
    return {panel};
}

} // namespace

// ---- the hint

void MVRecordingHintView::registerNib() {
    // The constructor calls this for each hint, so a name already registered is left alone.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildHintLayout);
}

std::string MVRecordingHintView::volumeImageName(int64_t volume) {
    // The level is limited before 1 is added, so the names run from "icon_recording_volume1" for
    // level 0 to "icon_recording_volume10" for level 9.
    return "icon_recording_volume" + std::to_string(clampVolume(volume) + 1);
}

// The order matters: outlets are bound and the layout is registered before loading, and the status
// is shown once the subviews are there.
MVRecordingHintView::MVRecordingHintView() {
    bindOutlet("backImageView", backImageView_);
    bindOutlet("recordingImageView", recordingImageView_);
    bindOutlet("volumeImageView", volumeImageView_);
    bindOutlet("textBgImageView", textBgImageView_);
    bindOutlet("textLabel", textLabel_);
    setDismissesOnBackdropTap(false);
    setMaskColor(ui::Color::clearColor());
    registerNib();
    loadPopViewNibNamedPopViewHeightPopViewWidth(kNibName, kSide, kSide);
    // setStatus would do nothing here, because status_ already starts as recording.
    showStatus();
}

void MVRecordingHintView::setStatus(int64_t status) {
    if (status == status_)
        return;
    status_ = status;
    showStatus();
}

void MVRecordingHintView::showStatus() {
    // The label stands for the whole layout: if it is connected, the four image views are taken to
    // be connected too.
    if (!textLabel_)
        return;
    // Any status other than 0 shows the cancel look.
    const bool recording = status_ == kStatusRecording;
    recordingImageView_->setHidden(!recording);
    volumeImageView_->setHidden(!recording);
    backImageView_->setHidden(recording);
    textBgImageView_->setHidden(recording);
    textLabel_->setText(recording ? kRecordingText : kCancelText);
}

void MVRecordingHintView::setVolume(int64_t volume) {
    // The level is stored even when there is no image view to show it.
    volume_ = clampVolume(volume);
    if (volumeImageView_)
        volumeImageView_->setImage(skinImage(volumeImageName(volume_)));
}

// ---- the tip

struct MVRecordTipViewParts {
    // A friend of MVRecordTipView, so that it can fill the private fields itself; this is why the
    // nib context goes unused.
    static std::vector<std::shared_ptr<ui::View>> build(ui::NibContext&) {
        const double side = MVRecordTipView::kSide;
        auto tip = ui::View::create<MVRecordTipView>();
        tip->setFrame(ui::Rect{0, 0, side, side});
        tip->setBackgroundColor(kPanelColor);
        tip->volumeImageView_ = imageView(MVRecordingHintView::volumeImageName(0), ui::Rect{63, 30, 24, 60});
        tip->textLabel_ = whiteLabel(ui::Rect{0, 104, side, 24});
        // Replaces the 13-point font that whiteLabel sets.
        tip->textLabel_->setFont(ui::Font::systemFontOfSize(18));
        tip->addSubview(tip->volumeImageView_);
        tip->addSubview(tip->textLabel_);
        return {tip};
    }
};

void MVRecordTipView::registerNib() {
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, &MVRecordTipViewParts::build);
}

std::shared_ptr<MVRecordTipView> MVRecordTipView::recordTipView() {
    registerNib();
    return ui::Nib::loadLast<MVRecordTipView>(kNibName);
}

void MVRecordTipView::awakeFromNib() {
    ui::View::awakeFromNib();
    layer().setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
    setTipString("0s");
}

void MVRecordTipView::setVolume(int64_t volume) {
    volume_ = clampVolume(volume);
    if (volumeImageView_)
        volumeImageView_->setImage(skinImage(MVRecordingHintView::volumeImageName(volume_)));
}

void MVRecordTipView::setTipString(const std::string& tip) {
    tipString_ = tip;
    if (textLabel_)
        textLabel_->setText(tip);
}
