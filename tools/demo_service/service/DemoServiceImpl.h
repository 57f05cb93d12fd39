#pragma once

// The service's insides, shared by the files that build it: DemoService.cpp starts it, answers the signed API and
// installs the areas in their order; the route files serve the paths of the client, the social pages and the
// controls; the upload file keeps the pictures and clips; the people and content files wire those areas.

#include "DemoService.h"

#include "DemoAccounts.h"
#include "DemoAlbums.h"
#include "DemoAreaState.h"
#include "DemoCalls.h"
#include "DemoChat.h"
#include "DemoClock.h"
#include "DemoComments.h"
#include "DemoGroups.h"
#include "DemoJson.h"
#include "DemoLiveStream.h"
#include "DemoLives.h"
#include "DemoMoneyStore.h"
#include "DemoOwnFiles.h"
#include "DemoPeople.h"
#include "DemoPki.h"
#include "DemoProfile.h"
#include "DemoPushServer.h"
#include "DemoRatings.h"
#include "DemoRequestGuard.h"
#include "DemoSocial.h"
#include "DemoStreaming.h"
#include "DemoTargets.h"
#include "DemoTransfers.h"
#include "DemoWallet.h"

#include <httplib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace demo {

struct DemoService::Impl {
    using json = nlohmann::json;
    using Handler = std::function<DemoReply(const json& body, int64_t mid)>;

    DemoServiceOptions options;
    DemoCertificates certificates;
    // Before the accounts, which take their ids from its counter.
    std::unique_ptr<DemoMoneyStore> money;
    std::shared_ptr<DemoStateStore> records;
    std::unique_ptr<DemoAccounts> accounts;
    std::shared_ptr<DemoGroups> groups;
    std::unique_ptr<DemoTransfers> transfers;
    std::unique_ptr<DemoWallet> wallet;
    std::unique_ptr<DemoSocial> social;
    std::unique_ptr<DemoPushServer> push;
    std::shared_ptr<DemoCalls> calls;
    std::unique_ptr<DemoPublishCheck> publishCheck;
    // Outlives the server, whose workers it runs.
    std::unique_ptr<DemoRequestGuard> guard;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    uint16_t apiPort = 0;
    std::map<std::string, json> fixtures; // by path, after the API prefix
    // Each account's own profile changes, once the profile paths are installed.
    std::function<json(int64_t mid)> readOwnChanges;
    std::map<std::string, std::string> files;                // by name
    std::map<std::string, Handler> handlers;                 // by path
    std::map<std::string, DemoUploadHandler> uploadHandlers; // requests with files, by path
    std::set<std::string> openPaths;                         // answered whatever token comes with them
    // The names this service answers to: an upload address on any of them, at any port, is its own.
    std::vector<std::string> hostNames;
    // When the service started (seconds since 1970): the fixtures' dates are counted back from it.
    int64_t startSeconds = 0;
    // Uploaded pictures and voice clips kept in the state folder, and their bytes together.
    std::mutex uploadMutex;
    uintmax_t uploadBytes = 0;
    // Who recorded each voice clip.
    std::unique_ptr<DemoUploadOwners> voiceOwners;

    mutable std::mutex logMutex;
    std::deque<json> log;
    // What POST /control/clock moved the calls' clock on by.
    std::atomic<double> callClockOffset{0};

    static constexpr const char* kRoutesFile = "routes";
    static constexpr char kUploadsFolder[] = "uploads";
    static constexpr char kReplyType[] = "text/plain; charset=utf-8";

    // ---- the service (DemoService.cpp)
    void start();
    void stop();
    void makeServer();
    void openStateFolder();
    void loadFixtures();
    std::function<double()> callClock();
    std::string baseUrl() const;
    int64_t wallNow() const { return demoWallSeconds(options.wallClock); }
    std::function<std::optional<int64_t>(int64_t)> idsOf(const char* counter);
    void record(const httplib::Request& req, const std::string& signature, int status, std::optional<int> ret);
    json logCopy() const;
    static void answer(httplib::Response& res, const DemoReply& reply);
    void handleApi(const httplib::Request& req, httplib::Response& res);
    DemoReply dispatch(const std::string& suffix, const json& body, const std::map<std::string, std::string>& files);
    static DemoReply signedInOnly(int64_t mid, const std::function<DemoReply()>& run);
    static void substituteIn(json& value, const std::string& base, const std::map<std::string, std::string>& files,
                             std::optional<int64_t> now = std::nullopt);
    static json substitute(json value, const std::string& base, const std::map<std::string, std::string>& files);
    bool pushConnected(int64_t mid) const;

