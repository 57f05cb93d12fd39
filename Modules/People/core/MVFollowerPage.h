#pragma once

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The followers of a teacher, page by page ("ugc/live/follower/list"; the service picks the page size). The
// page's persons come from the reply's "users", in the order of the items; an item whose person is not there
// is left out. Followers are plain persons, teachers among them.
namespace follower_page {

std::vector<std::shared_ptr<QBModel>> followersOfPage(const std::optional<nlohmann::json>& entity,
                                                      const std::optional<nlohmann::json>& extend);
std::shared_ptr<QBRequestHandle> postFollowerList(int64_t owner, nlohmann::json parameters,
                                                  QBListModel::ResponseBlock success,
                                                  QBListModel::FailureBlock failure);

} // namespace follower_page
