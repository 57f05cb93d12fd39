/*
 * Keeps the signed-in account's groups: the dialog ids it belongs to, the pending join requests,
 * and one shared detail per group, filed on disk separately. A look at a detail answers at once
 * from memory, disk or a blank, and a fetch fills the same object later. Changes a person makes go
 * to the service first and are applied here once it accepts them. Callbacks remember the
 * generation they left under, so a reply from before an account reset changes nothing. The hooks
 * at the end let the chat core reach all this without knowing the manager.
 */
#include "ChatGroup/MVChatGroupManager.h"

#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatNoticeOwners.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <utility>

using nlohmann::json;

namespace {

// What a reply's callback gets when the account changed while the request was out: no code, no text to show.
QBError accountChangedError() {
    return QBError();
}

// Copies what a brief or a control message knows of a group, leaving a detail's members and quiet
// flag alone. Pass withDialogId as false for a detail already held, because its id is also its key
// in chatGroupDic_ and part of its file name. A new base field has to be added here by hand,
// unlike in mergeValuesFromDetail.
void copyBaseFields(MVChatGroupBaseModel& to, const MVChatGroupBaseModel& from, bool withDialogId) {
    if (withDialogId)
        to.dialogId = from.dialogId;
    to.createrId = from.createrId;
    to.chatType = from.chatType;
    to.groupId = from.groupId;
    to.name = from.name;
    to.sign = from.sign;
    to.avatarThumbUrl = from.avatarThumbUrl;
    to.avatarOriUrl = from.avatarOriUrl;
}

// A group whose fetch failed (or brought no group number) is asked for again after this long, not on every look.
constexpr double kFetchRetryDelay = 60;

// Callers may pass no failure callback. Returning void lets the reply lambdas report and leave in
// one statement.
void failWith(const MVChatGroupManager::Failure& failure, const QBError& error) {
    if (failure)
        failure(error);
}

} // namespace

std::shared_ptr<MVChatGroupManager> MVChatGroupManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVChatGroupManager>::get([] { return modelFromDisk(); });
}

// These two lists are all that the manager's own file holds. Details have a file each, and the
// fetch times, change counts and generation live in memory.
void MVChatGroupManager::describeProperties(QBPropertyTable<MVChatGroupManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property("chatGroupDialogIds", &MVChatGroupManager::chatGroupDialogIds)
        .property("chatGroupAskList", &MVChatGroupManager::chatGroupAskList);
}

void MVChatGroupManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBModel::init();
    // Remembers whose data this object holds, which waitsForAccountReload compares with the
    // account signed in.
    loadedAccount_ = QBAccountService::shared()->mid();
    observeAccountChanges();
    // The observers hold the manager weakly, so registering them does not keep it alive.
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    tokenToken_ =
        center.addObserver(kNotificationAccountTokenDidUpdate, nullptr,
                           platform::weakCall(weak, [](MVChatGroupManager& self, const platform::Notification&) {
                               self.getChatGroupAskList();
                           }));
    // The account posts its sign-in before its change, and the chat manager hands over the older data at the
    // sign-in: until the change has reloaded this account's file, what it hands over waits.
    signInToken_ =
        center.addObserver(kNotificationAccountAccountDidSignIn, nullptr,
                           platform::weakCall(weak, [](MVChatGroupManager& self, const platform::Notification&) {
                               self.signInPending_ = true;
                           }));
}

// Forgets all that belongs to one account. Raising generation_ makes replies still on their way
// stale, so they cannot write the old account's groups into the new one's lists. That also makes
// it sound to restart the change counts from nothing.
void MVChatGroupManager::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    chatGroupDic_.clear();
    gettingChatGroupInfoDialogIds_.clear();
    fetchStartedAt_.clear();
    detailChanges_.clear();
    ++generation_;
}

void MVChatGroupManager::accountDataDidReload() {
    // Both marks are settled before the replay. While either still said to wait, each hand-over
    // would put itself back in the queue instead of being applied.
    loadedAccount_ = QBAccountService::shared()->mid();
    signInPending_ = false;
    // Taken now as they would have been on the reloaded state, each list still only when this one is empty.
    auto handOvers = std::move(pendingHandOvers_);
    pendingHandOvers_.clear();
    for (const auto& handOver : handOvers)
        handOver(*this);
    // Without a signed-in account there are no join requests to ask for.
    if (QBAccountService::shared()->isUserSignIn())
        getChatGroupAskList();
}

