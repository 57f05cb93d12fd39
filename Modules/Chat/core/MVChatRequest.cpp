#include "Chat/MVChatRequest.h"

#include "Chat/MVChatRequestManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "People/MVUserModel.h"
#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

using nlohmann::json;

namespace {

// Chat requests go over the API's configured scheme like every other request.
constexpr bool kChatRequestUseHttps = false;

// The part of a reply under the key, read in place: an empty one when it is missing or of another kind, as the
// typed getters give. A busy group's reply lists all its members, and copying them cost each sync as much as the
// group is large.
const json& partForKey(const json& object, std::string_view key, QBJsonKind kind) {
    static const json emptyDictionary = json::object();
    static const json emptyArray = json::array();
    const json& empty = kind == QBJsonKind::Array ? emptyArray : emptyDictionary;
    if (!object.is_object())
        return empty;
    const auto it = object.find(key);
    return it != object.end() && isJsonKind(*it, kind) ? *it : empty;
}

// The id a person's entry maps to when its "id" is a whole number, as the model reads it (0, no one, when out of
// range); nothing when only the whole model can say.
std::optional<int64_t> plainPersonId(const json& element) {
    const auto it = element.find("id");
    if (it == element.end() || !(it->is_number_integer() || it->is_number_unsigned()))
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? 0
                   : static_cast<int64_t>(it->get<uint64_t>());
    return it->get<int64_t>();
}

void fail(const MVErrorFailure& failure, const QBError& error) {
    if (failure)
        failure(error);
}

std::shared_ptr<QBRequestHandle> postIgnoringData(const std::string& suffix, const json& parameters,
                                                  MVChatRequest::Success success, MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, kChatRequestUseHttps, parameters,
        [success = std::move(success)](const json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) { fail(failure, error); });
}

} // namespace

MVChatRequest::Messages MVChatRequest::messagesWithJsonArray(const json& array, const json& users) {
    Messages messages;
    if (!array.is_array())
        return messages;
    messages.reserve(array.size());
    for (const auto& element : array) {
        auto message = MVChatMessage::modelFromResponseJSONDictionary(element);
        if (!message) {
            spdlog::warn("chat: a reply element that is not a message was skipped");
            continue;
        }
        messages.push_back(std::move(message));
    }
    // The reply's persons the messages name, each read once: the first of each id, as a search of the list would
    // find it. A group's reply may list every member; those no message names are passed over unread.
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> usersById;
    for (const auto& message : messages)
        if (message->peerId != 0)
            usersById.emplace(message->peerId, nullptr);
    if (users.is_array() && !usersById.empty()) {
        for (const auto& element : users) {
            if (!element.is_object())
                continue;
            if (const auto id = plainPersonId(element)) {
                const auto wanted = usersById.find(*id);
                if (wanted == usersById.end() || wanted->second)
                    continue;
            }
            auto user = MVUserModel::modelFromResponseJSONDictionary(element);
            if (!user || user->mid == 0)
                continue;
            if (const auto wanted = usersById.find(user->mid); wanted != usersById.end() && !wanted->second)
                wanted->second = std::move(user);
        }
    }
    for (const auto& message : messages) {
        // The reply's persons are the current ones; what the message itself carried may be stale. The messages
        // of one reply share its person, but a live-room line gets one of its own: its session renames the
        // sender from the line's content.
        auto user = message->peerId != 0 ? usersById.find(message->peerId) : usersById.end();
        if (user == usersById.end() || !user->second)
            message->peerUser = nullptr;
        else if (message->chatType == MVChatTypeLiveGroup)
            message->peerUser = std::static_pointer_cast<MVUserModel>(user->second->copy());
        else
            message->peerUser = user->second;
    }
    return messages;
}

