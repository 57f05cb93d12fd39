#pragma once

#include "Live/MVLiveModel.h"

#include "Base/QBListModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The paged list behind every list of lives: one path under "ugc/livecast/", the subclass's extra keys, and the
// lives of each page with their owners. A live already listed by an earlier page of this load is dropped; repeats
// within one page stay.
class MVLiveBaseListModel : public QBModelOf<MVLiveBaseListModel, QBListModel, "MVLiveBaseListModel"> {
public:
    // Posts the page parameters, through configParameters, to URLSuffix.
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // The parameters to send for a page (already holding "offset"); subclasses add their keys.
    virtual nlohmann::json configParameters(nlohmann::json parameters) { return parameters; }
    const QBModelClass* itemClass() const override { return &MVLiveModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    // Changes made here rather than by a page (a created, edited or deleted live); out-of-range indexes and null
    // lives change nothing.
    void insertLive(const std::shared_ptr<MVLiveModel>& live, size_t index);
    void replaceLiveAtIndex(size_t index, const std::shared_ptr<MVLiveModel>& live);
    void removeLiveAtIndex(size_t index);
    // The index of the first listed live of that id.
    std::optional<size_t> indexOfLiveWithId(int64_t liveId) const;

    // The request path, relative to "mrapi/".
    const std::string& URLSuffix() const { return URLSuffix_; }
    void setURLSuffix(std::string suffix) { URLSuffix_ = std::move(suffix); }

private:
    std::string URLSuffix_;
};
