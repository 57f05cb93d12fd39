/*
 * Answers whether the shared audio player is on a given program, and opens videos and links or
 * drives the spinner for the program views. playerIsActiveFor builds on playerHoldsAudioOf, adding
 * the player's state to the address comparison. No state is kept here: each answer is read from
 * the shared player at the time of the call.
 */
#include "ProgramUI/MVProgramPlayback.h"

#include "MediaUI/MVVideoPosterView.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/MainLoopChecker.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"

#include <cmath>
#include <cstdio>

namespace MVProgramPlayback {

bool playerHoldsAudioOf(const MVProgramModel& program) {
    MV_CHECK_MAIN_LOOP();
    // The address must exist and be non-empty before the comparison; otherwise a program without
    // audio could equal a player that holds none.
    return program.audioUrl && !program.audioUrl->empty() &&
           MVAudioPlayer::sharedInstance()->audioUrl() == program.audioUrl;
}

bool playerIsActiveFor(const MVProgramModel& program) {
    MV_CHECK_MAIN_LOOP();
    if (!playerHoldsAudioOf(program))
        return false;
    const int64_t state = MVAudioPlayer::sharedInstance()->state();
    // Buffering counts as active along with playing; in other states the answer is false even
    // though the player still holds this audio.
    return state == QBLAudioPlayerStateBuffering || state == QBLAudioPlayerStatePlaying;
}

MVAudioPlayer::Program audioOf(const MVProgramModel& program) {
    MV_CHECK_MAIN_LOOP();
    return {program.audioUrl, program.audioDuration};
}

void openVideo(const std::optional<std::string>& videoUrl) {
    MV_CHECK_MAIN_LOOP();
    auto screen = MVScreenRegistry::makeScreen(MVVideoPosterView::kPlaybackScreen,
                                               {{MVVideoPosterView::kPlaybackVideoUrlKey, videoUrl.value_or("")}});
    auto current = QBViewControllerUtils::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    // Without a screen from the registry or a navigation controller to push on, the call ends with
    // no effect.
    if (!screen || !navigation)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void openLink(const std::optional<std::string>& link) {
    MV_CHECK_MAIN_LOOP();
    MVWebPageJumpHelper::pushWebPageWithURLString(link.value_or(""), std::nullopt, false);
}

void spin(ui::ImageView& spinner) {
    MV_CHECK_MAIN_LOOP();
    spinner.setHidden(false);
    auto& layer = spinner.layer();
    // The old animation and transform are cleared first, so a repeated call restarts the turn from
    // zero instead of adding to one in progress.
    layer.removeAllAnimations();
    spinner.setTransform(ui::AffineTransform::identity());
    auto rotate = ui::Animation::basic("transform.rotation.z");
    // A full turn ends at the angle where it began, and linear timing keeps the speed even, so the
    // repeats join without a visible jump or pause.
    rotate->fromValue = 0.0;
    rotate->toValue = 2 * M_PI;
    rotate->duration = 1;
    rotate->timingFunction = ui::TimingFunction::Linear;
    rotate->repeatCount = ui::Animation::kRepeatForever;
    rotate->cumulative = true;
    rotate->removedOnCompletion = false;
    rotate->fillMode = ui::FillMode::Forwards;
    layer.addAnimation(rotate, "rotateAnimation");
}

std::string timeText(int64_t seconds) {
    MV_CHECK_MAIN_LOOP();
    // Negative time is clamped before the division, so -5 gives 00'00''. Minutes don't roll over
    // into hours: 3725 gives 62'05''.
    const int64_t whole = seconds < 0 ? 0 : seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld'%02lld''", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

} // namespace MVProgramPlayback
