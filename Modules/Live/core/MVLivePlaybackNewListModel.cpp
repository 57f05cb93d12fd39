/*
 * Sets up the base list, then points it at newest playbacks.
 */
#include "Live/MVLivePlaybackNewListModel.h"

void MVLivePlaybackNewListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/playback/new/list");
}
