/*
 * Serves an account its own profile, takes its changes and stores its uploads. Fixtures are not
 * modified: OwnProfiles holds one JSON patch per account, which is laid over the fixture at each
 * read and saved to the state file at each change. Avatars and voice introductions go to the
 * accounts instead. The handlers share the patches and options through shared pointers, but hold
 * the fixtures by reference, so the fixtures must outlive them.
 */
#include "DemoProfile.h"
#include "DemoJson.h"

#include "DemoStateFile.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace demo {

using nlohmann::json;

namespace {

constexpr char kSignInFirst[] = "请先登录";
constexpr char kBadRequest[] = "请求格式错误";

// A missing part comes back as nothing, which the store can tell from a part that was sent empty.
std::optional<std::string> part(const std::map<std::string, std::string>& files, const char* name) {
    auto it = files.find(name);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Seconds of a clip, whole and within the service's limit; nothing for anything else.
std::optional<int64_t> seconds(const json& body, const char* key) {
    const auto value = demoInteger(body, key, kDemoSeconds);
    if (!value || *value < 1 || *value > kMaxVoiceSeconds)
        return std::nullopt;
    return value;
}

json imageOf(const DemoStoredFile& file) {
    // The address doubles as the path the album and the account keep.
    return {{"w", file.width}, {"h", file.height}, {"url", file.url}, {"uri", file.url}};
}

} // namespace

// Each account's changes to its own profile, by id, kept in the state file.
struct OwnProfiles {
    // Guards the map and the saving of the file. load() does not take it, so it must finish before
    // any handler can run.
    std::mutex mutex;
    std::map<int64_t, json> changes;
    DemoStateFile file;

    // A file without a "changes" object leaves the map empty. JSON keys are text, so each id is
    // parsed back to a number, and a key that cannot be parsed drops that entry alone.
    void load() {
        auto state = file.load();
        if (!state)
            return;
        auto list = state->find("changes");
        if (list == state->end() || !list->is_object())
            return;
        for (const auto& [key, change] : list->items()) {
            try {
                if (const int64_t mid = std::stoll(key); mid > 0 && change.is_object())
                    changes[mid] = change;
            } catch (const std::exception&) {
            }
        }
    }

