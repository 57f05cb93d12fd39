#pragma once

#include "Base/QBModel.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A file the server configuration names as downloadable: where to fetch it and the MD5 that names (and checks)
// the local copy.
class MVResourceModel : public QBModelOf<MVResourceModel, QBModel, "MVResourceModel"> {
public:
    std::string url;
    std::string md5;

    static void describeProperties(QBPropertyTable<MVResourceModel>& table);

    // The documents folder, "Resource", then md5. The digest comes from the service and becomes a file name,
    // so anything but 32 hexadecimal digits gives nothing and the resource is ignored.
    std::optional<std::filesystem::path> loaclPath() const;

    static bool isDigest(std::string_view text);
    // The folder that holds every downloaded resource.
    static std::filesystem::path resourceFolder();
};
