/*
 * Connects the people side of the demo service: the install calls register handlers in the shared
 * tables, and the option builders give each area callbacks into the service's accounts, uploads
 * and state folder. The order in installPeopleHandlers carries data. Groups come first because
 * chat takes their seed messages and member lookup, chat returns the posting function that groups
 * and join tips use, and the relations made by the people handlers feed the profile counts. Many
 * callbacks hold this or a plain pointer to the accounts, so both must outlive the handlers.
 */
#include "DemoServiceImpl.h"

#include "DemoDiscovery.h"
#include "DemoGroupsJoin.h"
#include "DemoHome.h"

namespace demo {

using nlohmann::json;

// Discovery, groups, chat, people, albums, home and profiles.
void DemoService::Impl::installPeopleHandlers(Wiring& wiring) {
    auto& a = *accounts;
    // The demo accounts start with lessons behind them (records, courses, a ledger); an account registered
    // here has had none, so it is offered the free evaluation.
    installDiscoveryHandlers(
        handlers, fixtures, [this](int64_t mid) { return teacherPrice(mid); },
        [&a](int64_t mid) {
            auto account = a.account(mid);
            return account && !account->guest && !a.isDemoAccount(mid);
        },
        [this](int64_t mid) { return pushConnected(mid); });
    groups = std::make_shared<DemoGroups>(groupOptions());
    auto chat = chatOptions();
    // Weakly: the groups hold the chat's road for their control messages.
    chat.groupMembers = [weak = std::weak_ptr<DemoGroups>(groups)](int64_t dialogId) {
        auto kept = weak.lock();
        return kept ? kept->membersOf(dialogId) : std::nullopt;
    };
    chat.seedGroupMessages = groups->seedMessages();
    // The function is looked up through the pointer at each call, so it may be filled in after
    // this runs; while it is empty the answer is nothing.
    chat.liveRoomPeople = [liveRooms = wiring.liveRooms](int64_t dialogId) {
        return *liveRooms ? (*liveRooms)(dialogId) : std::nullopt;
    };
    wiring.postToChat = installChatHandlers(handlers, fixtures, chat);
    // Closes the circle between the two: chat already knows the groups' members, and the groups
    // get the posting function before their own handlers are installed.
    groups->setChatPost(wiring.postToChat);
    groups->installHandlers(handlers);
    installGroupJoinTips(handlers, groups, wiring.postToChat, accounts.get());
    wiring.relations = installPeopleDemoHandlers(handlers, fixtures, peopleOptions());
    installAlbumHandlers(handlers, fixtures, albumOptions());
    installHomeHandlers(handlers, fixtures);
    wiring.changeOwnProfile =
        installProfileHandlers(handlers, uploadHandlers, fixtures, profileOptions(wiring.relations));
}

DemoProfileOptions DemoService::Impl::profileOptions(const std::shared_ptr<DemoRelations>& relations) {
    DemoProfileOptions profile;
    profile.accounts = accounts.get();
    // Only the Picture kind goes through keepUpload's JPEG check; any other kind is named by its
    // first bytes, as a voice clip is.
    profile.store = [this](const std::optional<std::string>& bytes, DemoFileKind kind) {
        return keepUpload(kind == DemoFileKind::Picture, bytes);
    };
    profile.uploadedFile = [this](const std::string& url) { return uploadedFile(url); };
    profile.stateFile = options.stateDir / "profiles.json";
    // This one runs the other way: the profile side hands over a reader, and the service keeps it
    // in readOwnChanges.
    profile.ownChangesReader = [this](std::function<json(int64_t)> reader) { readOwnChanges = std::move(reader); };
    // Holds its own share of the relations, so they live as long as this callback does.
    profile.follows = [relations](int64_t mid) {
        return json{{"following", relations->following(mid).size()}, {"followers", relations->followers(mid).size()}};
    };
    return profile;
}

DemoPeopleOptions DemoService::Impl::peopleOptions() {
    DemoPeopleOptions people;
    people.stateFile = options.stateDir / "people.json";
    people.teacherPrice = [this](int64_t mid) { return teacherPrice(mid); };
    // An unknown id and a guest get the same answer, nothing.
    people.account = [this](int64_t mid) -> std::optional<json> {
        auto a = accounts->account(mid);
        if (!a || a->guest)
            return std::nullopt;
        return demoPerson(*a);
    };
    if (auto student = accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1))
        people.demoStudent = student->mid;
    // The student's phone is tried again here with 2 in place of 1, so the list ends up with none,
    // one or two ids, in this order of phones.
    for (const char* phone : {DemoAccounts::kDemoPhone, DemoAccounts::kDemoTeacherPhone})
        if (auto teacher = accounts->phoneAccount(DemoAccounts::kDemoArea, phone, 2))
            people.demoTeachers.push_back(teacher->mid);
    return people;
}

DemoAlbumOptions DemoService::Impl::albumOptions() {
    DemoAlbumOptions album;
    album.stateFile = options.stateDir / "albums.json";
    album.isDemoAccount = [this](int64_t mid) { return accounts->isDemoAccount(mid); };
    album.keptPath = [this](const std::string& path) { return keptAddresses(path); };
    return album;
}

// The demo accounts chat with each other: the second teacher greets the demo student, and a new message is
// announced to its recipient's push connections.
// Lily's group, with the demo student among its members.
DemoGroupsOptions DemoService::Impl::groupOptions() {
    DemoGroupsOptions group;
    group.stateFile = options.stateDir / "groups.json";
    group.accounts = accounts.get();
    const auto student = accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1);
    // Owner and members are set together or not at all, so the group is never given one without
    // the other.
    if (accounts->account(DemoAccounts::kDemoTeacherMid) && student) {
        group.owner = DemoAccounts::kDemoTeacherMid;
        group.members = {student->mid};
    }
    group.keptPath = [this](const std::string& path) { return keptAddresses(path); };
    group.now = options.wallClock;
    return group;
}

DemoChatOptions DemoService::Impl::chatOptions() {
    DemoChatOptions chat;
    chat.stateFile = options.stateDir / "chat.json";
    // The base URL is read for each notice, so a stored "{base}" address can be filled in with the
    // one in use when it is sent.
    chat.announce = [this](int64_t mid, const json& notice) {
        push->sendNotice(mid, substitute(notice, baseUrl(), files), false);
    };
    const auto student = accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1);
    const auto teacher = accounts->account(DemoAccounts::kDemoTeacherMid);
    for (const auto& a : {student, teacher})
        if (a)
            chat.people.push_back(demoPerson(*a));
    // A greeting needs both ends; if either account is missing, both ids keep their defaults.
    if (student && teacher) {
        chat.greeter = teacher->mid;
        chat.greeted = student->mid;
    }
    // An unknown account counts as 0.
    chat.cateOf = [this](int64_t mid) {
        auto a = accounts->account(mid);
        return a ? a->cate : int64_t{0};
    };
    chat.keptContent = [this](const std::string& content) { return keptAddresses(content); };
    chat.maxPerSender = options.chatMessagesPerSender;
    chat.maxPerConversation = options.chatMessagesPerConversation;
    chat.now = options.wallClock;
    return chat;
}

} // namespace demo
