/*
 * Registers the group picture upload: it turns away callers who are not signed in, hands the file
 * to the store as a picture, and answers with the store's refusal or the stored picture's size and
 * address.
 */
#include "DemoGroupAvatars.h"

#include "DemoAccounts.h"

#include <nlohmann/json.hpp>

#include <variant>

namespace demo {

using nlohmann::json;

void installGroupAvatarUpload(std::map<std::string, DemoUploadHandler>& uploads, DemoFileStore store) {
    uploads["upload/avatar"] = [store = std::move(store)](const json&, int64_t mid,
                                                          const std::map<std::string, std::string>& files) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        auto part = files.find("data");
        // A request without the part still reaches the store, as nullopt, so the store decides how
        // a missing picture is answered.
        auto result =
            store(part == files.end() ? std::nullopt : std::optional<std::string>(part->second), DemoFileKind::Picture);
        if (auto* refused = std::get_if<DemoReply>(&result))
            return *refused;
        const auto& file = std::get<DemoStoredFile>(result);
        const json image = {{"w", file.width}, {"h", file.height}, {"url", file.url}, {"uri", file.url}};
        return DemoReply::ok({{"tiny", image}, {"origin", image}});
    };
}

} // namespace demo
