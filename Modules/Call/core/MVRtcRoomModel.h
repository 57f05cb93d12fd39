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

    // The room the service answered a call of the account mid with: it names mid as its caller. Any other room
    // is not this phone's to join.
    bool isCalledBy(int64_t mid) const { return mid > 0 && callerId == mid; }
    // Why an incoming call's room cannot ring the account mid: MVCallCloseCodeBadRoom without a positive id or
    // without the engine's type and version; MVCallCloseCodeBadUsers without a positive caller and callee, or
    // when the callee is not mid (a notice meant for another account must not ring here). Nothing when it can.
    std::optional<int64_t> refusalCodeForCallee(int64_t mid) const;
};
