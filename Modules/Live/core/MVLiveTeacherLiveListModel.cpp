/*
 * Points the base list at one fixed address and narrows its request to a single teacher by putting
 * the id under "owner".
 */
#include "Live/MVLiveTeacherLiveListModel.h"

void MVLiveTeacherLiveListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/get/list");
}

std::shared_ptr<MVLiveTeacherLiveListModel> MVLiveTeacherLiveListModel::initWithTeacherId(int64_t teacherId) {
    auto list = create();
    list->teacherId = teacherId;
    return list;
}

nlohmann::json MVLiveTeacherLiveListModel::configParameters(nlohmann::json parameters) {
    parameters["owner"] = teacherId;
    return parameters;
}
