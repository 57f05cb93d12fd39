#pragma once

#include "Share/MVShareContent.h"
#include "Share/MVSharePlatform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the share controller asks of the social services: which applications are installed, and one content
// shared to platforms 1 to 5 (texts composed, thumbnail fetched, message handed to the service). The social
// facade (MVSocialHelper) answers unless another is installed, as tests do with a scripted one. Main run loop
// only.
struct MVShareSocialService {
    using Result = std::function<void(bool success, const std::optional<std::string>& errorText)>;
    using ThumbReady = std::function<void()>;

    std::function<bool()> isWXAppInstalled;
    std::function<bool()> isQQInstalled;
    // Calls thumbReady once the message is ready to go (before the service opens), then result once the
    // service answers; result may come long after, when the user returns from the service's application.
    std::function<void(const std::shared_ptr<const MVShareContent>& content, MVSharePlatformType platform,
                       Result result, ThumbReady thumbReady)>
        shareContent;

    // The one installed, else the facade; a part left empty is the facade's.
    static MVShareSocialService shared();
    static void install(MVShareSocialService service);
};
