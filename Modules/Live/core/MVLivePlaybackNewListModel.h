/*
 * Declares a playback list that differs from its base class only in how init sets it up.
 */
#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The newest playbacks.
class MVLivePlaybackNewListModel
    : public QBModelOf<MVLivePlaybackNewListModel, MVLiveBaseListModel, "MVLivePlaybackNewListModel"> {
public:
    void init() override;
};
