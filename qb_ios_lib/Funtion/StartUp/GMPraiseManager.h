#pragma once

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the rating prompt needs of the layers above the library: whether the store-review mode is on, and a
// two-button alert. The application installs one at start-up; until then the review mode counts as off and
// the prompt is not shown (the activations are still counted).
class GMPraisePromptService {
public:
    virtual ~GMPraisePromptService() = default;

    virtual bool isAppStoreReviewVersion() const = 0;
    // Cancel on the left, confirm on the right; each block runs on its button.
    virtual void alertViewWithTitle(const std::string& title, const std::string& content,
                                    const std::string& cancelButtonTitle, const std::string& okButtonTitle,
                                    std::function<void()> cancelBlock, std::function<void()> okBlock) = 0;

    // The installed service; null until one is installed.
    static std::shared_ptr<GMPraisePromptService> shared() {
        MV_CHECK_MAIN_LOOP();
        return platform::Shared<GMPraisePromptService>::get([] { return std::shared_ptr<GMPraisePromptService>(); });
    }
    static void install(std::shared_ptr<GMPraisePromptService> service) {
        platform::Shared<GMPraisePromptService>::set(std::move(service));
    }
};

// The store-rating prompt: counts the activations outside the store-review mode and asks for a rating at the
// 20th, 50th and 100th, until the user accepts once. Kept in user defaults under "praiseManager". Main run loop
// only.
class GMPraiseManager {
public:
    static constexpr const char* kUserDefaultsKey = "praiseManager";
    static constexpr const char* kTimesKey = "becomeActiveTimesForShare";
    static constexpr const char* kHasPraiseKey = "hasShare";
    static constexpr int64_t kPromptThresholds[] = {20, 50, 100};
    // The store id of the application's review page.
    static constexpr const char* kStoreIdSetting = "app_store_id";

    static std::shared_ptr<GMPraiseManager> sharePraiseManager();

    // init: loadData.
    GMPraiseManager();

    void loadData();
    void saveData();
    // Accepted: remembered, and the store's review page opens.
    void givePraise();
    // Every activation of the application.
    void applicationDidBecomeActive();

    int64_t becomeActiveTimes() const { return becomeActiveTimes_; }
    bool hasPraise() const { return hasPraise_; }

private:
    int64_t becomeActiveTimes_ = 0;
    bool hasPraise_ = false;
};
