#include "Chat/MVChatManager.h"

#include "Chat/MVChatInfoGroup.h"
#include "Chat/MVChatInfoSingle.h"
#include "Chat/MVChatNoticeOwners.h"
#include "Chat/MVChatRequest.h"
#include "Chat/MVChatTableHelper.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountNotifications.h"
#include "People/MVChatUserUpdate.h"
#include "People/MVUserInfoManager.h"
#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr char kSaveOperation[] = "MVChatManager.save";
constexpr double kSaveDelay = 1.0;

// Push types of the chat family that mean new messages.
constexpr int64_t kPushTypeChatMessage = 2001;
constexpr int64_t kPushTypeChatGroupMessage = 2002;

int64_t nowSeconds() {
    return static_cast<int64_t>(std::floor(platform::RunLoop::main().now()));
}

} // namespace

std::shared_ptr<MVChatManager> MVChatManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVChatManager>::get([] {
        auto manager = modelFromDisk();
        manager->observe();
        // A remark name set on a person's page renames the conversation.
        MVChatUserUpdate::setUpdateUserHandler([weak = std::weak_ptr<MVChatManager>(manager)](const auto& user) {
            if (auto self = weak.lock())
                self->updateUser(user);
        });
        return manager;
    });
}

void MVChatManager::describeProperties(QBPropertyTable<MVChatManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property("chatInfoList", &MVChatManager::chatInfoList)
        .property("serverEmptyForSingle", &MVChatManager::serverEmptyForSingle)
        .property("serverEmptyForGroup", &MVChatManager::serverEmptyForGroup)
        .property("lastReceiveMessageId", &MVChatManager::lastReceiveMessageId)
        .property("badge", &MVChatManager::badge_);
}

void MVChatManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBModel::init();
    pri_init();
}

void MVChatManager::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    pri_init();
}

void MVChatManager::pri_init() {
    chatInfoList.clear();
    serverEmptyForSingle.clear();
    serverEmptyForGroup.clear();
    sessionList.clear();
    lastReceiveMessageId = 0;
    badge_ = 0;
    isGettingMessages = false;
    hasNewMessageWhenGettingMessages = false;
    ++accountGeneration_;
    MVChatTableHelper::createTable();
}

void MVChatManager::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    MV_CHECK_MAIN_LOOP();
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    if (!dictionary.is_object())
        return;
    std::erase(chatInfoList, nullptr);
    // An older version kept the group membership and the join requests here; their owner takes them over.
    if (auto it = dictionary.find("chatGroupDialogIds"); it != dictionary.end() && it->is_array())
        MVChatNoticeOwners::group().transferChatGroupDialogIds(*it);
    if (auto it = dictionary.find("chatGroupAskList"); it != dictionary.end() && it->is_array())
        MVChatNoticeOwners::group().transferChatGroupAskList(*it);
    if (dictionary.contains("badge"))
        setBadge(badge_);
    rewordPreviews();
}

void MVChatManager::rewordPreviews() {
    for (const auto& entry : chatInfoList) {
        if (!entry)
            continue;
        // The newest message stored, when it is the one the entry shows.
        const auto newest = MVChatTableHelper(entry->chatId, entry->chatType).loadMessagesWithLastTimeLimit(0, 1);
        if (!newest.empty() && newest.back() && newest.back()->createTime == entry->time)
            entry->rewordPreviewWithMessage(*newest.back());
    }
}

void MVChatManager::setBadge(int64_t badge) {
    MV_CHECK_MAIN_LOOP();
    badge_ = badge;
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerBadgeChangedNotification,
                                                       std::make_shared<int64_t>(badge));
}

