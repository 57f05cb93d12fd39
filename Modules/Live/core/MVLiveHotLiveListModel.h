/*
 * Declares a live list that differs from its base only in the setup done by init.
 */
#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The popular lives.
class MVLiveHotLiveListModel : public QBModelOf<MVLiveHotLiveListModel, MVLiveBaseListModel, "MVLiveHotLiveListModel"> {
public:
    void init() override;
};
