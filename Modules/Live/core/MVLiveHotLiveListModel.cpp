/*
 * Runs the shared live list's setup, then points it at the hot-list endpoint.
 */
#include "Live/MVLiveHotLiveListModel.h"

void MVLiveHotLiveListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/get/hot/list");
}
