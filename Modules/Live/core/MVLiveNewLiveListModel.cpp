/*
 * Sets up the base list, then points it at newest lives.
 */
#include "Live/MVLiveNewLiveListModel.h"

void MVLiveNewLiveListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/get/new/list");
}
