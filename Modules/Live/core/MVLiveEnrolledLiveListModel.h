#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The lives the signed-in user enrolled in or bought.
class MVLiveEnrolledLiveListModel
    : public QBModelOf<MVLiveEnrolledLiveListModel, MVLiveBaseListModel, "MVLiveEnrolledLiveListModel"> {
public:
    void init() override;
};
