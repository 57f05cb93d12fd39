#include "Call/MVRtcRoomModel.h"

void MVRtcRoomModel::describeProperties(QBPropertyTable<MVRtcRoomModel>& table) {
    table.property("callerId", &MVRtcRoomModel::callerId, {.server = {"room.caller"}})
        .property("calleeId", &MVRtcRoomModel::calleeId, {.server = {"room.callee"}})
        .property("roomId", &MVRtcRoomModel::roomId, {.server = {"room.id"}})
        .property("roomKey", &MVRtcRoomModel::roomKey, {.server = {"room.key"}, .transient = true})
        .property("sdkType", &MVRtcRoomModel::sdkType, {.server = {"sdk.stype"}})
        .property("sdkVer", &MVRtcRoomModel::sdkVer, {.server = {"sdk.ver"}});
}
