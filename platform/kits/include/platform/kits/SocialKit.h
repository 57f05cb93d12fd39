#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Stand-in for the WeChat, QQ and Weibo kits' sign-in. A sign-in stays pending (the kit's own screens are up)
// until the test finishes it; the finish block then runs on the main run loop, as the kits hand back there.
class SocialKit {
public:
    // The numbering the application uses for the platforms.
    static constexpr int64_t kQQ = 1;
    static constexpr int64_t kWeChat = 2;
    static constexpr int64_t kWeibo = 3;

    struct SignInResult {
        bool success = false;
        // None when the person cancelled.
        std::optional<std::string> errorText;
        std::string openId;
        std::string accessToken;
        // The application's QQ id for QQ, none for WeChat.
        std::optional<std::string> openKey;

        static SignInResult cancelled() { return {}; }
        static SignInResult failed(std::string text) { return {false, std::move(text), {}, {}, {}}; }
        static SignInResult signedIn(std::string openId, std::string accessToken,
                                     std::optional<std::string> openKey = std::nullopt) {
            return {true, std::nullopt, std::move(openId), std::move(accessToken), std::move(openKey)};
        }
    };
    using SignInFinish = std::function<void(const SignInResult& result)>;

    static SocialKit& shared();

    // Registration with the application's id or key; remembered, nothing else.
    void registerApp(int64_t platform, const std::string& appId);
    std::optional<std::string> registeredAppId(int64_t platform) const;

    // Installed unless a test said otherwise.
    bool isInstalled(int64_t platform) const;
    void setInstalled(int64_t platform, bool installed);

    // Starts the platform's sign-in; the finish block runs once, on the main run loop, after the test finishes
    // it. An unknown platform fails at once with a text.
    void signIn(int64_t platform, SignInFinish finish);

    // ---- scripting (tests)

    size_t pendingSignInCount() const;
    // The platform of the oldest pending sign-in; none when nothing is pending.
    std::optional<int64_t> pendingPlatform() const;
    // Hands the result to the oldest pending sign-in (posted to the main run loop); false when none is pending.
    bool finishSignIn(const SignInResult& result);
    // How many sign-ins were started, by platform.
    int signInCount(int64_t platform) const;

private:
    struct Pending {
        int64_t platform = 0;
        SignInFinish finish;
    };

    mutable std::mutex mutex_;
    std::map<int64_t, std::string> appIds_;
    std::map<int64_t, bool> installed_;
    std::map<int64_t, int> signInCounts_;
    std::deque<Pending> pending_;
};

} // namespace platform
