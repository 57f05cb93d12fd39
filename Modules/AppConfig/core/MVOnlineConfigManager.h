#pragma once

#include <cstdint>
#include <memory>

// Answers whether the store-review mode is on: a store build ("appstore" channel) with one of the two
// review accounts signed in. Keeps no state; every answer is computed afresh, so it follows sign-in and
// sign-out at once.
class MVOnlineConfigManager {
public:
    static std::shared_ptr<MVOnlineConfigManager> sharedManager();

    bool isAppStoreReviewVersion() const;

    static constexpr int64_t kReviewAccountIds[] = {236518, 264835};
};
