/*
 * Tracks social sign-ins for several platforms behind one mutex: app ids, installed flags, attempt
 * counts and a queue of sign-ins awaiting an outcome. signIn appends a callback to the queue, and
 * finishSignIn takes the oldest one off and posts its result to the main loop, so sign-ins are
 * answered in the order they were made. Callbacks are posted rather than called under the lock.
 */
#include "platform/kits/SocialKit.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

namespace platform {

SocialKit& SocialKit::shared() {
    // Through the shared-instance registry, so each test starts with nothing pending and every kit installed.
    return *Shared<SocialKit>::get();
}

void SocialKit::registerApp(int64_t platform, const std::string& appId) {
    std::lock_guard lock(mutex_);
    appIds_[platform] = appId;
}

std::optional<std::string> SocialKit::registeredAppId(int64_t platform) const {
    std::lock_guard lock(mutex_);
    auto it = appIds_.find(platform);
    if (it == appIds_.end())
        return std::nullopt;
    return it->second;
}

// A platform that setInstalled was never told about counts as installed.
bool SocialKit::isInstalled(int64_t platform) const {
    std::lock_guard lock(mutex_);
    auto it = installed_.find(platform);
    return it == installed_.end() || it->second;
}

void SocialKit::setInstalled(int64_t platform, bool installed) {
    std::lock_guard lock(mutex_);
    installed_[platform] = installed;
}

void SocialKit::signIn(int64_t platform, SignInFinish finish) {
    if (platform != kQQ && platform != kWeChat && platform != kWeibo) {
        // An unsupported platform fails through the callback and is neither counted nor queued.
        if (finish)
            postToMain([finish] { finish(SignInResult::failed("不支持的登录方式")); });
        return;
    }
    std::lock_guard lock(mutex_);
    ++signInCounts_[platform];
    pending_.push_back({platform, std::move(finish)});
}

size_t SocialKit::pendingSignInCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::optional<int64_t> SocialKit::pendingPlatform() const {
    std::lock_guard lock(mutex_);
    if (pending_.empty())
        return std::nullopt;
    return pending_.front().platform;
}

// False means nothing was pending. A sign-in queued without a callback is still removed and gives
// true.
bool SocialKit::finishSignIn(const SignInResult& result) {
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
            return false;
        pending = std::move(pending_.front());
        pending_.pop_front();
    }
    if (pending.finish)
        postToMain([finish = std::move(pending.finish), result] { finish(result); });
    return true;
}

// Counts accepted sign-ins, finished or not; finishSignIn does not lower it.
int SocialKit::signInCount(int64_t platform) const {
    std::lock_guard lock(mutex_);
    auto it = signInCounts_.find(platform);
    return it == signInCounts_.end() ? 0 : it->second;
}

} // namespace platform