// Two signs that the data here is not yet the account's own: a sign-in was announced and no reload
// followed, or the ids already differ, for example data loaded for account 3 while account 7 is
// signed in.
bool MVChatGroupManager::waitsForAccountReload() const {
    return signInPending_ || loadedAccount_ != QBAccountService::shared()->mid();
}

// Looks up without inserting; a group not changed since the last reset counts as 0.
uint64_t MVChatGroupManager::detailChangesOf(int64_t dialogId) const {
    auto it = detailChanges_.find(dialogId);
    return it == detailChanges_.end() ? 0 : it->second;
}

// The check a reply makes before touching anything. A request sent in generation 4 gets null once
// a reset has made it 5, and also when the manager is gone. The strong pointer returned keeps the
// manager alive while the callback runs.
std::shared_ptr<MVChatGroupManager> MVChatGroupManager::current(const std::weak_ptr<MVChatGroupManager>& weak,
                                                                uint64_t generation) {
    auto self = weak.lock();
    return self && self->generation_ == generation ? self : nullptr;
}

// ---- queries and local changes

bool MVChatGroupManager::isChatGroupMemberWithDialogId(int64_t dialogId) const {
    MV_CHECK_MAIN_LOOP();
    return std::find(chatGroupDialogIds.begin(), chatGroupDialogIds.end(), dialogId) != chatGroupDialogIds.end();
}

// For account 7 and dialog 42 the file name ends in "_7_42", so two accounts in the same group
// keep separate files.
std::filesystem::path MVChatGroupManager::chatGroupDetailPathWithDialogId(int64_t dialogId) const {
    MV_CHECK_MAIN_LOOP();
    // The account is the one signed in now: a detail is always filed under the account that holds it.
    return platform::Sandbox::documents() /
           (MVChatGroupDetailModel::modelClass().name() + "_" + std::to_string(QBAccountService::shared()->mid()) +
            "_" + std::to_string(dialogId));
}

bool MVChatGroupManager::hasChatGroupDetailOnDiskWithDialogId(int64_t dialogId) const {
    MV_CHECK_MAIN_LOOP();
    // With an error code the check does not throw; a path that cannot be examined reads as having
    // no detail.
    std::error_code error;
    return std::filesystem::exists(chatGroupDetailPathWithDialogId(dialogId), error);
}

// Returns a detail without waiting for the network, trying memory, then disk, then a blank. Apart
// from dialog 0, the object returned is the one held in chatGroupDic_, so a later fetch shows
// through it. Dialog 0 gets a loose blank that is neither held, fetched nor saved.
std::shared_ptr<MVChatGroupDetailModel> MVChatGroupManager::getChatGroupDetailWithDialogId(int64_t dialogId) {
    MV_CHECK_MAIN_LOOP();
    if (dialogId == 0)
        return MVChatGroupDetailModel::create();
    // A detail without its group number was never loaded: asked for again, no sooner than the retry delay.
    if (auto it = chatGroupDic_.find(dialogId); it != chatGroupDic_.end()) {
        auto held = it->second;
        fetchChatGroupDetailIfNeeded(held);
        return held;
    }
    auto detail = MVChatGroupDetailModel::modelFromDiskWithPath(chatGroupDetailPathWithDialogId(dialogId));
    // Dialog 0 was turned away above, so a detail still at its default id of 0 cannot match.
    if (detail->dialogId == dialogId) {
        updateChatGroupDetail(detail);
        fetchChatGroupDetailIfNeeded(detail);
        return detail;
    }
    // Not met yet (or a file of another group): a blank detail now, filled in by the fetch.
    detail = MVChatGroupDetailModel::create();
    // The id comes first, because both updateChatGroupDetail and the fetch ignore a detail whose
    // id is 0.
    detail->dialogId = dialogId;
    updateChatGroupDetail(detail);
    fetchChatGroupDetailIfNeeded(detail);
    return detail;
}

// Keeps one object per group. When one is already held, the new values are copied into it and the
// pointer stays, so screens holding it see the change. The object passed in is then not the held
// one, and callers that need the held one look it up again.
void MVChatGroupManager::updateChatGroupDetail(const std::shared_ptr<MVChatGroupDetailModel>& detail) {
    if (!detail || detail->dialogId == 0)
        return;
    // A new id gets a null entry here, which the else branch fills with the detail.
    auto& held = chatGroupDic_[detail->dialogId];
    if (held && held != detail)
        held->mergeValuesFromDetail(*detail);
    else
        held = detail;
}

