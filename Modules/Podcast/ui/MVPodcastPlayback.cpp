/*
 * Stands between a podcast model and the audio player: it turns the model into the player's item
 * and tells from address and state whether a tap is a play. Reported plays raise the model's count
 * only after the service accepts them. The functions keep no state of their own.
 */
#include "PodcastUI/MVPodcastPlayback.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"

#include "platform/MainLoopChecker.h"

#include <limits>

namespace MVPodcastPlayback {

MVAudioPlayer::Podcast playerItem(const MVPodcastModel& podcast) {
    MV_CHECK_MAIN_LOOP();
    MVAudioPlayer::Podcast item;
    item.audioUrl = podcast.audioUrl;
    item.audioDuration = podcast.audioDuration;
    item.title = podcast.title.value_or("");
    item.authorNickname = podcast.user ? podcast.user->nickname() : std::string();
    // Only the first picture is considered; if that entry is null, the thumbnail stays unset even
    // when later ones exist.
    if (!podcast.mvImages.empty() && podcast.mvImages.front())
        item.firstPictureThumbUrl = podcast.mvImages.front()->thumbUrl;
    return item;
}

bool isLoaded(const MVAudioPlayer& player, const MVPodcastModel& podcast) {
    MV_CHECK_MAIN_LOOP();
    // Without the first two tests, a player and a podcast that both lack an address could compare
    // equal and pass as loaded.
    return podcast.audioUrl && !podcast.audioUrl->empty() && player.audioUrl() == podcast.audioUrl;
}

bool tapStartsPlay(const MVAudioPlayer& player, const MVPodcastModel& podcast) {
    MV_CHECK_MAIN_LOOP();
    const int64_t state = player.state();
    return state == QBLAudioPlayerStateStopped || state == QBLAudioPlayerStatePaused || !isLoaded(player, podcast);
}

int64_t countPlusOne(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    return count < std::numeric_limits<int64_t>::max() ? count + 1 : count;
}

void reportPlay(const std::shared_ptr<MVPodcastModel>& podcast, std::function<void()> done) {
    MV_CHECK_MAIN_LOOP();
    if (!podcast)
        return;
    // The success closure owns the podcast, so the model outlives its row until the answer. The
    // count is read only then: two reports in flight from 5 end at 7.
    MVCommonRequest::reportPlayPodcastRecordWithEvaluate(
        podcast->podcastId,
        [podcast, done = std::move(done)] {
            podcast->playCount = countPlusOne(podcast->playCount);
            if (done)
                done();
        },
        nullptr);
}

} // namespace MVPodcastPlayback