void MVChatManager::observe() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = std::weak_ptr<MVChatManager>(sharedFrom(this));
    auto on = [&](const char* name, auto handler) {
        tokens_.push_back(center.addObserver(name, nullptr, [weak, handler](const platform::Notification& n) {
            if (auto self = weak.lock())
                handler(*self, n);
        }));
    };
    on(kNotificationAccountTokenDidUpdate, [](MVChatManager& self, const auto&) { self.getMessages(); });
    on(kNotificationAccountAccountDidSignIn, [](MVChatManager& self, const auto&) { self.accountDidSignIn(); });
    on(kNotificationAccountAccountDidSignOut, [](MVChatManager& self, const auto&) { self.accountDidSignOut(); });
    on(kMVXpnsManagerDidReceivePushMessageForChatNotification,
       [](MVChatManager& self, const auto& n) { self.receivePushMessage(n); });
    on(kMVChatSessionBaseUpdateChatInfoNotification,
       [](MVChatManager& self, const auto& n) { self.sessionLastMessageChanged(n); });
    on(kMVChatGroupManagerChatGroupUpdatedNotification,
       [](MVChatManager& self, const auto& n) { self.chatGroupUpdated(n); });
}

// ---- saving

void MVChatManager::saveSoon() {
    MV_CHECK_MAIN_LOOP();
    // Filing a page asks for a save per message; one, when the page is filed, is the same debounced save.
    if (fileBatchDepth_ > 0) {
        saveWantedByBatch_ = true;
        return;
    }
    auto path = objectClass().savePath();
    if (!path)
        return;
    pendingSavePath_ = path;
    auto& loop = platform::RunLoop::main();
    loop.cancelPreviousPerformRequests(this, kSaveOperation);
    auto weak = std::weak_ptr<MVChatManager>(sharedFrom(this));
    loop.performAfterDelay(this, kSaveOperation, kSaveDelay,
                           platform::weakCall(weak, &MVChatManager::flushPendingSave));
    // Written at once should the process end first.
    QBPendingSaves::note(this, kSaveOperation, platform::weakCall(weak, &MVChatManager::flushPendingSave));
}

void MVChatManager::flushPendingSave() {
    MV_CHECK_MAIN_LOOP();
    QBPendingSaves::forget(this, kSaveOperation);
    if (!pendingSavePath_)
        return;
    auto path = std::move(*pendingSavePath_);
    pendingSavePath_.reset();
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kSaveOperation);
    saveToDiskImmediatelyWithPath(path);
}

// ---- account changes

void MVChatManager::accountDidSignIn() {
    // The last second of the previous account goes to its own file before the state is the new account's.
    flushPendingSave();
    pri_init();
    mergeValuesFromDisk();
    getMessages();
}

void MVChatManager::accountDidSignOut() {
    flushPendingSave();
    pri_init();
    setBadge(0);
    postChanged();
}

void MVChatManager::postChanged() {
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerChatInfoChangedNotification);
}

// ---- sessions and entries

void MVChatManager::addSession(const std::shared_ptr<MVChatSessionBase>& session,
                               const std::shared_ptr<MVChatSessionBaseDelegate>& delegate) {
    if (delegate)
        session->addDelegate(delegate);
}

std::shared_ptr<MVChatSessionSingle>
MVChatManager::sessionSingleWithUser(const std::shared_ptr<MVUserModel>& user,
                                     const std::shared_ptr<MVChatSessionBaseDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    if (!user)
        return nullptr;
    MVUserInfoManager::sharedManager()->updateUser(*user);
    auto session = std::dynamic_pointer_cast<MVChatSessionSingle>(getSessionWithChatId(user->mid, MVChatTypeSingle));
    if (!session) {
        session = MVChatSessionSingle::initWithUser(user);
        session->loadHistoryMessagesFromLocal();
        sessionList.push_back(session);
    }
    addSession(session, delegate);
    return session;
}