void MVChatGroupManager::saveChatGroupDetail(const std::shared_ptr<MVChatGroupDetailModel>& detail) {
    // A blank detail on disk would pass for a loaded one at the next start and never be fetched.
    if (!detail || detail->dialogId == 0 || detail->groupId.empty())
        return;
    detail->saveToDiskWithPath(chatGroupDetailPathWithDialogId(detail->dialogId));
}

// Joining adds the id once. Leaving removes the id and clears the quiet flag but keeps the detail,
// so the group's name and avatar can still be shown. It saves but posts nothing; telling listeners
// is left to the caller.
void MVChatGroupManager::setChatGroupMembershipWithDialogId(int64_t dialogId, bool isMember) {
    MV_CHECK_MAIN_LOOP();
    if (isMember) {
        if (!isChatGroupMemberWithDialogId(dialogId))
            chatGroupDialogIds.push_back(dialogId);
    } else {
        std::erase(chatGroupDialogIds, dialogId);
        auto detail = getChatGroupDetailWithDialogId(dialogId);
        detail->quiet = false;
        saveChatGroupDetail(detail);
    }
    saveToDisk();
}

// Listeners get a small summary instead of the detail, which spares them the group model.
void MVChatGroupManager::postUpdated(const MVChatGroupDetailModel& detail) {
    auto summary = std::make_shared<MVChatGroupDetailSummary>();
    summary->dialogId = detail.dialogId;
    summary->name = detail.name;
    summary->avatarThumbUrl = detail.avatarThumbUrl;
    platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerChatGroupUpdatedNotification, summary);
}

void MVChatGroupManager::postChanged() {
    platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerChangedNotification, nullptr);
}

// Call it after chatGroupAskList has changed: the chat core reads the number of requests through
// chatGroupAskCount, and listeners read the list itself.
void MVChatGroupManager::askListChanged() {
    MVChatManager::sharedManager()->updateBadge();
    saveToDisk();
    postChanged();
    platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerAskChangedNotification, nullptr);
}

// ---- fetching details

void MVChatGroupManager::fetchChatGroupDetailIfNeeded(const std::shared_ptr<MVChatGroupDetailModel>& detail) {
    if (!detail || detail->dialogId == 0 || !detail->groupId.empty())
        return;
    const int64_t dialogId = detail->dialogId;
    if (gettingChatGroupInfoDialogIds_.count(dialogId) > 0)
        return;
    const double now = platform::RunLoop::main().now();
    // Counted from the start of the last attempt: after one at second 100, a look at 159 does
    // nothing and a look at 160 asks again.
    if (auto it = fetchStartedAt_.find(dialogId); it != fetchStartedAt_.end() && now - it->second < kFetchRetryDelay)
        return;
    fetchStartedAt_[dialogId] = now;
    gettingChatGroupInfoDialogIds_.insert(dialogId);
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::getChatGroupDetailWithDialogId(
        dialogId,
        [weak, generation, dialogId](const std::shared_ptr<MVChatGroupDetailModel>& fetched) {
            auto self = current(weak, generation);
            if (!self)
                return;
            // Released before the lookups below, and on each other way a current reply can end; an
            // id left in the set would block later fetches of this group.
            self->gettingChatGroupInfoDialogIds_.erase(dialogId);
            // The reply names the group asked for, whatever its own id says.
            fetched->dialogId = dialogId;
            // The service gives the detail to members, so a successful reply also settles
            // membership.
            self->setChatGroupMembershipWithDialogId(dialogId, true);
            auto held = self->getChatGroupDetailWithDialogId(dialogId);
            // Copied into the held object, since rows and screens may already have the blank one.
            held->mergeValuesFromDetail(*fetched);
            self->saveChatGroupDetail(held);
            self->saveToDisk();
            self->postUpdated(*fetched);
            self->postChanged();
        },
        [weak, generation, dialogId](const QBError& error) {
            auto self = current(weak, generation);
            if (!self)
                return;
            // Other errors release the id, and a look after the retry delay tries again. Being no
            // member is an answer in itself, and the brief, which can be had from outside the
            // group, supplies the name and avatar.
            if (!MVChatGroupRequest::isNotMember(error)) {
                self->gettingChatGroupInfoDialogIds_.erase(dialogId);
                return;
            }
            MVChatGroupRequest::getChatGroupBriefWithDialogId(
                dialogId,
                [weak, generation, dialogId](const std::shared_ptr<MVChatGroupBriefModel>& brief) {
                    auto self = current(weak, generation);
                    if (!self)
                        return;
                    self->gettingChatGroupInfoDialogIds_.erase(dialogId);
                    self->setChatGroupMembershipWithDialogId(dialogId, false);
                    auto held = self->getChatGroupDetailWithDialogId(dialogId);
                    // The id is left out, as the held detail is already filed under it. Its
                    // members stay as they were.
                    copyBaseFields(*held, *brief, false);
                    self->saveChatGroupDetail(held);
                    self->saveToDisk();
                    self->postUpdated(*held);
                    self->postChanged();
                },
                [weak, generation, dialogId](const QBError&) {
                    if (auto self = current(weak, generation))
                        self->gettingChatGroupInfoDialogIds_.erase(dialogId);
                });
        });
}

