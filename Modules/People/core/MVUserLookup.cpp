/*
 * Answers the configuration's request for a person through MVUserModel and hands the result back
 * as JSON in stored form, the form servicer() reads too.
 */
#include "People/MVUserLookup.h"

#include "People/MVUserModel.h"

#include <memory>
#include <utility>

void MVUserLookup::getUserWithUserId(int64_t userId, Success success, MVErrorFailure failure) {
    MVUserModel::getUserWithUserId<MVUserModel>(
        userId,
        [success = std::move(success)](std::shared_ptr<MVUserModel> user) {
            // A person without a stored form arrives as an empty object, not as a failure.
            if (success)
                success(user->propertyJSONDictionary().value_or(nlohmann::json::object()));
        },
        std::move(failure));
}

void MVUserLookup::install() {
    MVUserLookupService::install(std::make_shared<MVUserLookup>());
}

std::shared_ptr<MVUserModel> MVUserLookup::servicer() {
    return MVUserModel::modelFromPropertyJSONDictionary(MVAppConfigManager::sharedManager()->servicer());
}
