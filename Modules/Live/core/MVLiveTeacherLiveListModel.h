/*
 * Declares a live list tied to one teacher id; the id stays 0 until the factory or a caller sets
 * it, so set it before parameters are built.
 */
#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// One teacher's lives ("owner").
class MVLiveTeacherLiveListModel
    : public QBModelOf<MVLiveTeacherLiveListModel, MVLiveBaseListModel, "MVLiveTeacherLiveListModel"> {
public:
    void init() override;
    int64_t teacherId = 0;

    static std::shared_ptr<MVLiveTeacherLiveListModel> initWithTeacherId(int64_t teacherId);
    nlohmann::json configParameters(nlohmann::json parameters) override;
};