// A refresh on request: unlike fetchChatGroupDetailIfNeeded it goes out even for a loaded detail
// and takes no notice of the retry delay. The caller hears back after an account change too,
// through failure with an empty error.
void MVChatGroupManager::updateChatGroupDetailWithDialogId(int64_t dialogId, DetailSuccess success,
                                                           DetailFailure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    // Taken as the request leaves, to be compared when the reply comes. If the count was 0 and a
    // rename made it 1 meanwhile, the reply is passed over.
    const uint64_t changes = detailChangesOf(dialogId);
    MVChatGroupRequest::getChatGroupDetailWithDialogId(
        dialogId,
        [weak, generation, dialogId, changes, success,
         failure](const std::shared_ptr<MVChatGroupDetailModel>& fetched) {
            auto self = current(weak, generation);
            if (!self) {
                if (failure)
                    failure(accountChangedError());
                return;
            }
            // The service took a change of the group after this refresh left (a rename while the reply was on
            // its way): the reply may predate it, so the held detail stays as it is and is what the caller gets.
            if (self->detailChangesOf(dialogId) != changes) {
                if (success)
                    success(self->getChatGroupDetailWithDialogId(dialogId));
                return;
            }
            fetched->dialogId = dialogId;
            self->updateChatGroupDetail(fetched);
            // Looked up again because updateChatGroupDetail may have merged the reply into an
            // object already held, and that one is to be saved.
            self->saveChatGroupDetail(self->getChatGroupDetailWithDialogId(dialogId));
            self->saveToDisk();
            self->postUpdated(*fetched);
            self->postChanged();
            if (success)
                success(fetched);
        },
        [weak, generation, dialogId, failure](const QBError& error) {
            auto self = current(weak, generation);
            if (!self) {
                if (failure)
                    failure(accountChangedError());
                return;
            }
            // The refusal also corrects the membership kept here, before the caller is told.
            if (MVChatGroupRequest::isNotMember(error))
                self->setChatGroupMembershipWithDialogId(dialogId, false);
            if (failure)
                failure(error);
        });
}

// ---- server-backed changes

void MVChatGroupManager::quitChatGroupMemberWithDialogId(int64_t dialogId, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::quitChatGroupMemberWithDialogId(
        dialogId,
        [weak, generation, dialogId, success, failure] {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            self->setChatGroupMembershipWithDialogId(dialogId, false);
            self->saveToDisk();
            self->postChanged();
            if (success)
                success();
        },
        failure);
}

// The common end of an accepted change: edit the held detail, count the change, save, tell
// listeners. The count makes a refresh that left earlier keep its hands off the new value. With
// faceChanged the group's own notice goes out as well as the general one; the quiet flag does
// without it.
void MVChatGroupManager::writeDetail(int64_t dialogId, const std::function<void(MVChatGroupDetailModel&)>& change,
                                     bool faceChanged) {
    MV_CHECK_MAIN_LOOP();
    auto detail = getChatGroupDetailWithDialogId(dialogId);
    change(*detail);
    ++detailChanges_[dialogId];
    saveChatGroupDetail(detail);
    saveToDisk();
    if (faceChanged)
        postUpdated(*detail);
    postChanged();
}

void MVChatGroupManager::setQuietWithDialogId(int64_t dialogId, bool isQuiet, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::setQuietWithDialogId(
        dialogId, isQuiet,
        [weak, generation, dialogId, isQuiet, success, failure] {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            self->writeDetail(
                dialogId, [isQuiet](MVChatGroupDetailModel& detail) { detail.quiet = isQuiet; }, false);
            if (success)
                success();
        },
        failure);
}