std::shared_ptr<MVChatSessionGroup>
MVChatManager::sessionGroupWithDialogId(int64_t dialogId, const std::shared_ptr<MVChatSessionBaseDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    auto session = std::dynamic_pointer_cast<MVChatSessionGroup>(getSessionWithChatId(dialogId, MVChatTypeGroup));
    if (!session) {
        session = MVChatSessionGroup::initWithDialogId(dialogId);
        session->loadHistoryMessagesFromLocal();
        sessionList.push_back(session);
    }
    addSession(session, delegate);
    return session;
}

std::shared_ptr<MVChatSessionBase> MVChatManager::getSessionWithChatId(int64_t chatId, int64_t chatType) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& session : sessionList)
        if (session && session->chatId() == chatId && session->chatType() == chatType)
            return session;
    return nullptr;
}

std::vector<std::shared_ptr<MVChatInfoBase>>::iterator MVChatManager::findEntry(int64_t chatId, int64_t chatType) {
    return std::ranges::find_if(chatInfoList, [&](const auto& entry) {
        return entry && entry->chatId == chatId && entry->chatType == chatType;
    });
}

std::shared_ptr<MVChatInfoBase> MVChatManager::getChatInfoWithChatId(int64_t chatId, int64_t chatType) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& entry : chatInfoList)
        if (entry && entry->chatId == chatId && entry->chatType == chatType)
            return entry;
    return nullptr;
}

std::shared_ptr<MVChatInfoBase> MVChatManager::makeEntry(int64_t chatId, int64_t chatType) {
    if (chatType == MVChatTypeSingle)
        return MVChatInfoSingle::initWithChatId(chatId);
    if (chatType == MVChatTypeGroup)
        return MVChatInfoGroup::initWithChatId(chatId);
    return nullptr;
}

// ---- server-empty marks

std::vector<int64_t>& MVChatManager::serverEmptyList(int64_t chatType) {
    return chatType == MVChatTypeSingle ? serverEmptyForSingle : serverEmptyForGroup;
}

const std::vector<int64_t>& MVChatManager::serverEmptyList(int64_t chatType) const {
    return chatType == MVChatTypeSingle ? serverEmptyForSingle : serverEmptyForGroup;
}

bool MVChatManager::serverHasMoreWithChatId(int64_t chatId, int64_t chatType) const {
    MV_CHECK_MAIN_LOOP();
    return std::ranges::find(serverEmptyList(chatType), chatId) == serverEmptyList(chatType).end();
}

void MVChatManager::setServerEmptyWithChatId(int64_t chatId, int64_t chatType) {
    MV_CHECK_MAIN_LOOP();
    auto& list = serverEmptyList(chatType);
    if (std::ranges::find(list, chatId) != list.end())
        return;
    list.push_back(chatId);
    saveSoon();
}

// ---- drafts, deletion, read marks, pins, names

std::optional<std::string> MVChatManager::draftWithChatId(int64_t chatId, int64_t chatType) const {
    MV_CHECK_MAIN_LOOP();
    auto entry = getChatInfoWithChatId(chatId, chatType);
    return entry ? std::optional<std::string>(entry->draft) : std::nullopt;
}

void MVChatManager::setDraft(const std::optional<std::string>& draft, int64_t chatId, int64_t chatType,
                             const std::shared_ptr<MVUserModel>& userInfo) {
    MV_CHECK_MAIN_LOOP();
    const std::string text = draft.value_or("");
    std::shared_ptr<MVChatInfoBase> entry;
    if (auto it = findEntry(chatId, chatType); it != chatInfoList.end()) {
        if ((*it)->draft == text)
            return;
        entry = *it;
        chatInfoList.erase(it);
    } else {
        if (text.empty())
            return;
        entry = makeEntry(chatId, chatType);
        if (!entry)
            return;
    }
    if (!text.empty() || !entry->content.empty()) {
        entry->updateWithDraft(text, userInfo);
        chatInfoList.insert(chatInfoList.begin(), entry);
    }
    saveSoon();
    postChanged();
}

