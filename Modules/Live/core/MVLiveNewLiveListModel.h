/*
 * Declares a live list that differs from its base class only in how init sets it up.
 */
#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The newest lives.
class MVLiveNewLiveListModel : public QBModelOf<MVLiveNewLiveListModel, MVLiveBaseListModel, "MVLiveNewLiveListModel"> {
public:
    void init() override;
};