void MVChatGroupManager::deleteChatGroupMemberWithDialogId(int64_t dialogId, int64_t userId, Done success,
                                                           Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::deleteChatGroupMemberWithDialogId(
        dialogId, userId,
        [weak, generation, dialogId, userId, success, failure] {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            auto detail = self->getChatGroupDetailWithDialogId(dialogId);
            // Counted even when the person is not in the held list, since a refresh already on its
            // way may still bring them back as a member.
            ++self->detailChanges_[dialogId];
            auto& members = detail->members;
            // Null entries are stepped over. If nobody matches there is nothing to save, and
            // success is still reported because the service did the removal.
            auto it = std::find_if(members.begin(), members.end(),
                                   [userId](const auto& person) { return person && person->mid == userId; });
            if (it != members.end()) {
                members.erase(it);
                self->saveChatGroupDetail(detail);
            }
            if (success)
                success();
        },
        failure);
}

void MVChatGroupManager::acceptAskWithIndex(int64_t index, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    answerAskWithIndex(index, true, std::move(success), std::move(failure));
}

void MVChatGroupManager::ignoreAskWithIndex(int64_t index, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    answerAskWithIndex(index, false, std::move(success), std::move(failure));
}

// Accepting and ignoring differ in the request alone; both take the answered request off the list
// afterwards.
void MVChatGroupManager::answerAskWithIndex(int64_t index, bool accept, Done success, Failure failure) {
    // The sign is tested before the cast, as -1 would turn into a huge unsigned number. With three
    // requests, 0 to 2 are valid; 3 fails at once with an empty error and nothing is sent.
    if (index < 0 || static_cast<uint64_t>(index) >= chatGroupAskList.size())
        return failWith(failure, QBError{});
    // The request itself is kept, not its index: getChatGroupAskList may replace the list before
    // the answer returns, and the same index could then mean another person.
    auto ask = chatGroupAskList[static_cast<size_t>(index)];
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    auto answered = [weak, generation, ask, success, failure] {
        auto self = current(weak, generation);
        if (!self)
            return failWith(failure, accountChangedError());
        // Matched by value, so the entry is found even when a reload has put a new object in its
        // place.
        std::erase_if(self->chatGroupAskList, [&ask](const auto& entry) { return entry && entry->isEqual(*ask); });
        self->askListChanged();
        if (success)
            success();
    };
    // Read now, because the service knows a request by its group and applicant and not by its
    // place in the list.
    const int64_t dialogId = ask->chatGroupBase->dialogId;
    const int64_t userId = ask->user->mid;
    if (accept)
        MVChatGroupRequest::acceptAskWithDialogId(dialogId, userId, std::move(answered), std::move(failure));
    else
        MVChatGroupRequest::ignoreAskWithDialogId(dialogId, userId, std::move(answered), std::move(failure));
}

void MVChatGroupManager::changeChatGroupNameWithDialogId(int64_t dialogId, const std::string& name, Done success,
                                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::changeChatGroupNameWithDialogId(
        dialogId, name,
        [weak, generation, dialogId, name, success, failure] {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            // The inner lambda can take the name by reference, because writeDetail runs it before
            // returning. The outer one needs its own copy to last until the reply.
            self->writeDetail(
                dialogId, [&name](MVChatGroupDetailModel& detail) { detail.name = name; }, true);
            if (success)
                success();
        },
        failure);
}

void MVChatGroupManager::changeChatGroupSignWithDialogId(int64_t dialogId, const std::string& sign, Done success,
                                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::changeChatGroupSignWithDialogId(
        dialogId, sign,
        [weak, generation, dialogId, sign, success, failure] {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            // Goes the way of a rename, with the group's own notice sent too.
            self->writeDetail(
                dialogId, [&sign](MVChatGroupDetailModel& detail) { detail.sign = sign; }, true);
            if (success)
                success();
        },
        failure);
}

