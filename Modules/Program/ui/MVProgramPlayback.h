#pragma once

#include "Program/MVProgramModel.h"

#include "MediaUI/MVAudioPlayer.h"

#include "ui/ImageView.h"

#include <cstdint>
#include <string>

// What the program views share about the shared audio player and the other players. Main run loop only.
namespace MVProgramPlayback {

// The shared player's audio is this program's (a program without audio never is).
bool playerHoldsAudioOf(const MVProgramModel& program);
// The shared player is buffering or playing this program's audio: a tap then pauses it and counts no play.
bool playerIsActiveFor(const MVProgramModel& program);
MVAudioPlayer::Program audioOf(const MVProgramModel& program);

// The video playback screen for the address, pushed on the visible screen's navigation controller.
void openVideo(const std::optional<std::string>& videoUrl);
// The program's web page, pushed as it stands (no marker added).
void openLink(const std::optional<std::string>& link);

// Shows the spinner and starts its spin afresh: one turn a second, endless.
void spin(ui::ImageView& spinner);

// "%02ld'%02ld''": whole minutes and the seconds left (125 → 02'05''); a negative time is 0.
std::string timeText(int64_t seconds);

} // namespace MVProgramPlayback
