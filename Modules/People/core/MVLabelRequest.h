#pragma once

#include "People/MVUserLabelModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The teacher's own tags: the catalogue, the own and recommended lists, adding, removing and the main tag.
// Failures hand on the service's message; either callback may be empty. Main run loop only.
class MVLabelRequest {
public:
    using Labels = std::vector<std::shared_ptr<MVUserLabelModel>>;
    using Success = std::function<void()>;
    // All tags that may be the main tag, the teacher's own, the recommended ones.
    using LabelsSuccess = std::function<void(Labels allLabels, Labels userLabels, Labels recommendLabels)>;
    using LabelSuccess = std::function<void(std::shared_ptr<MVUserLabelModel> label)>;

    static std::shared_ptr<QBRequestHandle> getLabelsWithSuccess(LabelsSuccess success, MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> addLabelWithLabelId(const std::string& labelId, Success success,
                                                                MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> removeLabelWithLabelId(const std::string& labelId, Success success,
                                                                   MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> setFirstLabelWithLabelId(const std::string& labelId, Success success,
                                                                     MVErrorFailure failure);
    // A tag with every field empty when the reply has none.
    static std::shared_ptr<QBRequestHandle> getFirstLabelsuccess(LabelSuccess success, MVErrorFailure failure);
};