void MVChatGroupManager::changeChatGroupAvatarWithDialogId(int64_t dialogId, const ui::ImageRef& image,
                                                           ImageSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::changeChatGroupAvatarWithDialogId(
        dialogId, image,
        [weak, generation, dialogId, success, failure](const std::shared_ptr<MVImageModel>& uploaded) {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            self->writeDetail(
                dialogId,
                [&uploaded](MVChatGroupDetailModel& detail) {
                    // The addresses come from the upload's reply, and one that is missing empties
                    // its field.
                    detail.avatarThumbUrl = uploaded->thumbUrl.value_or("");
                    detail.avatarOriUrl = uploaded->oriUrl.value_or("");
                },
                true);
            if (success)
                success(uploaded);
        },
        failure);
}

// Creates the group on the service, then builds a detail from the brief that comes back and enters
// it as the held one. The account counts as a member from here on, without waiting for a fetch.
void MVChatGroupManager::createChatGroupWithName(const std::string& name, const std::string& sign,
                                                 const ui::ImageRef& image, bool isCheckInGroup, DetailSuccess success,
                                                 Failure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::createChatGroupWithName(
        name, sign, image, isCheckInGroup,
        [weak, generation, success, failure](const std::shared_ptr<MVChatGroupBriefModel>& brief) {
            auto self = current(weak, generation);
            if (!self)
                return failWith(failure, accountChangedError());
            auto detail = MVChatGroupBaseModel::chatGrouplWithChatGroup<MVChatGroupDetailModel>(*brief);
            detail->quiet = false;
            self->updateChatGroupDetail(detail);
            // Takes effect when the brief brought a group number. Without one, the save does
            // nothing and the fetch below goes for the full detail, so one of the two applies.
            self->saveChatGroupDetail(detail);
            self->fetchChatGroupDetailIfNeeded(detail);
            // Keeps 0, which stands for no dialog throughout this class, out of
            // chatGroupDialogIds.
            if (detail->dialogId != 0)
                self->setChatGroupMembershipWithDialogId(detail->dialogId, true);
            self->saveToDisk();
            // Carries the detail itself, where the updated notice carries a summary.
            platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerChatGroupCreatedNotification, detail);
            if (success)
                success(detail);
        },
        failure);
}

// Replaces the whole list with the service's, so an empty reply clears it. No failure callback is
// given: after an error the present list stays.
void MVChatGroupManager::getChatGroupAskList() {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    MVChatGroupRequest::getChatGroupAskListWithSuccess(
        [weak, generation](const std::vector<std::shared_ptr<MVChatGroupAskModel>>& asks) {
            auto self = current(weak, generation);
            if (!self)
                return;
            self->chatGroupAskList = asks;
            self->askListChanged();
        },
        nullptr);
}

// ---- the chat sync

void MVChatGroupManager::handleControlMessage(const MVChatMessage& message) {
    MV_CHECK_MAIN_LOOP();
    switch (message.messageType) {
    case MVChatGroupControlTypeAskChanged:
        getChatGroupAskList();
        break;
    case MVChatGroupControlTypeInfoChanged: {
        auto content = message.chatGroupBase();
        // Without content there is nothing to copy, and dialog 0 would give a loose blank that is
        // neither held nor saved.
        if (!content || message.dialogId == 0)
            return;
        auto group = MVChatGroupBaseModel::modelFromResponseJSONDictionary(*content);
        if (!group)
            group = MVChatGroupBaseModel::create();
        auto detail = getChatGroupDetailWithDialogId(message.dialogId);
        // The stored detail stays the message's group: a content naming another id (or none) cannot move it.
        copyBaseFields(*detail, *group, false);
        saveChatGroupDetail(detail);
        postUpdated(*detail);
        postChanged();
        break;
    }
    case MVChatGroupControlTypeRemoved:
        setChatGroupMembershipWithDialogId(message.dialogId, false);
        saveToDisk();
        postChanged();
        break;
    default:
        break;
    }
}

// Takes over the chat manager's older list of groups. It fills an empty list only, so ids this
// manager already has are not mixed with older ones. While the account's file is still to be
// reloaded, the call is queued with its own copy of the ids and repeated by accountDataDidReload.
void MVChatGroupManager::transferChatGroupDialogIds(const std::vector<int64_t>& dialogIds) {
    MV_CHECK_MAIN_LOOP();
    if (waitsForAccountReload()) {
        pendingHandOvers_.push_back(
            [dialogIds](MVChatGroupManager& self) { self.transferChatGroupDialogIds(dialogIds); });
        return;
    }
    if (chatGroupDialogIds.empty() && !dialogIds.empty()) {
        chatGroupDialogIds.clear();
        // Repeats are dropped on the way in: 5, 5, 9 becomes 5, 9.
        for (int64_t id : dialogIds)
            if (!isChatGroupMemberWithDialogId(id))
                chatGroupDialogIds.push_back(id);
    }
}

