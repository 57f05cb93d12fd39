#include "Main/MVSplashActionModel.h"

#include "AppConfig/MVAppConfigManager.h"

std::shared_ptr<MVSplashActionModel> MVSplashActionModel::initWithJSONDictionary(const nlohmann::json& splash) {
    auto model = create();
    nlohmann::json actionSource = nlohmann::json::object();
    if (splash.is_object()) {
        // Only these two: the splash object's other keys (its image addresses) are no part of the action.
        for (const char* key : {"type", "data"})
            if (auto it = splash.find(key); it != splash.end())
                actionSource[key] = *it;
    }
    model->action_ = MVActionModel::initWithJSONDictionary(actionSource);
    model->imageUrl_ = MVAppConfigManager::splashImageUrl(splash.is_object() ? splash : nlohmann::json::object());
    return model;
}

void MVSplashActionModel::setDefaultValues() {
    QBModel::setDefaultValues();
    action_ = MVActionModel::create();
    imageUrl_.clear();
}