    // Patches add up: a price of 2.5 followed by a trail_price of 1 keeps both, and a null value
    // removes its key. The whole map is written each time, under the lock, so an older state
    // cannot overwrite a newer one.
    void change(int64_t mid, const json& patch) {
        std::lock_guard lock(mutex);
        changes[mid].merge_patch(patch);
        json all = json::object();
        for (const auto& [id, change] : changes)
            all[std::to_string(id)] = change;
        file.save({{"changes", std::move(all)}});
    }
};

DemoChangeOwnProfile installProfileHandlers(std::map<std::string, DemoHandler>& handlers,
                                            std::map<std::string, DemoUploadHandler>& uploads,
                                            const std::map<std::string, json>& fixtures, DemoProfileOptions options) {
    auto o = std::make_shared<DemoProfileOptions>(std::move(options));
    auto own = std::make_shared<OwnProfiles>();
    own->file = DemoStateFile(o->stateFile);
    own->load();
    // The reader gets a copy made under the lock, or an empty object for an account that has
    // changed nothing.
    if (o->ownChangesReader)
        o->ownChangesReader([own](int64_t mid) {
            std::lock_guard lock(own->mutex);
            auto it = own->changes.find(mid);
            return it == own->changes.end() ? json::object() : it->second;
        });
    // Runs the callback before returning, which is why the handlers may capture their arguments by
    // reference.
    auto signedIn = [](int64_t mid, const std::function<DemoReply()>& run) {
        return mid == 0 ? DemoReply::error(kRetAccount, kSignInFirst) : run();
    };
    // The fixture of the form as the caller's: a demo account's as the fixture has it, a new account's empty.
    auto ownProfile = [o, own, signedIn, &fixtures](std::string form) {
        return [o, own, signedIn, &fixtures, form](const json&, int64_t mid) {
            return signedIn(mid, [&] {
                // Without accounts everyone counts as a demo account. A new account asking for
                // "profile/stu/me" is given the fixture "profile/stu/me_new", or an empty object
                // if there is none.
                const bool demo = !o->accounts || o->accounts->isDemoAccount(mid);
                auto it = fixtures.find(demo ? form : form + "_new");
                json data = it == fixtures.end() ? json::object() : it->second;
                // Later layers win: fixture, follow counts, own changes, then the id. The follows
                // callback runs before the lock is taken, so it may itself read the changes
                // without a deadlock.
                if (o->follows)
                    data.merge_patch(o->follows(mid));
                std::lock_guard lock(own->mutex);
                if (auto change = own->changes.find(mid); change != own->changes.end())
                    data.merge_patch(change->second);
                // Set last, so neither a fixture nor a saved change can put another id in the
                // reply.
                data["id"] = mid;
                return DemoReply::ok(data);
            });
        };
    };
    handlers["profile/stu/me"] = ownProfile("profile/stu/me");
    handlers["profile/teacher/me"] = ownProfile("profile/teacher/me");
    // The request key and the stored field can differ: "fprice" is kept as "trail_price", the name
    // under which the profile returns it.
    auto price = [own, signedIn](const char* key, const char* field) {
        return [own, signedIn, key, field](const json& body, int64_t mid) {
            return signedIn(mid, [&] {
                const auto yuan = demoDecimal(body, key);
                // Accepts prices above 0 up to and including 1000; written as a negation, the test
                // also refuses a value that is not a number.
                if (!yuan || !(*yuan > 0) || *yuan > 1000)
                    return DemoReply::error(kRetBadRequest, "价格不正确");
                own->change(mid, {{field, *yuan}});
                return DemoReply::ok();
            });
        };
    };
    handlers["price/updateuserprice"] = price("price", "price");
    handlers["price/update/trail/price"] = price("fprice", "trail_price");
    handlers["appconfig/set_user_config"] = [own, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            auto setinfo = body.find("setinfo");
            const auto video = setinfo != body.end() ? demoFlag(*setinfo, "openvideo") : std::nullopt;
            if (!video)
                return DemoReply::error(kRetBadRequest, "设置不正确");
            // The patch merges into a nested object, so other keys under "setinfo" keep their
            // values.
            own->change(mid, {{"setinfo", {{"openvideo", *video}}}});
            return DemoReply::ok();
        });
    };
    // These two are acknowledged for a signed-in caller, and nothing is kept.
    for (const char* accepted : {"status/setuserstatus", "price/updateuserspecprice"})
        handlers[accepted] = [signedIn](const json&, int64_t mid) {
            return signedIn(mid, [] { return DemoReply::ok(); });
        };

    // Runs with the stored file, or answers why it was refused.
    auto stored = [o](const std::optional<std::string>& bytes, DemoFileKind kind, auto then) -> DemoReply {
        auto result = o->store(bytes, kind);
        if (auto* refused = std::get_if<DemoReply>(&result))
            return *refused;
        return then(std::get<DemoStoredFile>(result));
    };
    // The sign-in test comes before the store in each upload handler, so a refused caller leaves
    // no file behind.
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
        // Checked before the clip is stored, so a bad length does not use up storage.
        const auto length = seconds(body, "audiolength");
        if (!length)
            return DemoReply::error(kRetBadRequest, "语音时长不正确");
        return stored(part(files, "audio"), DemoFileKind::Voice, [&](const DemoStoredFile& file) {
            return o->accounts->updateProfile(mid, {{"audiobrief", file.url}, {"audiolength", *length}});
        });
    };
    // Only stores the picture and returns its address; no profile changes. One file serves as both
    // sizes, as no smaller copy is made.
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
    handlers["im/set/autoreply"] = [o, own](const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, kSignInFirst);
        const auto uri = demoText(body, "uri");
        // Only a clip uploaded here: the reply plays for every student who opens a chat with this teacher.
        auto kept = uri ? o->uploadedFile(*uri) : std::nullopt;
        const auto duration = seconds(body, "duration");
        if (!kept || !duration)
            return DemoReply::error(kRetBadRequest, kBadRequest);
        // Saves the address in the form uploadedFile returned, not as the client sent it. Address
        // and length are replaced together, so they describe the same clip.
        own->change(mid, {{"autoreply", {{"url", *kept}, {"duration", *duration}}}});
        return DemoReply::ok();
    };
    // Lets other parts save profile changes through the same lock and file; the function shares
    // ownership, so the patches live as long as it does.
    return [own](int64_t mid, const json& patch) { own->change(mid, patch); };
}

} // namespace demo
