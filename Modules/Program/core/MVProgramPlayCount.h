#pragma once

#include "Program/MVProgramModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>

// Posted on the main loop after a play report succeeded; no object; userInfo "programAlbumId" (int64_t) is the
// album of the played program, 0 when it has none.
inline constexpr const char* kGlobalNotificationPlayProgram = "GlobalNotificationPlayProgram";
inline constexpr const char* kPlayProgramAlbumIdKey = "programAlbumId";

// The play-counting rule every program and album view follows. Main run loop only.
namespace MVProgramPlayCount {

// One more, held at the largest count rather than wrapping.
int64_t increased(int64_t count);

// Reports a play of the program. On success the program reported (not whatever the view holds by then) counts one
// more, counted runs, and the notification goes out with the program's album id. A failure changes nothing.
// finished, when given, runs after the answer either way.
void reportPlay(const std::shared_ptr<MVProgramModel>& program, std::function<void()> counted,
                std::function<void()> finished = nullptr);

// The album id a notification carries; 0 when it carries none.
int64_t albumIdOfNotification(const platform::Notification& notification);

// An album view's part: raises the album's count when the notification names it (id 0 never names an album).
// Whether it did.
bool raiseAlbumOnNotification(const platform::Notification& notification, MVProgramAlbumModel* album);

} // namespace MVProgramPlayCount
