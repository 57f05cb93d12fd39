#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <optional>
#include <string>

// The room of one call, as the service hands it out with the call's start and with every call notice: who calls
// whom, the engine's channel and the per-room key the engine is opened with. Read from server JSON only.
class MVRtcRoomModel : public QBModelOf<MVRtcRoomModel, QBModel, "MVRtcRoomModel"> {
public:
    // A room is never written to a file: it carries the room's key.
    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        std::optional<std::string> saveKey() const override { return std::nullopt; }
    };

    int64_t callerId = 0;
    int64_t calleeId = 0;
    // Also the engine's channel name, in decimal.
    int64_t roomId = 0;
    std::optional<std::string> roomKey;
    std::optional<std::string> sdkType;
    std::optional<std::string> sdkVer;

    // Server key paths "room.caller", "room.callee", "room.id", "room.key", "sdk.stype", "sdk.ver". The key is
    // kept out of the stored form.
    static void describeProperties(QBPropertyTable<MVRtcRoomModel>& table);
};
