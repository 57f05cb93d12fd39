#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"

#include "People/MVUserLabelModel.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QBRequestHandle;

// The service's teacher tags in named groups. Every group starts with the synthetic "不限" (no id, the
// group's name), which stands for no choice in that group; the real tags follow in the service's order.
class MVTeacherLabelListModel : public QBModelOf<MVTeacherLabelListModel, QBModel, "MVTeacherLabelListModel"> {
public:
    static constexpr const char* kLabelsPath = "recommend/teacherlabels/v2";

    using Group = std::vector<std::shared_ptr<MVUserLabelModel>>;
    using Success = std::function<void()>;

    std::vector<Group> groups;

    static void describeProperties(QBPropertyTable<MVTeacherLabelListModel>& table);

    // Replaces the groups with the service's and saves at once; a failure changes nothing. Either block may be
    // empty.
    std::shared_ptr<QBRequestHandle> uploadLabelsWithSuccess(Success success, MVErrorFailure failure);
    // The group's name: that of its first real tag; "" past the end or for a group of "不限" alone.
    std::string labelGroupNameWithIndex(size_t index) const;

    // Rebuilds the groups from the reply's "ulabels".
    void rebuildWithData(const nlohmann::json& data);
};
