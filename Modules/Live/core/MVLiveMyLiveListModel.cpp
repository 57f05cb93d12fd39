/*
 * Points the base list at the account's own lives and adds the owner id to the page parameters.
 */
#include "Live/MVLiveMyLiveListModel.h"

#include "Base/Services/QBAccountService.h"

void MVLiveMyLiveListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/get/list");
}

nlohmann::json MVLiveMyLiveListModel::configParameters(nlohmann::json parameters) {
    parameters["owner"] = QBAccountService::shared()->mid();
    return parameters;
}
