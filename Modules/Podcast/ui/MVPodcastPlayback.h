#pragma once

#include "Podcast/MVPodcastModel.h"

#include "MediaUI/MVAudioPlayer.h"

#include <cstdint>
#include <functional>
#include <string>

// What the podcast row and the podcast's page share about the shared player: what it is handed for a podcast,
// whether it holds this podcast, when a tap counts as a play, and the play report. Main run loop only.
namespace MVPodcastPlayback {

inline constexpr char kPlayPodcastNotification[] = "GlobalNotificationPlayPodcast";

MVAudioPlayer::Podcast playerItem(const MVPodcastModel& podcast);
// The player's current address is this podcast's recording (a podcast without one is never loaded).
bool isLoaded(const MVAudioPlayer& player, const MVPodcastModel& podcast);
// A tap starts or resumes playback: the player is stopped or paused, or holds another address. A tap while this
// podcast plays or buffers pauses it and is no play.
bool tapStartsPlay(const MVAudioPlayer& player, const MVPodcastModel& podcast);
// Adds one without running past the largest count.
int64_t countPlusOne(int64_t count);
// "ugc/live/play" for the podcast; on success its play count grows by one, then `done` runs. Failures are
// ignored.
void reportPlay(const std::shared_ptr<MVPodcastModel>& podcast, std::function<void()> done);

} // namespace MVPodcastPlayback
