#include "DemoProfile.h"

#include <memory>
#include <utility>

namespace demo {

using nlohmann::json;

namespace {

constexpr char kSignInFirst[] = "请先登录";
constexpr char kBadRequest[] = "请求格式错误";

std::optional<std::string> part(const std::map<std::string, std::string>& files, const char* name) {
    auto it = files.find(name);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Seconds of a clip, whole and within the service's limit; nothing for anything else.
std::optional<int64_t> seconds(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<int64_t>();
    if (value < 1 || value > kMaxVoiceSeconds)
        return std::nullopt;
    return value;
}

json imageOf(const DemoStoredFile& file) {
    // The address doubles as the path the album and the account keep.
    return {{"w", file.width}, {"h", file.height}, {"url", file.url}, {"uri", file.url}};
}

} // namespace

void installProfileUploadHandlers(std::map<std::string, DemoHandler>& handlers,
                                  std::map<std::string, DemoUploadHandler>& uploads, DemoProfileOptions options) {
    auto o = std::make_shared<DemoProfileOptions>(std::move(options));
    // Runs with the stored file, or answers why it was refused.
    auto stored = [o](const std::optional<std::string>& bytes, DemoFileKind kind, auto then) -> DemoReply {
        auto result = o->store(bytes, kind);
        if (auto* refused = std::get_if<DemoReply>(&result))
            return *refused;
        return then(std::get<DemoStoredFile>(result));
    };
    uploads["account/set_avatar"] = [o, stored](const json&, int64_t mid, const auto& files) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, kSignInFirst);
        return stored(part(files, "image"), DemoFileKind::Picture, [&](const DemoStoredFile& file) {
            return o->accounts->updateProfile(mid, {{"avatar", file.url}, {"origavatar", file.url}});
        });
    };
    uploads["account/set_audio_brief"] = [o, stored](const json& body, int64_t mid, const auto& files) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, kSignInFirst);
        const auto length = seconds(body, "audiolength");
        if (!length)
            return DemoReply::error(kRetBadRequest, "语音时长不正确");
        return stored(part(files, "audio"), DemoFileKind::Voice, [&](const DemoStoredFile& file) {
            return o->accounts->updateProfile(mid, {{"audiobrief", file.url}, {"audiolength", *length}});
        });
    };
    uploads["upload/photo"] = [stored](const json&, int64_t mid, const auto& files) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, kSignInFirst);
        return stored(part(files, "data"), DemoFileKind::Picture, [](const DemoStoredFile& file) {
            return DemoReply::ok({{"tiny", imageOf(file)}, {"origin", imageOf(file)}});
        });
    };
    uploads["upload/liveaudio"] = [stored](const json&, int64_t mid, const auto& files) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, kSignInFirst);
        return stored(part(files, "data"), DemoFileKind::Voice, [](const DemoStoredFile& file) {
            return DemoReply::ok({{"url", file.url}, {"uri", file.url}});
        });
    };
    handlers["im/set/autoreply"] = [o](const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, kSignInFirst);
        auto uri = body.find("uri");
        // Only a clip uploaded here: the reply plays for every student who opens a chat with this teacher.
        auto kept = uri != body.end() && uri->is_string() ? o->uploadedFile(uri->get<std::string>()) : std::nullopt;
        const auto duration = seconds(body, "duration");
        if (!kept || !duration)
            return DemoReply::error(kRetBadRequest, kBadRequest);
        o->changeOwnProfile(mid, {{"autoreply", {{"url", *kept}, {"duration", *duration}}}});
        return DemoReply::ok();
    };
}

} // namespace demo
