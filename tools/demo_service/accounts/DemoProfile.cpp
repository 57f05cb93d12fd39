/*
 * Answers the signed-in person's own profile, changes to it and the uploads that belong to it. A
 * profile read layers four sources, later ones winning: fixture, follow counts, the account's kept
 * changes, and the caller's id. Prices, the video setting and the automatic reply go into a shared
 * change store that updates memory and the state file under one mutex, while the avatar and voice
 * introduction go to the accounts object instead. The installer loads the saved changes first,
 * then wraps the handler tables at the end around one shared Profiles object.
 */
#include "DemoProfile.h"
#include "DemoJson.h"

#include "DemoAreaState.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace demo {

using nlohmann::json;

namespace {

constexpr char kSignInFirst[] = "请先登录";
constexpr char kBadRequest[] = "请求格式错误";

// A part that was not sent becomes nullopt, while one sent empty stays an empty string, so the
// file store can tell them apart.
std::optional<std::string> part(const std::map<std::string, std::string>& files, const char* name) {
    auto it = files.find(name);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Seconds of a clip, whole and within the service's limit; nothing for anything else.
std::optional<int64_t> seconds(const json& body, const char* key) {
    const auto value = demoInteger(body, key, kDemoSeconds);
    // Both ends are included: 1 and 300 pass, 0 and 301 do not.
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
    // Guards the changes and the file writes. Loading goes without it, since it runs before any
    // handler or reader shares this object.
    std::mutex mutex;
    // Holds only what an account changed, not its whole profile, so untouched keys keep following
    // the fixture.
    std::map<int64_t, json> changes;
    // A placeholder until the installer assigns the state built from the configured path, which
    // must happen before load().
    DemoAreaState file{{}, {}};

    void load() {
        auto state = file.load();
        if (!state)
            return;
        auto list = state->find("changes");
        if (list == state->end() || !list->is_object())
            return;
        for (const auto& [key, change] : list->items()) {
            // The try sits inside the loop so that a key that is no number, or is out of range,
            // costs only its own entry.
            try {
                if (const int64_t mid = std::stoll(key); mid > 0 && change.is_object())
                    changes[mid] = change;
            } catch (const std::exception&) {
            }
        }
    }

    // Merge patch rules apply: nested objects merge key by key, and a null removes the key from
    // the kept change, so the fixture's value shows again. The whole merged change is written, not
    // just the patch, and still under the lock, so the file receives writes in the order memory
    // did.
    void change(int64_t mid, const json& patch) {
        std::lock_guard lock(mutex);
        changes[mid].merge_patch(patch);
        file.write(file.changes().put("changes", std::to_string(mid), changes[mid]));
    }
};

namespace demo_profile {

struct Profiles {
    DemoProfileOptions options;
    // Shared with the change reader and the change road handed out, which keep nothing else of the handlers.
    std::shared_ptr<OwnProfiles> own = std::make_shared<OwnProfiles>();
    // A reference, not a copy: the installed handlers hold this object, so the caller's map must
    // outlive them.
    const std::map<std::string, json>& fixtures;

    Profiles(DemoProfileOptions o, const std::map<std::string, json>& f) : options(std::move(o)), fixtures(f) {}
};

// Only id 0 counts as nobody; run is then never called, so its body may rely on a nonzero id.
DemoReply signedIn(int64_t mid, const std::function<DemoReply()>& run) {
    return mid == 0 ? DemoReply::error(kRetAccount, kSignInFirst) : run();
}

// The fixture of the form as the caller's: a demo account's as the fixture has it, a new account's empty.
DemoReply ownProfile(Profiles& p, const std::string& form, int64_t mid) {
    return signedIn(mid, [&] {
        // Without an accounts object every id is treated as a demo account.
        const bool demo = !p.options.accounts || p.options.accounts->isDemoAccount(mid);
        // A registered account asking for "profile/stu/me" gets "profile/stu/me_new"; if that
        // fixture is absent, the layers start from an empty object.
        auto it = p.fixtures.find(demo ? form : form + "_new");
        json data = it == p.fixtures.end() ? json::object() : it->second;
        if (p.options.follows)
            data.merge_patch(p.options.follows(mid));
        // Taken only after the follows callback has returned. The mutex is not recursive, so a
        // callback that read the own changes under it would deadlock.
        std::lock_guard lock(p.own->mutex);
        if (auto change = p.own->changes.find(mid); change != p.own->changes.end())
            data.merge_patch(change->second);
        // Set last, so no fixture, follow count or kept change can replace the caller's id.
        data["id"] = mid;
        return DemoReply::ok(data);
    });
}

DemoReply studentProfile(Profiles& p, const json&, int64_t mid) {
    return ownProfile(p, "profile/stu/me", mid);
}

DemoReply teacherProfile(Profiles& p, const json&, int64_t mid) {
    return ownProfile(p, "profile/teacher/me", mid);
}

// A student's badge wall: the badges her profile counts (a demo student's, from its fixture), so the wall and
// the profile's count agree.
DemoReply badges(Profiles& p, const json& body, int64_t) {
    // The wall shown is that of the owner named in the request, not the caller's, and no sign-in
    // is needed.
    const int64_t owner = demoInteger(body, "owner", kDemoIds, 0);
    if (owner <= 0)
        return DemoReply::error(kRetBadRequest, kBadRequest);
    json list = json::array();
    const bool demo = !p.options.accounts || p.options.accounts->isDemoAccount(owner);
    if (auto it = p.fixtures.find("profile/stu/me"); demo && it != p.fixtures.end() && it->second.is_object())
        if (auto found = it->second.find("badges"); found != it->second.end() && found->is_array())
            list = *found;
    return DemoReply::ok({{"ent", {{"badges", std::move(list)}}}});
}

// The key is the request's name for the price and field the profile's; they differ for the trial
// price.
DemoReply changePrice(Profiles& p, const json& body, int64_t mid, const char* key, const char* field) {
    return signedIn(mid, [&] {
        const auto yuan = demoDecimal(body, key);
        // Written as a negated comparison so that NaN is refused as well. 1000 itself passes, 0
        // does not.
        if (!yuan || !(*yuan > 0) || *yuan > 1000)
            return DemoReply::error(kRetBadRequest, "价格不正确");
        p.own->change(mid, {{field, *yuan}});
        return DemoReply::ok();
    });
}

DemoReply price(Profiles& p, const json& body, int64_t mid) {
    return changePrice(p, body, mid, "price", "price");
}

DemoReply trialPrice(Profiles& p, const json& body, int64_t mid) {
    return changePrice(p, body, mid, "fprice", "trail_price");
}

DemoReply userConfig(Profiles& p, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        auto setinfo = body.find("setinfo");
        const auto video = setinfo != body.end() ? demoFlag(*setinfo, "openvideo") : std::nullopt;
        if (!video)
            return DemoReply::error(kRetBadRequest, "设置不正确");
        // Nested to match the profile's shape, so the merge changes this one flag and leaves the
        // rest of setinfo alone.
        p.own->change(mid, {{"setinfo", {{"openvideo", *video}}}});
        return DemoReply::ok();
    });
}

// Answers success to anyone signed in and stores nothing.
DemoReply accepted(Profiles&, const json&, int64_t mid) {
    return signedIn(mid, [] { return DemoReply::ok(); });
}

DemoReply autoReply(Profiles& p, const json& body, int64_t mid) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, kSignInFirst);
    const auto uri = demoText(body, "uri");
    // Only a clip uploaded here: the reply plays for every student who opens a chat with this teacher.
    auto kept = uri ? p.options.uploadedFile(*uri) : std::nullopt;
    const auto duration = seconds(body, "duration");
    if (!kept || !duration)
        return DemoReply::error(kRetBadRequest, kBadRequest);
    // Keeps the stored form that uploadedFile returned, not the address as the client wrote it.
    p.own->change(mid, {{"autoreply", {{"url", *kept}, {"duration", *duration}}}});
    return DemoReply::ok();
}

