/*
 * Sets up the base list, then points it at popular playbacks.
 */
#include "Live/MVLivePlaybackHotListModel.h"

void MVLivePlaybackHotListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/playback/hot/list");
}