void MVChatManager::deleteMessagesWithChatId(int64_t chatId, int64_t chatType) {
    MV_CHECK_MAIN_LOOP();
    if (auto it = findEntry(chatId, chatType); it != chatInfoList.end())
        chatInfoList.erase(it);
    MVChatTableHelper::deleteMessageWithChatIdChatType(chatId, chatType);
    updateBadge();
    pendingSavePath_.reset();
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kSaveOperation);
    saveToDiskImmediately();
    postChanged();
    if (auto session = getSessionWithChatId(chatId, chatType))
        session->deleteAllMessages();
    if (chatType == MVChatTypeGroup)
        MVChatRequest::reportDeleteMessagesWithDialogId(chatId, nullptr, nullptr);
    else if (chatType == MVChatTypeSingle)
        MVChatRequest::reportDeleteMessagesWithUserId(chatId, nullptr, nullptr);
}

void MVChatManager::clearBadgeWithChatId(int64_t chatId, int64_t chatType) {
    MV_CHECK_MAIN_LOOP();
    auto entry = getChatInfoWithChatId(chatId, chatType);
    if (!entry || (entry->badge <= 0 && !entry->hasAtMe()))
        return;
    entry->setHasAtMe(false);
    entry->badgeClear();
    updateBadge();
    saveSoon();
    postChanged();
}

void MVChatManager::clearAllBadge() {
    MV_CHECK_MAIN_LOOP();
    for (const auto& entry : chatInfoList) {
        entry->setHasAtMe(false);
        entry->badgeClear();
    }
    updateBadge();
    saveSoon();
    postChanged();
}

void MVChatManager::upMessagesWithChatId(int64_t chatId, int64_t chatType) {
    MV_CHECK_MAIN_LOOP();
    auto entry = getChatInfoWithChatId(chatId, chatType);
    if (!entry)
        return;
    entry->isUp = true;
    entry->upTime = nowSeconds();
    saveSoon();
    postChanged();
}

void MVChatManager::unUpMessagesWithChatId(int64_t chatId, int64_t chatType) {
    MV_CHECK_MAIN_LOOP();
    auto entry = getChatInfoWithChatId(chatId, chatType);
    if (!entry)
        return;
    entry->isUp = false;
    entry->upTime = nowSeconds();
    saveSoon();
    postChanged();
}

void MVChatManager::updateBadge() {
    MV_CHECK_MAIN_LOOP();
    int64_t total = MVChatNoticeOwners::group().chatGroupAskCount() + MVChatNoticeOwners::podcast().unreadCount() +
                    MVChatNoticeOwners::review().unreadCount();
    for (const auto& entry : chatInfoList)
        total += entry->badge;
    setBadge(total);
}

void MVChatManager::updateUser(const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    if (!user)
        return;
    const std::string nickname = user->nickname();
    bool changed = false;
    for (const auto& entry : chatInfoList) {
        if (entry->chatType == MVChatTypeSingle && entry->chatId == user->mid && entry->name != nickname) {
            entry->name = nickname;
            changed = true;
        }
    }
    MVUserInfoManager::sharedManager()->updateUser(*user);
    if (!changed)
        return;
    pendingSavePath_.reset();
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kSaveOperation);
    saveToDiskImmediately();
    postChanged();
}

// ---- notifications

void MVChatManager::receivePushMessage(const platform::Notification& notification) {
    auto push = std::static_pointer_cast<MVPushMessage>(notification.object);
    if (!push || (push->type != kPushTypeChatMessage && push->type != kPushTypeChatGroupMessage))
        return;
    if (isGettingMessages)
        hasNewMessageWhenGettingMessages = true;
    else
        getMessages();
}

void MVChatManager::sessionLastMessageChanged(const platform::Notification& notification) {
    auto message = std::static_pointer_cast<MVChatMessage>(notification.object);
    if (!message)
        return;
    updateChatInfoWithChatMessage(message, 0);
    postChanged();
}

