#include "Call/MVRtcKit.h"

#include "Call/MVRtcAgoraKit.h"

#include <utility>

std::shared_ptr<MVRtcKit> MVRtcKit::rtcKitWithType(const std::optional<std::string>& type,
                                                   std::weak_ptr<MVRtcKitDelegate> delegate) {
    if (type && *type == MVRtcAgoraKit::sdkType())
        return MVRtcAgoraKit::create(std::move(delegate));
    return nullptr;
}

nlohmann::json MVRtcKit::supportSdks() {
    return nlohmann::json::array(
        {{{"stype", MVRtcAgoraKit::sdkType()}, {"ver", MVRtcAgoraKit::sdkVer()}, {"os", "ios"}, {"video", true}}});
}