    // What one part of the installation hands the parts after it.
    struct Wiring {
        DemoChatServicePost postToChat;
        // The lives are installed after the chat (they send through it): the chat asks them through this slot.
        std::shared_ptr<DemoLiveRoomPeople> liveRooms = std::make_shared<DemoLiveRoomPeople>();
        std::shared_ptr<DemoRelations> relations;
        DemoChangeOwnProfile changeOwnProfile;
        // The targets are installed after the calls that settle into them: the calls reach them through this slot.
        std::shared_ptr<std::shared_ptr<DemoTargets>> targetCalls = std::make_shared<std::shared_ptr<DemoTargets>>();
    };
    void installHandlers();
    void installLessonHandlers(Wiring& wiring);
    std::vector<std::pair<int64_t, int64_t>> rewardTiers() const;
    std::optional<double> teacherPrice(int64_t mid) const;
    void addDemoTeacherToRoster();
    void countCheckIns(const std::shared_ptr<DemoRatings>& ratings);

    // ---- the accounts' paths (DemoAccountRoutes.cpp)
    // The account paths, each a named function of the accounts; installAccountHandlers() says which path is which.
    using AccountHandler = DemoReply (*)(DemoAccounts& a, const json& body, int64_t mid);
    void installAccountHandlers();
    void installLabelHandlers();
    // The device a request comes from, as the client names it.
    static std::string device(const json& body) { return demoText(body, "h_did").value_or(""); }
    static DemoReply guestSignUp(DemoAccounts& a, const json& body, int64_t);
    static DemoReply tokenNonce(DemoAccounts& a, const json& body, int64_t);
    static DemoReply renewToken(DemoAccounts& a, const json& body, int64_t);
    static DemoReply verifyCode(DemoAccounts& a, const json& body, int64_t);
    static DemoReply phoneSignIn(DemoAccounts& a, const json& body, int64_t);
    static DemoReply phoneSignUp(DemoAccounts& a, const json& body, int64_t);
    static DemoReply resetPassword(DemoAccounts& a, const json& body, int64_t);
    static DemoReply updateField(DemoAccounts& a, const char* key, const json& body, int64_t mid);
    static DemoReply updateName(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply updateGender(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply updateBirthday(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply updateSign(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply updateTitle(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply updatePassword(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply bindPush(DemoAccounts& a, const json& body, int64_t mid);
    static DemoReply unbindPush(DemoAccounts& a, const json& body, int64_t);

    // ---- the people's and the content's areas (DemoPeopleRoutes.cpp, DemoContentRoutes.cpp)
    void installPeopleHandlers(Wiring& wiring);
    DemoProfileOptions profileOptions(const std::shared_ptr<DemoRelations>& relations);
    DemoPeopleOptions peopleOptions();
    DemoAlbumOptions albumOptions();
    DemoGroupsOptions groupOptions();
    DemoChatOptions chatOptions();
    void installLiveAndContentHandlers(Wiring& wiring);
    DemoCommentsOptions commentOptions(DemoChatServicePost post);

    // ---- uploads (DemoUploadRoutes.cpp)
    std::filesystem::path uploadsDir() const { return options.stateDir / kUploadsFolder; }
    void prepareUploads();
    std::variant<DemoStoredFile, DemoReply> keepUpload(bool picture, const std::optional<std::string>& file);
    DemoReply storeUpload(bool picture, const std::optional<std::string>& file);
    std::optional<std::string> uploadedFile(const std::string& url) const;
    std::optional<std::string> servicePicture(const std::string& url) const;
    std::optional<std::string> ownVoice(const std::string& url, int64_t mid) const;
    bool keepVoiceOwner(const json& data, int64_t mid);
    std::string keptAddresses(const std::string& text) const;
    void handleUploadFile(const httplib::Request& req, httplib::Response& res);

    // ---- the client's and the social pages' paths (DemoRoutes.cpp)
    void routeClientPaths();
    void routeSocialPaths();
    void handleRoute(const httplib::Request& req, httplib::Response& res);
    void handleFile(const httplib::Request& req, httplib::Response& res);
    void handlePayPage(const httplib::Request& req, httplib::Response& res);

    // ---- the controls: loopback callers only (DemoControlRoutes.cpp)
    void routeControlPaths();
    bool refuseRemote(const httplib::Request& req, httplib::Response& res);
    void handleControlPush(const httplib::Request& req, httplib::Response& res);
    void handleControlSignOut(const httplib::Request& req, httplib::Response& res);
    void handleControlCall(const httplib::Request& req, httplib::Response& res);
    void handleControlClock(const httplib::Request& req, httplib::Response& res);
};

} // namespace demo