void MVChatManager::chatGroupUpdated(const platform::Notification& notification) {
    auto detail = std::static_pointer_cast<MVChatGroupDetailSummary>(notification.object);
    if (!detail)
        return;
    if (auto entry =
            std::dynamic_pointer_cast<MVChatInfoGroup>(getChatInfoWithChatId(detail->dialogId, MVChatTypeGroup)))
        entry->updateChatGroupDetail(*detail);
}

// ---- the sync

void MVChatManager::getMessages() {
    MV_CHECK_MAIN_LOOP();
    if (isGettingMessages)
        return;
    isGettingMessages = true;
    auto weak = std::weak_ptr<MVChatManager>(sharedFrom(this));
    const uint64_t generation = accountGeneration_;
    // Asked for by another account: its messages must not reach this account's store or list.
    auto current = [weak, generation]() -> std::shared_ptr<MVChatManager> {
        auto self = weak.lock();
        if (self && self->accountGeneration_ == generation)
            return self;
        spdlog::debug("chat sync: an answer to a sync begun before the account changed is dropped");
        return nullptr;
    };
    MVChatRequest::syncPagesWithLastReceiveMessageId(
        lastReceiveMessageId,
        [current](MVChatRequest::SyncPage page) {
            auto self = current();
            return self &&
                   self->syncDidReceivePage(std::move(page.messages), page.maxRecordMessageId, page.skippedThrough);
        },
        [current](int64_t) {
            if (auto self = current())
                self->syncDidFinish();
        },
        [current](const QBError&) {
            if (auto self = current())
                self->syncDidFail();
        });
}

void MVChatManager::syncDidFail() {
    isGettingMessages = false;
    hasNewMessageWhenGettingMessages = false;
}

void MVChatManager::syncDidSucceed(Messages messages, int64_t maxRecordMessageId) {
    MV_CHECK_MAIN_LOOP();
    if (syncDidReceivePage(std::move(messages), maxRecordMessageId))
        syncDidFinish();
}

