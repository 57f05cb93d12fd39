/*
 * Keeps the signed-in account's published notes and its local drafts, and lists the notes of any
 * one user. Pages of both lists come through one request helper and one filter that drops notes
 * already held. Drafts change at once on the phone, while a published note changes only after the
 * server accepts it. Replies come later, so each request of the manager remembers the account it
 * was made for and touches the manager's lists only if that account is still signed in. Changes to
 * drafts or published notes end in handleListUpdate, which saves and then tells the screens.
 */
#include "Note/MVMyNoteManager.h"

#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatMessage.h"
#include "People/MVProfileManager.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVUserModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBNotice.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

int64_t noteNow() {
    // Whole seconds, cut rather than rounded.
    return static_cast<int64_t>(std::floor(platform::RunLoop::main().now()));
}

// Read afresh on each call: callers keep the value from when a request starts and compare it with
// a new reading when the reply arrives.
int64_t signedInAccount() {
    return QBAccountService::shared()->mid();
}

// The page's notes not yet listed, each with its author from the reply's persons.
std::vector<std::shared_ptr<QBModel>> freshNotes(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                 const std::optional<nlohmann::json>& extend,
                                                 std::vector<std::shared_ptr<QBModel>> page) {
    // A reply without the extra part is read as an empty object, so the notes are still handled,
    // only without persons to look up.
    const auto users = arrayValueForKey(extend.value_or(nlohmann::json::object()), "users");
    std::vector<std::shared_ptr<QBModel>> kept;
    for (auto& item : page) {
        auto note = std::dynamic_pointer_cast<MVNoteModel>(item);
        if (!note)
            continue;
        // Checked against the list and against what this page has already given: with A and B
        // listed, a page of B, C, C keeps a single C. A note already listed stays as it is, and
        // the page's copy of it is dropped.
        auto same = [&note](const std::shared_ptr<QBModel>& other) { return other && other->isEqual(*note); };
        if (std::any_of(listed.begin(), listed.end(), same) || std::any_of(kept.begin(), kept.end(), same))
            continue;
        note->user = MVUserModel::userWithId(note->userId, users);
        kept.push_back(std::move(item));
    }
    return kept;
}

// Asks for one page of the owner's notes. The owner is written over any "owner" already in the
// parameters, which are a copy, so the caller's own object is unchanged. Either block may be
// empty; the wrappers test before calling.
std::shared_ptr<QBRequestHandle> postNotePage(int64_t owner, nlohmann::json parameters,
                                              QBListModel::ResponseBlock successBlock,
                                              QBListModel::FailureBlock failureBlock) {
    parameters["owner"] = owner;
    return MVHttpRequest::postWithSuffix(
        "ugc/note/get", parameters,
        [successBlock = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (successBlock)
                successBlock(data);
        },
        [failureBlock = std::move(failureBlock)](const QBError& error) {
            if (failureBlock)
                failureBlock(error);
        });
}

} // namespace

// ---- MVMyNoteManager

std::shared_ptr<MVMyNoteManager> MVMyNoteManager::sharedManager() {
    // The first call restores the manager from disk and later calls share that instance. The lists
    // have no lock, which is why the methods that use them check for the main loop.
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVMyNoteManager>::get([] { return modelFromDisk(); });
}

void MVMyNoteManager::describeProperties(QBPropertyTable<MVMyNoteManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property("draftNoteList", &MVMyNoteManager::draftNoteList);
}

void MVMyNoteManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBListModel::init();
    observeAccountChanges();
}

std::shared_ptr<QBRequestHandle>
MVMyNoteManager::postWithParameters(nlohmann::json parameters, ResponseBlock successBlock, FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // Read once, so the owner asked for and the id compared later are the same. Only ids are
    // compared: a switch from account 7 to 8 and back to 7 before the reply lets the page through,
    // while a reply that arrives during 8 calls neither block.
    const int64_t account = signedInAccount();
    // A page asked for one account never lands in another's list, nor does its failure reach the screens of the
    // account signed in since: neither outcome is that account's.
    auto guarded = [account, successBlock = std::move(successBlock)](const nlohmann::json& data) {
        if (signedInAccount() == account && successBlock)
            successBlock(data);
    };
    auto guardedFailure = [account, failureBlock = std::move(failureBlock)](const QBError& error) {
        if (signedInAccount() == account && failureBlock)
            failureBlock(error);
    };
    return postNotePage(account, std::move(parameters), std::move(guarded), std::move(guardedFailure));
}

// Returns just the notes to add. The filter reads the current list when the page arrives, so a
// note inserted while the request was under way is not listed twice.
std::vector<std::shared_ptr<QBModel>> MVMyNoteManager::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                                                  const std::optional<nlohmann::json>& extend,
                                                                  std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    return freshNotes(list_, extend, std::move(list));
}

