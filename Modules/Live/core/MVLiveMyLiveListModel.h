#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The signed-in teacher's own lives: "owner" is the account signed in when each page is asked for.
class MVLiveMyLiveListModel : public QBModelOf<MVLiveMyLiveListModel, MVLiveBaseListModel, "MVLiveMyLiveListModel"> {
public:
    void init() override;
    nlohmann::json configParameters(nlohmann::json parameters) override;
};