bool MVChatManager::syncDidReceivePage(Messages messages, int64_t maxRecordMessageId, int64_t skippedThrough) {
    MV_CHECK_MAIN_LOOP();
    Messages ordinary, notices, live, control;
    int64_t newest = skippedThrough;
    for (const auto& message : messages) {
        if (!message)
            continue;
        newest = std::max(newest, message->messageId);
        switch (message->chatType) {
        case MVChatTypeSingle:
        case MVChatTypeGroup:
        case MVChatTypeCheckInGroup:
            ordinary.push_back(message);
            break;
        case MVChatTypeNotice:
        case MVChatTypeNotice2:
            notices.push_back(message);
            break;
        case MVChatTypeLiveGroup:
            live.push_back(message);
            break;
        case MVChatTypeGroupControl:
            control.push_back(message);
            break;
        default:
            break;
        }
    }
    const auto R = maxRecordMessageId;
    const uint64_t generation = accountGeneration_;

    // My own messages sent from this device come back: their sessions already hold them (looked up in each
    // session's index of its rows, not searched).
    std::erase_if(ordinary, [&](const auto& message) {
        return message->isSend() && message->localId > 0 && std::ranges::any_of(sessionList, [&](const auto& session) {
                   return session && session->chatMessageList.containsSentLocalId(message->localId);
               });
    });
    // Stored before anything of the page is handed out or the position moves: a page that cannot be stored is
    // fetched again, whole, by the next sync.
    auto batch = MVChatTableHelper::storeMessages(ordinary);
    if (!batch.stored) {
        if (!storeFailureReported_)
            spdlog::error("chat sync: {} messages cannot be stored ({}); the sync stays at message {} and fetches "
                          "them again",
                          ordinary.size(), batch.failure, lastReceiveMessageId);
        storeFailureReported_ = true;
        syncDidFail();
        return false;
    }
    if (storeFailureReported_ && !ordinary.empty()) {
        spdlog::info("chat sync: the store takes messages again");
        storeFailureReported_ = false;
    }
    auto& added = batch.inserted;
    lastReceiveMessageId = std::max(lastReceiveMessageId, newest);

    if (!live.empty()) {
        MVChatMessage::sortMessages(live);
        platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification,
                                                           std::make_shared<Messages>(live));
    }

    MVChatMessage::sortMessages(notices);
    for (const auto& notice : notices) {
        const bool isRead = notice->messageId <= R;
        if (MVChatNoticeOwners::review().addItemWithChatMessage(*notice, isRead))
            continue;
        if (notice->messageType == MVNoticeTypePodcastHasNew)
            MVChatNoticeOwners::podcast().itemHasNewWithChatMessage(*notice, isRead);
        else if (notice->messageType == MVNoticeTypeUserBadge && !isRead)
            MVChatNoticeOwners::badge().addItemWithChatMessageContent(notice->content.value_or(""));
    }

    Messages filed = added;
    filed.insert(filed.end(), control.begin(), control.end());
    MVChatMessage::sortMessages(filed);
    // The reply's persons, each once (the last of each id): the messages of a page share them.
    std::vector<std::shared_ptr<MVUserModel>> peers;
    {
        std::unordered_map<int64_t, size_t> peerIndex;
        for (const auto& message : added) {
            if (!message->peerUser)
                continue;
            auto [it, isNew] = peerIndex.emplace(message->peerUser->mid, peers.size());
            if (isNew)
                peers.push_back(message->peerUser);
            else
                peers[it->second] = message->peerUser;
        }
        if (!peers.empty())
            MVUserInfoManager::sharedManager()->updateUsers(peers);
    }
    if (!fileMessagesOfPage(filed, R, generation))
        return false;

    if (!added.empty()) {
        MVChatMessage::sortMessages(added);
        // Each conversation takes its messages of the page at once: an open screen reloads its whole table
        // for every change it is told of, so one per message made a page cost rows × messages.
        std::vector<std::pair<std::shared_ptr<MVChatSessionBase>, Messages>> bySession;
        for (const auto& message : added) {
            auto session = getSessionWithChatId(message->chatId(), message->chatType);
            if (!session)
                continue;
            auto it = std::ranges::find(bySession, session, &decltype(bySession)::value_type::first);
            if (it == bySession.end())
                it = bySession.insert(bySession.end(), {session, {}});
            it->second.push_back(message);
        }
        for (const auto& [session, messages] : bySession)
            session->addMessages(messages);
        std::vector<nlohmann::json> forms;
        forms.reserve(peers.size());
        for (const auto& peer : peers)
            forms.push_back(peer->propertyJSONDictionary().value_or(nlohmann::json::object()));
        MVAppConfigManager::sharedManager()->updateServicerInfoIfNeededWithMessages(forms);
        postChanged();
    }
    // The position reaches the file with the page's entries.
    saveSoon();
    return true;
}

