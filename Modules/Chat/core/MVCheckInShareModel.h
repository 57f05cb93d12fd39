#pragma once

#include "Base/QBModel.h"
#include "People/MVUserModel.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A finished practice check-in that can be shared: as a chat card (type 17) and as a page outside.
class MVCheckInShareModel : public QBModelOf<MVCheckInShareModel, QBModel, "MVCheckInShareModel"> {
public:
    // Days of practice in a row.
    int64_t dayCount = 0;
    // Seconds practised in all, and in the practice just finished.
    int64_t totalSecCount = 0;
    int64_t currentSecCount = 0;
    std::optional<std::string> shareThumbUrl;
    std::optional<std::string> shareTitle;
    std::optional<std::string> shareDescription;
    // Set by whoever makes the model: the signed-in student and the teacher of the finished call.
    std::shared_ptr<MVUserModel> student;
    std::shared_ptr<MVUserModel> teacher;

    static void describeProperties(QBPropertyTable<MVCheckInShareModel>& table);

    static constexpr int64_t chatMessageType() { return 17; }
    // {check_in: this model's server form, user: the signed-in account's person in the server form}.
    nlohmann::json chatContent() const;

    std::optional<std::string> shareThumbnailUrl() const { return shareThumbUrl; }
    // The check-in page under the share base address; every query value is percent-encoded.
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
};
