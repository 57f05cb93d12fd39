#pragma once

#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

#include <cstdint>
#include <memory>
#include <string>

// The look the two sound buttons share: the clip's length in green on the sound bubble, and at the bubble's
// right end a wave that moves while playing or a spinner while loading.
struct MVSoundButtonLook {
    enum class State { Loading, Playing, Rest };
    static constexpr double kTitleFontSize = 14;
    static constexpr double kLeftInset = 15;

    std::shared_ptr<ui::ImageView> voice;
    std::shared_ptr<ui::ActivityIndicatorView> spinner;

    // Dresses the button and adds the wave and the spinner to it.
    static MVSoundButtonLook build(ui::Button& button);
    // Both sit in a square at the right end of the bounds.
    void layout(const ui::Rect& bounds) const;
    void show(State state) const;
    // Up to a minute "N''", beyond it "M'S''" (61 s reads 1'1'').
    static std::string durationText(int64_t seconds);
};
