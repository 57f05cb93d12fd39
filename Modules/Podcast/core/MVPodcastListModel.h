#pragma once

#include "Podcast/MVPodcastModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// Every teacher's podcasts, hot or new ("ugc/live/getall" with "type"). Keeps no file. Main run loop only.
class MVPodcastListModel : public QBModelOf<MVPodcastListModel, QBListModel, "MVPodcastListModel"> {
public:
    MVPodcastListType type = MVPodcastListTypeHot;

    static std::shared_ptr<MVPodcastListModel> initWithType(MVPodcastListType type);

    const QBModelClass* itemClass() const override { return &MVPodcastModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// One person's podcasts ("ugc/live/get" with "owner"), as a teacher's page shows them. Keeps no file. Main run
// loop only.
class MVMyPodcastListModel : public QBModelOf<MVMyPodcastListModel, QBListModel, "MVMyPodcastListModel"> {
public:
    int64_t userId = 0;

    static std::shared_ptr<MVMyPodcastListModel> initWithUserId(int64_t userId);

    const QBModelClass* itemClass() const override { return &MVPodcastModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// A podcast page's request: the reply's data to success, the error to failure.
std::shared_ptr<QBRequestHandle> MVPostPodcastPage(const std::string& suffix, const nlohmann::json& parameters,
                                                   QBListModel::ResponseBlock success,
                                                   QBListModel::FailureBlock failure);