void MVMyNoteManager::handleListUpdate() {
    MV_CHECK_MAIN_LOOP();
    // Saved before the notification, so an observer that reacts to it finds the disk and the lists
    // in agreement.
    saveToDisk();
    platform::NotificationCenter::defaultCenter().post(kMVMyNoteManagerUpdatedNotification);
}

// The vector is new but the notes in it are shared: adding or removing entries leaves the list
// alone, while changing a note changes the listed one. Entries of another type are left out.
std::vector<std::shared_ptr<MVNoteModel>> MVMyNoteManager::notes() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVNoteModel>> notes;
    for (const auto& item : list_)
        if (auto note = std::dynamic_pointer_cast<MVNoteModel>(item))
            notes.push_back(std::move(note));
    return notes;
}

void MVMyNoteManager::createDraftNoteWithTitle(const std::string& title, const std::string& content,
                                               const Images& draftImages) {
    MV_CHECK_MAIN_LOOP();
    auto draft = MVNoteModel::create();
    draft->title = title;
    draft->content = content;
    draft->mvImages = draftImages;
    draft->updateTime = noteNow();
    // Taken while the draft is still outside the list, so its own id plays no part in the search
    // for a free one.
    draft->draftId = getDraftId();
    // New and changed drafts go to the front, which keeps the most recently changed draft first.
    draftNoteList.insert(draftNoteList.begin(), std::move(draft));
    handleListUpdate();
}

// Replaces the title, text and images as a whole and moves the draft to the front. An unknown id
// changes nothing and sends no notification.
void MVMyNoteManager::updateDraftNoteWithDraftId(int64_t draftId, const std::string& title, const std::string& content,
                                                 const Images& draftImages) {
    MV_CHECK_MAIN_LOOP();
    auto draft = draftNoteWithDraftId(draftId);
    if (!draft)
        return;
    draft->title = title;
    draft->content = content;
    draft->mvImages = draftImages;
    draft->updateTime = noteNow();
    // Erased by pointer. The local shared pointer keeps the draft alive between leaving its old
    // place and entering the new one.
    std::erase(draftNoteList, draft);
    draftNoteList.insert(draftNoteList.begin(), draft);
    handleListUpdate();
}

void MVMyNoteManager::deleteDraftNoteWithDraftId(int64_t draftId) {
    MV_CHECK_MAIN_LOOP();
    auto draft = draftNoteWithDraftId(draftId);
    if (!draft)
        return;
    std::erase(draftNoteList, draft);
    handleListUpdate();
}

// Returns the listed draft itself, not a copy, so the callers here edit it in place. Null entries
// are skipped, and null is returned when no draft has the id.
std::shared_ptr<MVNoteModel> MVMyNoteManager::draftNoteWithDraftId(int64_t draftId) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& draft : draftNoteList)
        if (draft && draft->draftId == draftId)
            return draft;
    return nullptr;
}

// Looks only through the notes listed so far, so null does not mean the server has no such note.
std::shared_ptr<MVNoteModel> MVMyNoteManager::noteWithNoteId(int64_t noteId) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& note : notes())
        if (note->noteId == noteId)
            return note;
    return nullptr;
}

// One more than the largest id in use: drafts 2 and 5 give 6, and no drafts give 1. Ids are unique
// among the present drafts, not over time: once draft 6 is deleted, the next draft may be 6 again.
int64_t MVMyNoteManager::getDraftId() const {
    MV_CHECK_MAIN_LOOP();
    int64_t largest = 0;
    for (const auto& draft : draftNoteList)
        if (draft)
            largest = std::max(largest, draft->draftId);
    if (largest < std::numeric_limits<int64_t>::max())
        return largest + 1;
    // A file that holds the largest id there is: the smallest id no draft uses, rather than an overflow.
    int64_t id = 1;
    // With the largest id, 1 and 2 taken, this stops at 3. It must end, since the list holds
    // finitely many drafts.
    while (draftNoteWithDraftId(id))
        ++id;
    return id;
}

