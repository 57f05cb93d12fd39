/*
 * Installs the handlers for lives, comments, social sharing, notes, targets, podcasts and
 * programs, and ties them together. They share one handler map, and some steps wrap or copy what
 * is already in it, so the order of the calls matters. The comments find an object's owner by
 * calling that object's own detail handler. The live stream object is shared by the live handlers
 * and the publish check.
 */
#include "DemoServiceImpl.h"

#include "DemoGroupAvatars.h"
#include "DemoLivePurchases.h"
#include "DemoNoteComments.h"
#include "DemoNotes.h"
#include "DemoOwnCounts.h"
#include "DemoPodcasts.h"
#include "DemoPrograms.h"

#include "platform/Settings.h"

#include <spdlog/spdlog.h>

namespace demo {

using nlohmann::json;

namespace {

// A live's detail counts its teacher's courses as her course list holds them (a page at a time, as the page
// asks for them), so the count over the list is the list's own.
void countLiveHostsCourses(std::map<std::string, DemoHandler>& handlers) {
    auto info = handlers.find("ugc/livecast/get/info");
    auto courses = handlers.find("ugc/curriculum/get");
    // Both handlers must be in the map by now; if either is missing, the live's detail stays
    // unwrapped.
    if (info == handlers.end() || courses == handlers.end())
        return;
    // Both handlers are copied into the new one, so replacing the course list in the map later
    // does not change what is counted here.
    info->second = [original = info->second, list = courses->second](const json& body, int64_t mid) {
        auto reply = original(body, mid);
        if (reply.ret != 1)
            return reply;
        const json ent = reply.data.value("ent", json::object());
        const int64_t owner = demoInteger(ent.value("info", json::object()), "uid", kDemoIds, 0);
        int64_t count = 0;
        json ask = {{"owner", owner}, {"offset", 0}};
        constexpr int kMaxPages = 100;
        // A list of 45 answered in pages of 20, with next offsets 20 and 40, is asked three times
        // and gives 20 + 20 + 5 = 45. Without an owner nothing is asked and the count is 0. A list
        // longer than kMaxPages pages is counted only that far.
        for (int pages = 0; owner > 0 && pages < kMaxPages; ++pages) {
            const auto listed = list(ask, mid);
            // A page that fails ends the count; the pages before it still count, and the live's
            // detail is answered all the same.
            if (listed.ret != 1)
                break;
            const json page = listed.data.value("ent", json::object());
            count += static_cast<int64_t>(page.value("items", json::array()).size());
            const int64_t next = demoInteger(page, "offset", kDemoCounts, 0);
            // The next offset must be greater than the one just asked. Otherwise a list that says
            // "more" without moving on would have the same page counted again until the page
            // limit.
            if (!page.value("more", false) || next <= demoInteger(ask, "offset", kDemoCounts, 0))
                break;
            ask["offset"] = next;
        }
        reply.data["ext"]["curriculumcn"] = count;
        return reply;
    };
}

} // namespace

// Lives, comments, social sharing, notes, targets, podcasts and programs.
void DemoService::Impl::installLiveAndContentHandlers(Wiring& wiring) {
    const auto& postToChat = wiring.postToChat;
    auto liveStream = std::make_shared<DemoLiveStream>(DemoLiveStreamConfig::fromSettings());
    *wiring.liveRooms = installLiveHandlers(
        handlers, fixtures,
        {options.stateDir / "lives.json", accounts.get(), postToChat, liveStream, options.clock, options.wallClock});
    installLivePurchaseHandlers(handlers, *money, options.wallClock);
    // Comes after the live handlers, whose detail it wraps, and before commentOptions, which
    // copies that detail.
    countLiveHostsCourses(handlers);
    auto comments = installCommentHandlers(handlers, commentOptions(postToChat));
    countOwnProfiles(handlers);
    DemoSocialOptions socialOptions;
    socialOptions.accounts = accounts.get();
    socialOptions.stateFile = options.stateDir / "social.json";
    socialOptions.clock = options.clock;
    social = std::make_unique<DemoSocial>(std::move(socialOptions));
    social->installHandlers(handlers);
    openPaths.insert("account/thirdparty");
    installGroupAvatarUpload(uploadHandlers, profileOptions(wiring.relations).store);
    installNoteHandlers(handlers, {options.stateDir / "notes.json", accounts.get(),
                                   [this](const std::string& url) { return servicePicture(url); }, options.wallClock});
    installNoteCommentCounts(handlers, comments);
    *wiring.targetCalls = installTargetHandlers(handlers, fixtures,
                                                {options.stateDir / "targets.json", accounts.get(), options.wallClock});
    installPodcastHandlers(handlers, uploadHandlers,
                           {options.stateDir / "podcasts.json", accounts.get(), wiring.relations,
                            profileOptions(wiring.relations).store,
                            [this](const std::string& url) { return uploadedFile(url); }, [this] { return baseUrl(); },
                            postToChat, options.wallClock, DemoAccounts::kDemoTeacherMid});
    installProgramHandlers(handlers, {options.stateDir / "programs.json", accounts.get(), comments, options.wallClock,
                                      DemoAccounts::kDemoTeacherMid});
    // Stays after the notes, podcasts and programs, so that their handlers are already in the map.
    installCommentedObjectChecks(handlers);
    // The streaming server asks here before it takes a stream (scripts/run gives the port).
    if (const auto checkPort = platform::Settings::shared().integer("live_check_port", 0);
        checkPort > 0 && checkPort < 65536) {
        // Without a "live_check_port" setting the port is 0 and no check is started. The range
        // test comes before the cast to 16 bits, which would turn 65537 into 1.
        publishCheck = std::make_unique<DemoPublishCheck>(liveStream);
        // A port that cannot be opened is only logged, and the rest of the service goes on.
        if (!publishCheck->start(static_cast<uint16_t>(checkPort)))
            spdlog::warn("demo: the publish check cannot listen on 127.0.0.1:{}", checkPort);
    }
}

// The owner of a commented object from its detail as the commenter sees it: a live's as installed now, a
// note's, an audio post's and a program's (its publisher) as installed after the comments.
DemoCommentsOptions DemoService::Impl::commentOptions(DemoChatServicePost post) {
    // The two empty members are ownerOf and uploadedVoice, filled in below.
    DemoCommentsOptions comments{
        options.stateDir / "comments.json", accounts.get(), {}, {}, std::move(post), options.wallClock};
    auto found = handlers.find("ugc/livecast/get/info");
    // A copy of the live's detail as it is at this moment: a wrapper put around it later is not
    // seen by ownerOf.
    DemoHandler info = found == handlers.end() ? DemoHandler() : found->second;
    comments.ownerOf = [this, info](DemoCommentKind kind, int64_t id, int64_t viewer) -> std::optional<int64_t> {
        DemoHandler detail = info;
        if (kind != DemoCommentKind::Live) {
            const char* path = kind == DemoCommentKind::Note      ? "ugc/note/detail"
                               : kind == DemoCommentKind::Podcast ? "ugc/live/detail"
                                                                  : "ugc/prog/detail";
            // Looked up on each call, because these handlers are installed after the comments are.
            // A path still missing then gives an empty handler, and so no owner.
            auto later = handlers.find(path);
            detail = later == handlers.end() ? DemoHandler() : later->second;
        }
        const DemoReply reply = detail ? detail({{"lid", id}}, viewer) : DemoReply::error(kRetNotServed, "");
        const json host = reply.ret == 1 ? reply.data.value("ent", json::object()).value("info", json()) : json();
        // The type is checked before the value is read: value() throws on something that is not an
        // object, and also when "uid" is, say, a string and an integer is asked for. A failed
        // detail leaves host null and ends here too.
        if (!host.is_object() || !host.value("uid", json()).is_number_integer())
            return std::nullopt;
        return host.value("uid", int64_t{0});
    };
    comments.uploadedVoice = [this](const std::string& url, int64_t mid) { return ownVoice(url, mid); };
    return comments;
}

} // namespace demo
