#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <optional>
#include <string>

// One photo of a user's album as the service lists it: "tiny" and "origin" are plain addresses here, not the
// nested image objects of an upload reply. Never written to disk.
class MVPhotoModel : public QBModelOf<MVPhotoModel, QBModel, "MVPhotoModel"> {
public:
    int64_t photoId = 0;
    std::optional<std::string> thumbUrl;
    std::optional<std::string> oriUrl;

    static void describeProperties(QBPropertyTable<MVPhotoModel>& table);
};
