#include "Call/MVRtcRoomModel.h"

#include "Call/MVCallReportInfo.h"

void MVRtcRoomModel::describeProperties(QBPropertyTable<MVRtcRoomModel>& table) {
    table.property("callerId", &MVRtcRoomModel::callerId, {.server = {"room.caller"}})
        .property("calleeId", &MVRtcRoomModel::calleeId, {.server = {"room.callee"}})
        .property("roomId", &MVRtcRoomModel::roomId, {.server = {"room.id"}})
        .property("roomKey", &MVRtcRoomModel::roomKey, {.server = {"room.key"}, .transient = true})
        .property("sdkType", &MVRtcRoomModel::sdkType, {.server = {"sdk.stype"}})
        .property("sdkVer", &MVRtcRoomModel::sdkVer, {.server = {"sdk.ver"}});
}

std::optional<int64_t> MVRtcRoomModel::refusalCodeForCallee(int64_t mid) const {
    if (roomId <= 0 || !sdkVer || !sdkType)
        return MVCallCloseCodeBadRoom;
    if (callerId < 1 || calleeId <= 0 || calleeId != mid)
        return MVCallCloseCodeBadUsers;
    return std::nullopt;
}
