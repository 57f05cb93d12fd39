#pragma once

#include "Base/QBModel.h"

#include <optional>
#include <string>

// The service's description of a stored image: a thumbnail ("tiny") and the full-size image ("origin").
class MVImageModel : public QBModelOf<MVImageModel, QBModel, "MVImageModel"> {
public:
    double thumbWidth = 0;
    double thumbHeight = 0;
    std::optional<std::string> thumbUrl;
    std::optional<std::string> thumbUri;
    std::optional<std::string> oriUrl;
    std::optional<std::string> oriUri;

    static void describeProperties(QBPropertyTable<MVImageModel>& table);
};
