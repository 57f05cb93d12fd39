#pragma once

#include "Base/QBModel.h"
#include "Routing/MVActionModel.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// What one splash of the configuration shows and does: the image and the action a tap runs. Not saved.
class MVSplashActionModel : public QBModelOf<MVSplashActionModel, QBModel, "MVSplashActionModel"> {
public:
    // From the configuration's splash object: the action from its "type" and "data" alone, the image from
    // "image_url_ipad" on a pad when that is a non-empty text, else "image_url".
    static std::shared_ptr<MVSplashActionModel> initWithJSONDictionary(const nlohmann::json& splash);

    const std::shared_ptr<MVActionModel>& action() const { return action_; }
    const std::string& imageUrl() const { return imageUrl_; }

    void setDefaultValues() override;

private:
    std::shared_ptr<MVActionModel> action_;
    std::string imageUrl_;
};
