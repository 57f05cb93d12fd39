/*
 * Maps a configured download to its local file: two server keys fill the model, and a well-formed
 * digest becomes the file name.
 */
#include "Resource/MVResourceModel.h"

#include "platform/Sandbox.h"

#include <algorithm>
#include <cctype>

void MVResourceModel::describeProperties(QBPropertyTable<MVResourceModel>& table) {
    table.property("url", &MVResourceModel::url, {.server = {"url"}})
        .property("md5", &MVResourceModel::md5, {.server = {"md5"}});
}

bool MVResourceModel::isDigest(std::string_view text) {
    // isxdigit is undefined for a negative char, hence the cast; digits of either case pass.
    return text.size() == 32 &&
           std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::filesystem::path MVResourceModel::resourceFolder() {
    return platform::Sandbox::documents() / "Resource";
}

std::optional<std::filesystem::path> MVResourceModel::loaclPath() const {
    if (!isDigest(md5))
        return std::nullopt;
    return resourceFolder() / md5;
}
