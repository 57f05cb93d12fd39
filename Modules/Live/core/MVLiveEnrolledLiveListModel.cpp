/*
 * Runs the shared live list's setup, then points it at the enrolment endpoint.
 */
#include "Live/MVLiveEnrolledLiveListModel.h"

void MVLiveEnrolledLiveListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/get/enrolllist");
}
