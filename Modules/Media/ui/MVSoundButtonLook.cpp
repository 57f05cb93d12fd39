/*
 * Dresses a plain button as a sound button and switches it between loading, playing and rest.
 * build adds a wave image and a spinner to the button and returns a look that shares them. The
 * owner keeps that look, calls layout when the bounds change and show when the state does.
 */
#include "MediaUI/MVSoundButtonLook.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/Font.h"

namespace {

ui::ImageRef soundSkinImage(const char* name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

} // namespace

MVSoundButtonLook MVSoundButtonLook::build(ui::Button& button) {
    if (auto label = button.titleLabel())
        label->setFont(ui::Font::systemFontOfSize(kTitleFontSize));
    button.setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    button.setBackgroundImage(soundSkinImage("button_sound_background"), ui::ControlStateNormal);
    button.setBackgroundImage(soundSkinImage("button_sound_background_hl"), ui::ControlStateHighlighted);
    MVSoundButtonLook look;
    look.voice = ui::View::create<ui::ImageView>(soundSkinImage("button_sound_voice3"));
    look.voice->setContentMode(ui::ContentMode::Center);
    look.voice->setAnimationImages({soundSkinImage("button_sound_voice1"), soundSkinImage("button_sound_voice2"),
                                    soundSkinImage("button_sound_voice3")});
    look.voice->setAnimationDuration(1);
    // Touches on the wave, and likewise on the spinner, pass through to the button below.
    look.voice->setUserInteractionEnabled(false);
    look.spinner = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    look.spinner->setHidesWhenStopped(true);
    look.spinner->setHidden(true);
    look.spinner->setUserInteractionEnabled(false);
    button.addSubview(look.voice);
    button.addSubview(look.spinner);
    button.setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button.setContentEdgeInsets(ui::EdgeInsets{0, kLeftInset, 0, 0});
    return look;
}

void MVSoundButtonLook::layout(const ui::Rect& bounds) const {
    const double side = bounds.size.height;
    // The square's side is the button's height: bounds of 120 by 40 put it at x = 80, 40 by 40.
    const ui::Rect end{bounds.size.width - side, 0, side, side};
    if (voice)
        voice->setFrame(end);
    if (spinner)
        spinner->setFrame(end);
}

void MVSoundButtonLook::show(State state) const {
    // A look that did not come from build has no views, and show then does nothing.
    if (!voice || !spinner)
        return;
    // Wave and spinner share one square, so each state hides one before using the other.
    if (state == State::Loading) {
        voice->stopAnimating();
        voice->setHidden(true);
        spinner->setHidden(false);
        spinner->startAnimating();
        return;
    }
    spinner->stopAnimating();
    spinner->setHidden(true);
    voice->setHidden(false);
    if (state == State::Playing)
        voice->startAnimating();
    else
        voice->stopAnimating();
}

std::string MVSoundButtonLook::durationText(int64_t seconds) {
    // Exactly 60 still reads 60''. Beyond that the seconds are not padded: 125 gives 2'5'' and 120
    // gives 2'0''.
    if (seconds <= 60)
        return std::to_string(seconds) + "''";
    return std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "''";
}
