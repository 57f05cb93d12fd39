#pragma once

#include "Funtion/StartUp/GMPraiseManager.h"

#include <functional>
#include <string>

// The rating prompt's alert as the application shows it (the cancel-and-OK preset), with the store-review
// mode asked of the given source. The application installs it at start-up:
//     GMPraisePromptService::install(std::make_shared<MVPraisePromptService>(reviewModeSource));
class MVPraisePromptService : public GMPraisePromptService {
public:
    explicit MVPraisePromptService(std::function<bool()> reviewModeSource)
        : reviewModeSource_(std::move(reviewModeSource)) {}

    bool isAppStoreReviewVersion() const override { return reviewModeSource_ && reviewModeSource_(); }
    void alertViewWithTitle(const std::string& title, const std::string& content, const std::string& cancelButtonTitle,
                            const std::string& okButtonTitle, std::function<void()> cancelBlock,
                            std::function<void()> okBlock) override;

private:
    std::function<bool()> reviewModeSource_;
};
