#pragma once

#include "platform/SQLite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MVChatMessage;

// The two message tables of the chat store ("chatTable" for one-to-one messages, "chatGroupTable" for group
// messages) and the operations on them. An instance stands for one conversation and reads its pages.
class MVChatTableHelper {
public:
    using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

    // Rows of a page, and the one more that only tells that older rows remain.
    static constexpr int kPageSize = 30;

    MVChatTableHelper(int64_t chatId, int64_t chatType) : chatId_(chatId), chatType_(chatType) {}

    // Both tables and their indexes; true when every statement succeeded.
    static bool createTable();
    // The same on a connection just opened; the failure of the first statement that failed.
    static platform::SQLiteResult<void> createTablesInDatabase(platform::SQLiteDatabase* database);

    // The newest page at or before the time (0: the newest of all), oldest first; hasMore tells whether older
    // rows remain. Rows at that very second come again; the reader drops those it holds.
    Messages loadMessagesWithLastTime(int64_t lastTime, bool& hasMore) const;
    // The page strictly before the row (createTime, dbId) in store order: the cursor for the oldest message a
    // reader holds, which never repeats rows and never stalls however many rows share one second.
    Messages loadMessagesBeforeTime(int64_t lastTime, int64_t lastDbId, bool& hasMore) const;
    // Up to limit rows at or before the time, oldest first, without the extra-row rule.
    Messages loadMessagesWithLastTimeLimit(int64_t lastTime, int limit) const;

    // Inserts or updates one message; its row id, 0 when the statement failed. The message is not changed.
    static int64_t addMessage(const std::shared_ptr<MVChatMessage>& message);
    // Stores the batch in one transaction (all or none); answers the messages that became new rows, in order,
    // with their dbId set.
    static Messages addMessages(const Messages& messages);
    struct BatchResult {
        Messages inserted;
        // The whole batch is in the file. When not, nothing of it is, and failure says why.
        bool stored = true;
        std::string failure;
    };
    // addMessages that tells a batch it could not store from one that held nothing new.
    static BatchResult storeMessages(const Messages& messages);
    static void deleteMessage(const std::shared_ptr<MVChatMessage>& message);
    static void deleteMessageWithChatIdChatType(int64_t chatId, int64_t chatType);

    // The one-row write behind both adds: by dbId, else by messageId across the table, else a new row.
    static bool insertOrUpdateMessage(const MVChatMessage& message, platform::SQLiteDatabase* database, int64_t* dbId,
                                      bool* isExists);

    int64_t chatId() const { return chatId_; }
    int64_t chatType() const { return chatType_; }

    // Tests: runs before each message of a batch with its index.
    static inline void (*batchStepHook)(size_t index) = nullptr;

private:
    // The write, with the search by messageId only when the message may be stored already.
    static bool writeMessage(const MVChatMessage& message, platform::SQLiteDatabase* database, int64_t* dbId,
                             bool* isExists, bool mayBeStored);
    Messages loadPage(int64_t lastTime, int64_t lastDbId, int limit, bool* hasMore) const;

    int64_t chatId_ = 0;
    int64_t chatType_ = 0;
};