bool MVChatManager::fileMessagesOfPage(const Messages& filed, int64_t maxRecordMessageId, uint64_t generation) {
    // Filing one message after another moves each entry to the top of the list; here the entries are found
    // through an index and the list is put in that same order once, so a page costs what its messages do, not
    // messages times conversations.
    struct KeyHash {
        size_t operator()(const std::pair<int64_t, int64_t>& key) const {
            return std::hash<int64_t>{}(key.first) * 31 + std::hash<int64_t>{}(key.second);
        }
    };
    std::unordered_map<std::pair<int64_t, int64_t>, std::shared_ptr<MVChatInfoBase>, KeyHash> entries;
    std::vector<std::shared_ptr<MVChatInfoBase>> touched;
    auto index = [&] {
        entries.clear();
        for (const auto& entry : chatInfoList)
            if (entry)
                entries.emplace(std::pair{entry->chatId, entry->chatType}, entry);
    };
    auto reorder = [&] {
        if (touched.empty())
            return;
        std::unordered_set<const MVChatInfoBase*> seen;
        std::vector<std::shared_ptr<MVChatInfoBase>> ordered;
        ordered.reserve(chatInfoList.size() + touched.size());
        for (auto it = touched.rbegin(); it != touched.rend(); ++it)
            if (seen.insert(it->get()).second)
                ordered.push_back(*it);
        for (auto& entry : chatInfoList)
            if (!seen.contains(entry.get()))
                ordered.push_back(std::move(entry));
        chatInfoList = std::move(ordered);
        touched.clear();
    };
    // A one-to-one entry shows only its last message: the ones before it in the page move it and count, but
    // need not describe it. (A group entry keeps a mention of me from any of them, so each describes it.)
    std::unordered_map<int64_t, const MVChatMessage*> lastSingle;
    for (const auto& message : filed)
        if (message->chatType == MVChatTypeSingle)
            lastSingle[message->chatId()] = message.get();

    FileBatch batch(*this);
    index();
    for (const auto& message : filed) {
        if (message->chatType == MVChatTypeGroupControl) {
            // Its owner may read or change the list, or the account: the list is in order and what was filed
            // is saved to this account's file first.
            reorder();
            batch.saveNow();
            MVChatNoticeOwners::group().handleControlMessage(message);
            // An owner reacting to a control may change the account; the rest belongs to the old one.
            if (accountGeneration_ != generation)
                return false;
            index();
            continue;
        }
        if (message->chatType == MVChatTypeGroup)
            MVChatNoticeOwners::group().setChatGroupMembershipWithDialogId(message->dialogId, true);
        const std::pair key{message->chatId(), message->chatType};
        auto it = entries.find(key);
        if (it == entries.end()) {
            auto entry = makeEntry(key.first, key.second);
            if (!entry) {
                saveSoon();
                continue;
            }
            it = entries.emplace(key, std::move(entry)).first;
        }
        fileMessage(*it->second, *message, maxRecordMessageId,
                    message->chatType != MVChatTypeSingle || lastSingle[key.first] == message.get());
        touched.push_back(it->second);
        saveSoon();
    }
    reorder();
    return true;
}

void MVChatManager::syncDidFinish() {
    MV_CHECK_MAIN_LOOP();
    isGettingMessages = false;
    updateBadge();
    saveSoon();

    if (hasNewMessageWhenGettingMessages) {
        hasNewMessageWhenGettingMessages = false;
        getMessages();
    }
}

void MVChatManager::updateChatInfoWithChatMessage(const std::shared_ptr<MVChatMessage>& message,
                                                  int64_t maxRecordMessageId) {
    MV_CHECK_MAIN_LOOP();
    if (!message)
        return;
    const int64_t chatId = message->chatId();
    std::shared_ptr<MVChatInfoBase> entry;
    if (auto it = findEntry(chatId, message->chatType); it != chatInfoList.end()) {
        entry = *it;
        chatInfoList.erase(it);
    } else {
        entry = makeEntry(chatId, message->chatType);
        if (!entry) {
            saveSoon();
            return;
        }
    }
    fileMessage(*entry, *message, maxRecordMessageId, true);
    chatInfoList.insert(chatInfoList.begin(), entry);
    saveSoon();
}

void MVChatManager::fileMessage(MVChatInfoBase& entry, const MVChatMessage& message, int64_t maxRecordMessageId,
                                bool describe) {
    if (describe)
        entry.updateWithMessage(message);
    if (message.chatType == MVChatTypeGroup)
        MVChatNoticeOwners::group().getChatGroupDetailWithDialogId(message.dialogId);
    auto session = getSessionWithChatId(message.chatId(), message.chatType);
    if (!message.isSend() && message.messageType != MVChatMessageTypeTip &&
        !(session && session->forbidBadgeIncrease) && message.messageId > maxRecordMessageId)
        entry.badgeIncrease();
}