using Files = std::map<std::string, std::string>;

// Runs with the stored file, or answers why it was refused.
DemoReply stored(Profiles& p, const std::optional<std::string>& bytes, DemoFileKind kind,
                 const std::function<DemoReply(const DemoStoredFile&)>& then) {
    // The store answers either a file or a finished refusal; the refusal goes back unchanged and
    // the continuation does not run.
    auto result = p.options.store(bytes, kind);
    if (auto* refused = std::get_if<DemoReply>(&result))
        return *refused;
    return then(std::get<DemoStoredFile>(result));
}

DemoReply avatar(Profiles& p, const json&, int64_t mid, const Files& files) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, kSignInFirst);
    return stored(p, part(files, "image"), DemoFileKind::Picture, [&](const DemoStoredFile& file) {
        return p.options.accounts->updateProfile(mid, {{"avatar", file.url}, {"origavatar", file.url}});
    });
}

DemoReply audioBrief(Profiles& p, const json& body, int64_t mid, const Files& files) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, kSignInFirst);
    // Checked before the file is stored, so a bad length leaves no clip behind.
    const auto length = seconds(body, "audiolength");
    if (!length)
        return DemoReply::error(kRetBadRequest, "语音时长不正确");
    return stored(p, part(files, "audio"), DemoFileKind::Voice, [&](const DemoStoredFile& file) {
        return p.options.accounts->updateProfile(mid, {{"audiobrief", file.url}, {"audiolength", *length}});
    });
}