// Works like the hand-over of ids, except that the list is taken whole, without a search for
// repeats.
void MVChatGroupManager::transferChatGroupAskList(const std::vector<std::shared_ptr<MVChatGroupAskModel>>& askList) {
    MV_CHECK_MAIN_LOOP();
    if (waitsForAccountReload()) {
        pendingHandOvers_.push_back([askList](MVChatGroupManager& self) { self.transferChatGroupAskList(askList); });
        return;
    }
    if (chatGroupAskList.empty() && !askList.empty())
        chatGroupAskList = askList;
}

void MVChatGroupManager::transferChatGroupDetail(const std::shared_ptr<MVChatGroupDetailModel>& detail) {
    MV_CHECK_MAIN_LOOP();
    // A null detail is not worth queueing and falls through to the check below, which ignores it.
    if (detail && waitsForAccountReload()) {
        pendingHandOvers_.push_back([detail](MVChatGroupManager& self) { self.transferChatGroupDetail(detail); });
        return;
    }
    // A file already on disk wins over the older detail handed over.
    if (!detail || detail->dialogId == 0 || hasChatGroupDetailOnDiskWithDialogId(detail->dialogId))
        return;
    updateChatGroupDetail(detail);
    // Saves the held object, which may be an earlier one that the hand-over was merged into.
    saveChatGroupDetail(chatGroupDic_[detail->dialogId]);
}

// ---- the chat core's hooks

namespace {

// The chat core's way to the manager. It keeps no state and asks for the shared manager on each
// call, so it has no pointer that could go stale.
class ChatGroupOwner : public MVChatGroupOwner {
public:
    void handleControlMessage(const std::shared_ptr<MVChatMessage>& message) override {
        if (message)
            MVChatGroupManager::sharedManager()->handleControlMessage(*message);
    }
    void setChatGroupMembershipWithDialogId(int64_t dialogId, bool isMember) override {
        MVChatGroupManager::sharedManager()->setChatGroupMembershipWithDialogId(dialogId, isMember);
    }
    // Called for its effect: the detail is brought into memory and fetched if it was never loaded.
    void getChatGroupDetailWithDialogId(int64_t dialogId) override {
        MVChatGroupManager::sharedManager()->getChatGroupDetailWithDialogId(dialogId);
    }
    int64_t chatGroupAskCount() const override {
        return static_cast<int64_t>(MVChatGroupManager::sharedManager()->chatGroupAskList.size());
    }
    // Drops what cannot be a dialog id: from 5, 0, "7", 9 the manager gets 5 and 9. Anything but
    // an array gives an empty list, which changes nothing.
    void transferChatGroupDialogIds(const json& dialogIds) override {
        std::vector<int64_t> ids;
        if (dialogIds.is_array())
            for (const auto& id : dialogIds)
                if (id.is_number_integer() && id.get<int64_t>() != 0)
                    ids.push_back(id.get<int64_t>());
        MVChatGroupManager::sharedManager()->transferChatGroupDialogIds(ids);
    }
    void transferChatGroupAskList(const json& askList) override {
        MVChatGroupManager::sharedManager()->transferChatGroupAskList(
            MVChatGroupAskModel::modelsFromPropertyJSONArray(askList));
    }
};

} // namespace

void MVChatGroupManager::installChatHooks() {
    MV_CHECK_MAIN_LOOP();
    MVChatNoticeOwners::setGroupOwner(std::make_shared<ChatGroupOwner>());
    // Answers at once, with empty texts for a group not yet loaded. The lookup may start the
    // fetch, whose result then arrives through postUpdated.
    MVChatGroupDetailSource::setDetailHandler([](int64_t dialogId) {
        auto detail = MVChatGroupManager::sharedManager()->getChatGroupDetailWithDialogId(dialogId);
        return MVChatGroupDetailSummary{dialogId, detail->name, detail->avatarThumbUrl};
    });
    // The older detail comes in the property form, keyed by field names, and not in the service's
    // nested form.
    MVChatGroupDetailSource::setTransferHandler([](const json& detail) {
        MVChatGroupManager::sharedManager()->transferChatGroupDetail(
            MVChatGroupDetailModel::modelFromPropertyJSONDictionary(detail));
    });
}
