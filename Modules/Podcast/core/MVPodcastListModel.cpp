#include "Podcast/MVPodcastListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/MainLoopChecker.h"

#include <utility>

std::shared_ptr<QBRequestHandle> MVPostPodcastPage(const std::string& suffix, const nlohmann::json& parameters,
                                                   QBListModel::ResponseBlock success,
                                                   QBListModel::FailureBlock failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// ---- MVPodcastListModel

std::shared_ptr<MVPodcastListModel> MVPodcastListModel::initWithType(MVPodcastListType type) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->type = type;
    return list;
}

std::shared_ptr<QBRequestHandle> MVPodcastListModel::postWithParameters(nlohmann::json parameters,
                                                                        ResponseBlock successBlock,
                                                                        FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    parameters["type"] = static_cast<int64_t>(type);
    return MVPostPodcastPage("ugc/live/getall", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVPodcastListModel::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                                                     const std::optional<nlohmann::json>& extend,
                                                                     std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    return MVPodcastPageItems(list_, std::move(list), extend);
}

// ---- MVMyPodcastListModel

std::shared_ptr<MVMyPodcastListModel> MVMyPodcastListModel::initWithUserId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->userId = userId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVMyPodcastListModel::postWithParameters(nlohmann::json parameters,
                                                                          ResponseBlock successBlock,
                                                                          FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    parameters["owner"] = userId;
    return MVPostPodcastPage("ugc/live/get", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVMyPodcastListModel::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                                                       const std::optional<nlohmann::json>& extend,
                                                                       std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    return MVPodcastPageItems(list_, std::move(list), extend);
}
