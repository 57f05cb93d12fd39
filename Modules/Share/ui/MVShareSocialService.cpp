/*
 * Holds the one set of social functions the share code calls, starting as the facade's. Callers
 * fetch it through shared() and replace it through install(), both on the main loop.
 */
#include "ShareUI/MVShareSocialService.h"

#include "Share/QBSocialHelper.h"
#include "Social/MVSocialHelper.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

namespace {

// The application's social facade.
MVShareSocialService facade() {
    MVShareSocialService service;
    service.isWXAppInstalled = [] { return QBSocialHelper::isWXAppInstalled(); };
    service.isQQInstalled = [] { return QBSocialHelper::isQQInstalled(); };
    service.shareContent = [](const std::shared_ptr<const MVShareContent>& content, MVSharePlatformType platform,
                              MVShareSocialService::Result result, MVShareSocialService::ThumbReady thumbReady) {
        MVSocialHelper::shareContent(content, static_cast<int64_t>(platform), std::move(result), std::move(thumbReady));
    };
    return service;
}

// The facade is the initial value, so shared() works before any install().
struct SocialServiceSlot {
    MVShareSocialService service = facade();
};

} // namespace

// Returns a copy: a caller that keeps it goes on using the old functions after a later install().
MVShareSocialService MVShareSocialService::shared() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<SocialServiceSlot>::get()->service;
}

// Empty parts are filled before storing, so callers find no empty function; installing a
// default-made service restores the whole facade.
void MVShareSocialService::install(MVShareSocialService service) {
    MV_CHECK_MAIN_LOOP();
    auto fallback = facade();
    if (!service.isWXAppInstalled)
        service.isWXAppInstalled = fallback.isWXAppInstalled;
    if (!service.isQQInstalled)
        service.isQQInstalled = fallback.isQQInstalled;
    if (!service.shareContent)
        service.shareContent = fallback.shareContent;
    platform::Shared<SocialServiceSlot>::get()->service = std::move(service);
}
