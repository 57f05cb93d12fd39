/*
 * Sends a program's play to the service and, once that succeeds, adds one to the counts held in
 * memory. reportPlay raises the program itself, then posts its album id; an album view hands that
 * notification to raiseAlbumOnNotification, which raises the view's own album object if the ids
 * match.
 */
#include "Program/MVProgramPlayCount.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "platform/MainLoopChecker.h"

#include <limits>
#include <utility>

namespace MVProgramPlayCount {

int64_t increased(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    return count == std::numeric_limits<int64_t>::max() ? count : count + 1;
}

void reportPlay(const std::shared_ptr<MVProgramModel>& program, std::function<void()> counted,
                std::function<void()> finished) {
    MV_CHECK_MAIN_LOOP();
    if (!program)
        return;
    MVCommonRequest::Failure failed = nullptr;
    if (finished)
        failed = [finished](const QBError&) { finished(); };
    MVCommonRequest::reportPlayProgramWithProgramId(
        program->programId,
        [program, counted = std::move(counted), finished] {
            // The captured pointer keeps the program alive until the answer. Its count goes up
            // before counted and the post, so both find the new value.
            program->playCount = increased(program->playCount);
            if (counted)
                counted();
            platform::NotificationCenter::defaultCenter().post(kGlobalNotificationPlayProgram, nullptr,
                                                               {{kPlayProgramAlbumIdKey, program->playedAlbumId()}});
            if (finished)
                finished();
        },
        std::move(failed));
}

int64_t albumIdOfNotification(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    const auto* id = platform::userInfoValue<int64_t>(notification.userInfo, kPlayProgramAlbumIdKey);
    return id ? *id : 0;
}

bool raiseAlbumOnNotification(const platform::Notification& notification, MVProgramAlbumModel* album) {
    MV_CHECK_MAIN_LOOP();
    const int64_t id = albumIdOfNotification(notification);
    // A program without an album posts 0, and an unfilled album model also has id 0; without the
    // zero test those two would match.
    if (!album || id == 0 || album->programAlbumId != id)
        return false;
    album->playCount = increased(album->playCount);
    return true;
}

} // namespace MVProgramPlayCount