namespace {

// The transport's code for a reply larger than the client takes.
constexpr int64_t kReplyLargerThanItsCap = -1103;

bool isChatReplyTooLarge(const QBError& error) {
    return error.errorType == QBErrorTypeNetwork && error.errorCode == kReplyLargerThanItsCap;
}

using ChatPageAnswer =
    std::function<void(MVChatRequest::Messages messages, bool more, int64_t next, int64_t maxRecord)>;
using ChatPageFailure = std::function<void(const QBError& error)>;

std::shared_ptr<QBRequestHandle> postChatSyncPage(int64_t lastReceiveMessageId, int64_t beginMessageId,
                                                  int64_t beenGetCount, ChatPageAnswer success,
                                                  ChatPageFailure failure) {
    const json parameters = {
        {"max_msgid", lastReceiveMessageId}, {"bmsgid", beginMessageId}, {"beenget", beenGetCount}};
    return MVHttpRequest::postWithSuffix(
        "im/sync_msgs", kChatRequestUseHttps, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            const json& ent = partForKey(data, "ent", QBJsonKind::Dictionary);
            const json& users = partForKey(partForKey(data, "ext", QBJsonKind::Dictionary), "users", QBJsonKind::Array);
            auto messages = MVChatRequest::messagesWithJsonArray(partForKey(ent, "msgs", QBJsonKind::Array), users);
            if (success)
                success(std::move(messages), boolValueForKey(ent, "more"), int64ValueForKey(ent, "bmsgid"),
                        int64ValueForKey(ent, "max_record_msgid"));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// One sync on its way: the pages fetched one after another, each started from the previous page's answer.
struct ChatSyncRun : std::enable_shared_from_this<ChatSyncRun> {
    using Messages = MVChatRequest::Messages;

    // The sync's max_msgid: every page is asked above it.
    int64_t lastReceiveMessageId = 0;
    int64_t begin = 0;
    int64_t beenGet = 0;
    int pages = 0;
    // Where the sync stands: the newest id of the last page (its next start when it held nothing). A page
    // that does not move it on is the service answering the same page again.
    int64_t position = 0;
    MVChatRequest::SyncPageHandler onPage;
    MVChatRequest::SyncDone onDone;
    MVErrorFailure onFailure;

    struct Page {
        Messages messages;
        bool more = false;
        int64_t next = 0;
        int64_t maxRecord = 0;
    };
    // A page too large to take, and the protocol has no smaller page to ask for: the pages around it are
    // found by their starts. Ahead: the lowest start past it whose page can be taken, where the sync goes on.
    // Behind: the highest start before it whose page can be taken, which holds the messages between the last
    // page and the one that cannot be taken. Only what fits in no page is skipped.
    struct Skip {
        int64_t from = 0;
        // The transport's error, should no page be found at all.
        QBError error;
        int64_t aheadFailed = 0;
        int64_t aheadStep = 1;
        std::optional<int64_t> aheadAt;
        Page ahead;
        bool behindSearch = false;
        int64_t behindFailed = 0;
        int64_t behindStep = 1;
        std::optional<int64_t> behindAt;
        Page behind;
    };
    std::optional<Skip> skip;

    void fetch() {
        ++pages;
        auto self = shared_from_this();
        postChatSyncPage(
            lastReceiveMessageId, begin, beenGet,
            [self](Messages messages, bool more, int64_t next, int64_t maxRecord) {
                self->pageArrived(std::move(messages), more, next, maxRecord, 0);
            },
            [self](const QBError& error) {
                if (!isChatReplyTooLarge(error))
                    return self->fail(error);
                // Ids are not negative; a start below 0 from a hostile answer would only overflow the search.
                const int64_t from = std::max({self->lastReceiveMessageId, self->begin, int64_t{0}});
                self->skip = Skip{.from = from, .error = error, .aheadFailed = from, .behindFailed = from};
                self->probe();
            });
    }

    // By value: the error may live in the skip that goes here.
    void fail(QBError error) {
        skip.reset();
        if (onFailure)
            onFailure(error);
    }

    static int64_t doubled(int64_t step) {
        return step > std::numeric_limits<int64_t>::max() / 2 ? std::numeric_limits<int64_t>::max() : step * 2;
    }

    static int64_t newestOf(const Messages& messages) {
        int64_t newest = 0;
        for (const auto& message : messages)
            newest = std::max(newest, message->messageId);
        return newest;
    }

    void pageArrived(Messages messages, bool more, int64_t next, int64_t maxRecord, int64_t skippedThrough) {
        const int64_t reached = messages.empty() ? next : newestOf(messages);
        const bool stuck = reached <= position;
        position = std::max(position, reached);
        beenGet += static_cast<int64_t>(messages.size());
        if (onPage && !onPage({std::move(messages), maxRecord, skippedThrough}))
            return;
        if (more && (stuck || pages >= MVChatRequest::kMaxSyncPages)) {
            spdlog::warn("chat sync: stopped after {} pages ({})", pages,
                         stuck ? "a page did not move on" : "the service kept asking for more");
            more = false;
        }
        if (more) {
            begin = next;
            fetch();
            return;
        }
        if (onDone)
            onDone(maxRecord);
    }

    // The lowest start a page of this sync is asked from.
    int64_t floor() const { return std::max<int64_t>(lastReceiveMessageId, 0); }

    // The next start to try: ahead, doubling the step past the failing start until a page answers, then
    // halving the gap down to the lowest start that answers; behind, the same downwards.
    void probe() {
        auto& s = *skip;
        const bool budget = pages < MVChatRequest::kMaxSyncPages;
        int64_t at = 0;
        bool behind = s.behindSearch;
        if (!behind && !s.aheadAt) {
            if (!budget || s.aheadStep > std::numeric_limits<int64_t>::max() - s.from) {
                spdlog::error("chat sync: no page after message {} can be taken; the sync stops there", s.from);
                return fail(s.error);
            }
            at = s.from + s.aheadStep;
        } else if (!behind && *s.aheadAt - s.aheadFailed > 1) {
            // Stepping past an unsettled start would skip for good what lies before it.
            if (!budget)
                return budgetSpent();
            at = s.aheadFailed + (*s.aheadAt - s.aheadFailed) / 2;
        } else if (!behind) {
            // Worth a look behind only when the last page and the skip point have room between them.
            if (s.from <= floor() || *s.aheadAt - s.from <= 1)
                return skipDone();
            s.behindSearch = behind = true;
        }
        if (behind) {
            if (!budget)
                return budgetSpent();
            if (!s.behindAt) {
                if (s.behindFailed <= floor())
                    return skipDone();
                at = s.behindStep >= s.from - floor() ? floor() : s.from - s.behindStep;
            } else if (s.behindFailed - *s.behindAt > 1) {
                at = *s.behindAt + (s.behindFailed - *s.behindAt) / 2;
            } else {
                return skipDone();
            }
        }
        ++pages;
        auto self = shared_from_this();
        postChatSyncPage(
            lastReceiveMessageId, at, beenGet,
            [self, at, behind](Messages messages, bool more, int64_t next, int64_t maxRecord) {
                auto& s = *self->skip;
                (behind ? s.behindAt : s.aheadAt) = at;
                (behind ? s.behind : s.ahead) = Page{std::move(messages), more, next, maxRecord};
                self->probe();
            },
            [self, at, behind](const QBError& error) {
                if (!isChatReplyTooLarge(error))
                    return self->fail(error);
                auto& s = *self->skip;
                if (behind) {
                    s.behindFailed = at;
                    if (!s.behindAt)
                        s.behindStep = doubled(s.behindStep);
                } else {
                    s.aheadFailed = at;
                    if (!s.aheadAt)
                        s.aheadStep = doubled(s.aheadStep);
                }
                self->probe();
            });
    }

    // The page cap was reached before the pages around the one that cannot be taken were found: the sync
    // stops short of it, and the next one, which starts there, finds them.
    void budgetSpent() {
        spdlog::warn("chat sync: stopped after {} pages at message {}, before a page it cannot take", pages,
                     skip->from);
        fail(skip->error);
    }

    void skipDone() {
        auto s = std::move(*skip);
        skip.reset();
        const int64_t through = *s.aheadAt;
        // What lies behind the page that cannot be taken and was not handed over yet.
        Messages between;
        for (auto& message : s.behind.messages)
            if (message->messageId > s.from && message->messageId <= through)
                between.push_back(std::move(message));
        const int64_t recovered = std::max(s.from, newestOf(between));
        if (recovered < through)
            spdlog::error("chat sync: a page after message {} is larger than a reply may be; what lies after message "
                          "{} up to message {} is skipped",
                          s.from, recovered, through);
        begin = through;
        if (!between.empty()) {
            position = std::max(position, recovered);
            beenGet += static_cast<int64_t>(between.size());
            if (onPage && !onPage({std::move(between), s.behind.maxRecord, 0}))
                return;
        }
        position = std::max(position, through);
        pageArrived(std::move(s.ahead.messages), s.ahead.more, s.ahead.next, s.ahead.maxRecord, through);
    }
};

std::shared_ptr<ChatSyncRun> makeChatSyncRun(int64_t lastReceiveMessageId, int64_t begin, int pagesFetched,
                                             MVChatRequest::SyncPageHandler page, MVChatRequest::SyncDone done,
                                             MVErrorFailure failure) {
    auto run = std::make_shared<ChatSyncRun>();
    run->lastReceiveMessageId = lastReceiveMessageId;
    run->begin = begin;
    run->pages = pagesFetched;
    run->position = begin;
    run->onPage = std::move(page);
    run->onDone = std::move(done);
    run->onFailure = std::move(failure);
    return run;
}

} // namespace

void MVChatRequest::syncPagesWithLastReceiveMessageId(int64_t lastReceiveMessageId, SyncPageHandler page, SyncDone done,
                                                      MVErrorFailure failure) {
    makeChatSyncRun(lastReceiveMessageId, 0, 0, std::move(page), std::move(done), std::move(failure))->fetch();
}

void MVChatRequest::getMessagesWithLastReceiveMessageId(int64_t lastReceiveMessageId, SyncSuccess success,
                                                        MVErrorFailure failure) {
    getMessagesWithArray({}, lastReceiveMessageId, 0, std::move(success), std::move(failure));
}

void MVChatRequest::getMessagesWithArray(Messages array, int64_t lastReceiveMessageId, int64_t beginMessageId,
                                         SyncSuccess success, MVErrorFailure failure, int pagesFetched) {
    auto all = std::make_shared<Messages>(std::move(array));
    auto run = makeChatSyncRun(
        lastReceiveMessageId, beginMessageId, pagesFetched,
        [all](SyncPage page) {
            all->insert(all->end(), std::make_move_iterator(page.messages.begin()),
                        std::make_move_iterator(page.messages.end()));
            return true;
        },
        [all, success = std::move(success)](int64_t maxRecordMessageId) {
            if (success)
                success(std::move(*all), maxRecordMessageId);
        },
        std::move(failure));
    run->beenGet = static_cast<int64_t>(all->size());
    run->fetch();
}

std::shared_ptr<QBRequestHandle> MVChatRequest::getMessagesWithLastReceiveMessageIdBeginMessageIdBeenGetCount(
    int64_t lastReceiveMessageId, int64_t beginMessageId, int64_t beenGetCount, PageSuccess success,
    MVErrorFailure failure) {
    return postChatSyncPage(lastReceiveMessageId, beginMessageId, beenGetCount, std::move(success),
                            [failure = std::move(failure)](const QBError& error) { fail(failure, error); });
}

std::shared_ptr<QBRequestHandle> MVChatRequest::getHistoryMessagesWithChatId(int64_t chatId, int64_t chatType,
                                                                             int64_t minRecordMessageId,
                                                                             HistorySuccess success,
                                                                             MVErrorFailure failure) {
    json parameters = {{"ctype", chatType}, {"offset", minRecordMessageId}};
    parameters[chatType == MVChatTypeSingle ? "touid" : "dialogid"] = chatId;
    return MVHttpRequest::postWithSuffix(
        "im/history/msgs", kChatRequestUseHttps, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            const json& ent = partForKey(data, "ent", QBJsonKind::Dictionary);
            const json& users = partForKey(partForKey(data, "ext", QBJsonKind::Dictionary), "users", QBJsonKind::Array);
            auto messages = messagesWithJsonArray(partForKey(ent, "items", QBJsonKind::Array), users);
            if (success)
                success(std::move(messages), boolValueForKey(ent, "more"));
        },
        [failure = std::move(failure)](const QBError& error) { fail(failure, error); });
}

std::shared_ptr<QBRequestHandle> MVChatRequest::reportDeleteMessageWithMessageId(int64_t messageId, Success success,
                                                                                 MVErrorFailure failure) {
    if (messageId == 0) {
        platform::RunLoop::main().post([success = std::move(success)] {
            if (success)
                success();
        });
        return nullptr;
    }
    return postIgnoringData("im/del/msg", {{"msgid", messageId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVChatRequest::reportDeleteMessagesWithDialogId(int64_t dialogId, Success success,
                                                                                 MVErrorFailure failure) {
    return postIgnoringData("im/del/dialog", {{"dialogid", dialogId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVChatRequest::reportDeleteMessagesWithUserId(int64_t userId, Success success,
                                                                               MVErrorFailure failure) {
    return postIgnoringData("im/del/sin/dialog", {{"touid", userId}}, std::move(success), std::move(failure));
}

void MVChatRequest::sendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall, SendSuccess success,
                                MVErrorFailure failure) {
    MVChatRequestManager::sharedManager()->createTaskWithMessageWithSendMessage(message, isFromCall, std::move(success),
                                                                                std::move(failure));
}

void MVChatRequest::uploadChatImageWitAssetUrl(const std::string& assetUrl, ImageSuccess success,
                                               MVErrorFailure failure) {
    MVChatRequestManager::sharedManager()->createTaskWithAssetUrl(assetUrl, std::move(success), std::move(failure));
}

void MVChatRequest::uploadChatVoiceWitLocalUrl(const std::string& localUrl, int64_t duration, VoiceSuccess success,
                                               MVErrorFailure failure) {
    MVChatRequestManager::sharedManager()->createTaskWithLocalUrl(localUrl, duration, std::move(success),
                                                                  std::move(failure));
}