DemoReply photo(Profiles& p, const json&, int64_t mid, const Files& files) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, kSignInFirst);
    // One stored picture serves as both sizes. Nothing is recorded for the account here; the
    // client gets the address to send back later.
    return stored(p, part(files, "data"), DemoFileKind::Picture, [](const DemoStoredFile& file) {
        return DemoReply::ok({{"tiny", imageOf(file)}, {"origin", imageOf(file)}});
    });
}

DemoReply liveAudio(Profiles& p, const json&, int64_t mid, const Files& files) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, kSignInFirst);
    return stored(p, part(files, "data"), DemoFileKind::Voice, [](const DemoStoredFile& file) {
        return DemoReply::ok({{"url", file.url}, {"uri", file.url}});
    });
}

using ProfileHandler = DemoReply (*)(Profiles&, const json& body, int64_t mid);
using ProfileUpload = DemoReply (*)(Profiles&, const json& body, int64_t mid, const Files& files);

// A path added here is installed by the loop below without further wiring; the same function may
// serve several paths.
const std::pair<const char*, ProfileHandler> kProfileHandlers[] = {
    {"profile/stu/me", studentProfile},
    {"profile/teacher/me", teacherProfile},
    {"price/updateuserprice", price},
    {"price/update/trail/price", trialPrice},
    {"appconfig/set_user_config", userConfig},
    {"status/setuserstatus", accepted},
    {"price/updateuserspecprice", accepted},
    {"im/set/autoreply", autoReply},
    {"honour/badges", badges},
};

const std::pair<const char*, ProfileUpload> kProfileUploads[] = {
    {"account/set_avatar", avatar},
    {"account/set_audio_brief", audioBrief},
    {"upload/photo", photo},
    {"upload/liveaudio", liveAudio},
};

} // namespace demo_profile

DemoChangeOwnProfile installProfileHandlers(std::map<std::string, DemoHandler>& handlers,
                                            std::map<std::string, DemoUploadHandler>& uploads,
                                            const std::map<std::string, json>& fixtures, DemoProfileOptions options) {
    // The options are moved from here, so everything after reads them through profiles.
    auto profiles = std::make_shared<demo_profile::Profiles>(std::move(options), fixtures);
    auto own = profiles->own;
    own->file = DemoAreaState(profiles->options.stateFile, {{}, {"changes"}});
    own->load();
    if (profiles->options.ownChangesReader)
        profiles->options.ownChangesReader([own](int64_t mid) {
            // The result is copied out while the lock is held, so the reader's caller never
            // touches the shared map.
            std::lock_guard lock(own->mutex);
            auto it = own->changes.find(mid);
            return it == own->changes.end() ? json::object() : it->second;
        });
    // Assignment replaces a handler already registered under the same path, so whatever wraps
    // these must be installed afterwards.
    for (const auto& [path, handler] : demo_profile::kProfileHandlers)
        handlers[path] = [profiles, handler = handler](const json& body, int64_t mid) {
            return handler(*profiles, body, mid);
        };
    for (const auto& [path, upload] : demo_profile::kProfileUploads)
        uploads[path] = [profiles, upload = upload](const json& body, int64_t mid, const demo_profile::Files& files) {
            return upload(*profiles, body, mid, files);
        };
    // Makes no sign-in check of its own. Pass a positive id: load() skips others, so their changes
    // would not survive a restart.
    return [own](int64_t mid, const json& patch) { own->change(mid, patch); };
}

} // namespace demo
