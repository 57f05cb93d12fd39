#pragma once

#include "Base/MVUtils.h"

#include "platform/Localized.h"

#include <cstdint>
#include <string>

// The texts both booking lists share.
namespace reserve_list {

// "我的预约(3)".
inline std::string title(int64_t count) {
    return platform::fillPlaceholders(platform::localized("%@(%@)"),
                                      {platform::localized("我的预约"), std::to_string(count)});
}

// The zone the times are shown in: the phone's own.
inline std::string timeZoneNote() {
    return platform::fillPlaceholders(platform::localized("所有时间均按 “%@” 时区显示"),
                                      {MVUtils::localTimeZoneName()});
}

} // namespace reserve_list
