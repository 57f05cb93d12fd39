#include "Call/MVCallReportInfo.h"

#include <utility>

void MVCallReportInfo::setAppCode(int64_t appCode, std::optional<std::string> message) {
    cate = MVCallCloseCategoryApp;
    code = appCode;
    msg = std::move(message);
}

nlohmann::json MVCallReportInfo::closeInfo() const {
    nlohmann::json info = {{"code", code}, {"cate", cate}};
    if (msg)
        info["msg"] = *msg;
    return info;
}
