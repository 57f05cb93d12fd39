#pragma once

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// The people a live reply carries beside its items ("ext"."users"), indexed once so a page joins in time linear in
// its size. Every look-up reads a fresh person, so items never share one.
class MVLiveReplyJoin {
public:
    explicit MVLiveReplyJoin(const std::optional<nlohmann::json>& extend);
    MVLiveReplyJoin(const MVLiveReplyJoin&) = delete;
    MVLiveReplyJoin& operator=(const MVLiveReplyJoin&) = delete;

    // The first person of the id; nothing for id 0 or an id not listed.
    std::shared_ptr<MVUserModel> userWithId(int64_t userId) const;
    // The person of each entry's "uid" in order; entries without a listed person are skipped.
    std::vector<std::shared_ptr<QBModel>> usersOfEntries(const nlohmann::json& entries) const;

private:
    nlohmann::json users_;
    std::unordered_map<int64_t, const nlohmann::json*> usersById_;
};

// The page request of a live list: the reply's data dictionary to success, the error to failure.
std::shared_ptr<QBRequestHandle> postLivePage(const std::string& suffix, const nlohmann::json& parameters,
                                              QBListModel::ResponseBlock success, QBListModel::FailureBlock failure);
