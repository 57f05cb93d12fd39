#pragma once

#include "Base/MVUtils.h"
#include "platform/Localized.h"
#include "platform/LocalizedCount.h"

#include <cstdint>
#include <limits>
#include <string>

// What a page's photo button says: the album's size (the avatar counted too, "99+" above 99) and the counted
// word, as one text ("8张", "1 photo", "8 photos").
inline std::string MVPhotoCountText(int64_t photoCount) {
    const int64_t shown = photoCount < std::numeric_limits<int64_t>::max() ? photoCount + 1 : photoCount;
    return platform::fillPlaceholders(platform::localized("%@张", shown), {MVUtils::stringWithPhotoCount(photoCount)});
}