// Uploads the images, then posts the note with the uploaded pictures, then hands the server's note
// to applied. Failure at any stage goes to the one failure block, which may be empty; applied is
// called without a test, so it must be given. It receives the manager only while that still exists
// and the account is unchanged, and null otherwise, which tells it to leave the lists alone.
void MVMyNoteManager::sendNote(const std::string& suffix, nlohmann::json parameters, const Images& images,
                               Progress progress, Applied applied, MVErrorFailure failure) {
    const int64_t account = signedInAccount();
    // Held weakly, so a slow upload does not keep the manager alive. This needs the manager to be
    // owned by a shared pointer.
    std::weak_ptr<MVMyNoteManager> weak = sharedFrom(this);
    auto fail = [failure](const QBError& error) {
        if (failure)
            failure(error);
    };
    MVImageModel::uploadPhotosWithMVImages(
        images, std::move(progress),
        [weak, account, suffix, parameters = std::move(parameters), applied = std::move(applied),
         fail](const Images& uploaded) mutable {
            // The pictures went up for an account that has since signed out: its note is not sent as another's.
            if (signedInAccount() != account) {
                fail(QBError{});
                return;
            }
            // Added only here because the pictures' server form is known only after the upload;
            // the lambda is mutable so that it can change its own copy of the parameters.
            parameters["pictures"] = MVNoteModel::picturesJSON(uploaded);
            MVHttpRequest::postWithSuffix(
                suffix, parameters,
                [weak, account, applied, fail](const nlohmann::json& data, const std::optional<std::string>&) {
                    auto note =
                        MVNoteModel::noteFromServer(dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info"),
                                                    arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
                    // An accepted reply without a note changes nothing.
                    if (!note) {
                        fail(QBError{});
                        return;
                    }
                    auto self = weak.lock();
                    // The server has accepted the note by now, so applied runs even when the
                    // account has changed; only the manager is withheld.
                    applied(note, self && signedInAccount() == account ? self : nullptr);
                },
                fail);
        },
        fail);
}

// Publishes a note and, once the server has accepted it, removes the draft it came from. A failed
// upload or post therefore leaves the draft in place for another try. Without a draft the note is
// simply added.
void MVMyNoteManager::createNoteWithDraftNote(const std::shared_ptr<MVNoteModel>& draftNote, const std::string& title,
                                              const std::string& content, const Images& localMVImages,
                                              Progress uploadImagesProgress, NoteSuccess success,
                                              MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    sendNote(
        "ugc/note/add", {{"title", title}, {"text", content}}, localMVImages, std::move(uploadImagesProgress),
        [draftNote, success = std::move(success)](const std::shared_ptr<MVNoteModel>& note,
                                                  const std::shared_ptr<MVMyNoteManager>& self) {
            // A reply for an account that has since changed leaves the lists of the one now signed in alone.
            if (self) {
                if (draftNote)
                    std::erase_if(self->draftNoteList, [&draftNote](const std::shared_ptr<MVNoteModel>& draft) {
                        // Compared by isEqual rather than by pointer, so a separate object equal
                        // to the listed draft removes it too.
                        return draft && draft->isEqual(*draftNote);
                    });
                self->insertItem(0, note);
                // This saves the profile and sends its own notification; the note list is saved
                // and announced once, after all its changes.
                self->changePublishNoteCount(1);
                self->handleListUpdate();
            }
            if (success)
                success(note);
        },
        std::move(failure));
}

void MVMyNoteManager::updateNoteWithNoteId(int64_t noteId, const std::string& title, const std::string& content,
                                           const Images& localMVImages, Progress uploadImagesProgress,
                                           NoteSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Any published note may be changed, also one this phone has not listed yet; a draft has nothing to change.
    if (noteId <= 0) {
        // Runs before the method returns, unlike the failures that come from the network.
        if (failure)
            failure(QBError{.errMessage = "update note error"});
        return;
    }
    sendNote(
        "ugc/note/change", {{"lid", noteId}, {"title", title}, {"text", content}}, localMVImages,
        std::move(uploadImagesProgress),
        [success = std::move(success)](const std::shared_ptr<MVNoteModel>& note,
                                       const std::shared_ptr<MVMyNoteManager>& self) {
            if (self) {
                // The old entry must go before the new one is inserted: the two count as the same
                // note, so removing afterwards could take the new one. The publish count stays,
                // since an edit adds no note.
                self->removeItem(note);
                self->insertItem(0, note);
                self->handleListUpdate();
            }
            if (success)
                success(note);
        },
        std::move(failure));
}

// Deletes on the server first and on the phone only when that succeeds. The success block runs
// even if the account has changed meanwhile, but the list and the count are then left alone.
void MVMyNoteManager::deleteNoteWithNoteId(int64_t noteId, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = signedInAccount();
    std::weak_ptr<MVMyNoteManager> weak = sharedFrom(this);
    MVHttpRequest::postWithSuffix(
        "ugc/note/del", {{"lid", noteId}},
        [weak, account, noteId, success = std::move(success)](const nlohmann::json&,
                                                              const std::optional<std::string>&) {
            auto self = weak.lock();
            if (self && signedInAccount() == account) {
                // A published note, as a page would bring it.
                auto gone = MVNoteModel::create();
                gone->noteId = noteId;
                self->removeItem(gone);
                // Lowered whether or not the note was in the list, because pages not yet loaded
                // hold notes that count as well.
                self->changePublishNoteCount(-1);
                self->handleListUpdate();
            }
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVMyNoteManager::changePublishNoteCount(int64_t delta) {
    // The teacher edition has no student profile and counts nothing.
    auto profile = MVStudentProfileManager::sharedManager();
    if (!profile)
        return;
    // Never falls below zero: 3 with -1 gives 2, but 0 with -1 stays 0, as can happen when the
    // stored count lags behind the server.
    profile->publishNoteCount = std::max<int64_t>(0, profile->publishNoteCount + delta);
    profile->saveToDisk();
    platform::NotificationCenter::defaultCenter().post(kMVProfileManagerUpdatedNotification);
}

// Works out the title and chat from the message itself, then leaves the rest to the four-argument
// form. A single chat is titled with the other person's nickname, or an empty name when that
// person is absent; any other chat type is treated as a group.
bool MVMyNoteManager::appendDraftNoteWithMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    if (!message)
        return false;
    std::string title;
    if (message->chatType == MVChatTypeSingle) {
        title = platform::fillPlaceholders(platform::localized("我和%@的上课笔记"),
                                           {message->peerUser ? message->peerUser->nickname() : std::string()});
    } else {
        const auto group = MVChatGroupDetailSource::getChatGroupDetailWithDialogId(message->dialogId);
        title = platform::fillPlaceholders(platform::localized("我在群\"%@\"的笔记"), {group.name});
    }
    return appendDraftNoteWithMessage(message, title, message->chatId(), message->chatType);
}

// Files the message under the single chat with the given user, whatever chat the message itself
// belongs to. Title and chat id come from the user, so a missing user is refused.
bool MVMyNoteManager::appendDraftNoteWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                                 const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    if (!message || !user)
        return false;
    return appendDraftNoteWithMessage(
        message, platform::fillPlaceholders(platform::localized("我和%@的上课笔记"), {user->nickname()}), user->mid,
        MVChatTypeSingle);
}

// Adds a text or image message to the draft of its chat, making one when none exists. Returns true
// only when the draft was changed and saved; other message types are refused before anything is
// touched.
bool MVMyNoteManager::appendDraftNoteWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                                 const std::string& title, int64_t chatId, int64_t chatType) {
    MV_CHECK_MAIN_LOOP();
    if (!message || (message->messageType != MVChatMessageTypeText && message->messageType != MVChatMessageTypeImage))
        return false;
    std::shared_ptr<MVNoteModel> draft;
    for (auto it = draftNoteList.rbegin(); it != draftNoteList.rend() && !draft; ++it)
        if (*it && (*it)->chatId == chatId && (*it)->chatType == chatType)
            draft = *it;
    const bool fresh = !draft;
    // A new draft stays out of the list until the message has been added, so a refusal below
    // leaves no empty draft behind. The title is used only here; an existing draft keeps its own.
    if (fresh) {
        draft = MVNoteModel::create();
        draft->draftId = getDraftId();
        draft->chatId = chatId;
        draft->chatType = chatType;
        draft->title = title;
    }
    if (message->messageType == MVChatMessageTypeText) {
        // The line break goes only between messages: "a" followed by "b" gives "a\nb", with no
        // blank first line.
        if (!draft->content.empty())
            draft->content += "\n";
        draft->content += message->appendNoteText();
    } else {
        auto image = message->mvImage();
        if (!image)
            return false;
        // Checked before adding, so a full draft keeps its images, its time and its place in the
        // list, and the user is told why.
        if (draft->mvImages.size() >= MVNoteModel::kMaxImages) {
            QBNotice::showText(platform::fillPlaceholders(platform::localized("笔记最多添加%@张图片哦！"),
                                                          {std::to_string(MVNoteModel::kMaxImages)}));
            return false;
        }
        draft->mvImages.push_back(image);
    }
    draft->updateTime = noteNow();
    // Only a draft found in the list has an old place to leave; both kinds then enter at the
    // front.
    if (!fresh)
        std::erase(draftNoteList, draft);
    draftNoteList.insert(draftNoteList.begin(), draft);
    handleListUpdate();
    return true;
}

// ---- MVNoteListModel

std::shared_ptr<MVNoteListModel> MVNoteListModel::initWithUserId(int64_t userId) {
    // The user id is set after creation and read at each request, so it must be in place before
    // the first page is asked for.
    auto list = create();
    list->userId = userId;
    return list;
}

std::shared_ptr<QBRequestHandle>
MVNoteListModel::postWithParameters(nlohmann::json parameters, ResponseBlock successBlock, FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // The owner is this list's fixed user rather than the signed-in account, so the blocks are
    // passed on without an account check.
    return postNotePage(userId, std::move(parameters), std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVNoteListModel::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                                                  const std::optional<nlohmann::json>& extend,
                                                                  std::vector<std::shared_ptr<QBModel>> list) {
    // The same filter as the manager's, run against this list's own notes.
    return freshNotes(list_, extend, std::move(list));
}
