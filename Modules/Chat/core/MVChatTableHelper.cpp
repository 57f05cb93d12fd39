/*
 * Keeps chat messages in two SQLite tables of the same shape, where a row holds the message's JSON
 * form next to the columns used for searching and ordering. Operations that are not handed a
 * connection get one inside MVDatabaseHelper::DBSyncExecute, which passes null when the store
 * could not be opened. Writes meet in writeMessage, one at a time or as a batch in a single
 * transaction, and page reads meet in loadPage, which rebuilds messages from the JSON. Statements
 * are cached on the connection and have to be reset after use, which StatementUse does. A failure
 * caused by corruption marks the store, and the next request for the connection replaces the file.
 */
#include "Chat/MVChatTableHelper.h"

#include "Chat/MVChatMessage.h"
#include "Chat/MVDatabaseHelper.h"
#include "platform/SQLite.h"

#include "platform/Json.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Every statement of one table, written out: values reach them only through bindings.
struct TableStatements {
    const char* createTable;
    const char* createMessageIdIndex;
    const char* createChatIdCreateTimeIndex;
    // messageId has a plain index, not a unique one, so several rows may carry the same number;
    // the one with the highest _id is taken.
    const char* selectByMessageId;
    // An aggregate answers one row even when the table is empty.
    const char* newestMessageId;
    const char* update;
    // _id is left to SQLite, normally one above the largest present, so of two rows with equal
    // createTime the later insert normally sorts as newer. Without autoincrement, the id of a
    // deleted last row can be given out again.
    const char* insert;
    const char* pageNewest;
    const char* pageAtOrBefore;
    // The pair is compared as a whole. For the cursor (100, 7), the rows (100, 6) and (99, 50)
    // qualify, while (100, 7) and (100, 8) do not.
    const char* pageBefore;
    const char* deleteById;
    const char* deleteByChatId;
};

// T must be a string literal, since neighbouring literals are joined at compile time. The entries
// fill TableStatements by position, and all are plain strings, so two in the wrong order would
// still compile.
#define MV_CHAT_TABLE_STATEMENTS(T)                                                                                    \
    TableStatements {                                                                                                  \
        "create table if not exists " T "(_id integer primary key not null, messageId integer, createTime integer, "   \
        "chatId integer, jsonData text not null)",                                                                     \
            "create index if not exists idx_" T "_messageId on " T "(messageId)",                                      \
            "create index if not exists idx_" T "_chatId_createTime on " T "(chatId, createTime)",                     \
            "select _id, jsonData from " T " where messageId = ? order by _id desc limit 1",                           \
            "select max(messageId) from " T,                                                                           \
            "update " T " set messageId = ?, createTime = ?, chatId = ?, jsonData = ? where _id = ?",                  \
            "insert into " T "(messageId, createTime, chatId, jsonData) values(?, ?, ?, ?)",                           \
            "select _id, jsonData from " T " where chatId = ? order by createTime desc, _id desc limit ?",             \
            "select _id, jsonData from " T " where chatId = ? and createTime <= ? "                                    \
            "order by createTime desc, _id desc limit ?",                                                              \
            "select _id, jsonData from " T " where chatId = ? and (createTime, _id) < (?, ?) "                         \
            "order by createTime desc, _id desc limit ?",                                                              \
            "delete from " T " where _id = ?", "delete from " T " where chatId = ?",                                   \
    }

const TableStatements kSingleTable = MV_CHAT_TABLE_STATEMENTS("chatTable");
const TableStatements kGroupTable = MV_CHAT_TABLE_STATEMENTS("chatGroupTable");

#undef MV_CHAT_TABLE_STATEMENTS

// Every type other than MVChatTypeSingle goes to the group table. storeMessages makes the same
// split when it picks a slot for the newest number, and the two must agree.
const TableStatements& tableFor(int64_t chatType) {
    return chatType == MVChatTypeSingle ? kSingleTable : kGroupTable;
}

// Resets the statement when the scope ends, so no read stays open on the file.
class StatementUse {
public:
    // A failed prepare is reduced to null here, so test the object before using the arrow
    // operator, which does not check.
    explicit StatementUse(platform::SQLiteResult<platform::SQLiteStatement*> prepared)
        : statement_(prepared ? prepared.value() : nullptr) {}
    ~StatementUse() {
        if (statement_)
            statement_->reset();
    }
    // A copy leaving its scope would reset the statement while the original is still stepping
    // through rows.
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    platform::SQLiteStatement* operator->() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    // Borrowed from the connection: it is reset here but not freed. The same SQL must not be in
    // use twice at once, as both users would share one cursor and one set of bindings.
    platform::SQLiteStatement* statement_;
};

// A failure that says the file is damaged hands the file over to be moved aside at the next use.
void noteFailure(platform::SQLiteDatabase* database) {
    // Reads the connection's last error, so call it before another statement on that connection
    // can replace the error.
    if (database->lastErrorIsCorruption())
        MVDatabaseHelper::sharedManager()->markDamaged();
}

// The statement must be fully bound by now. Done means it ran, not that it touched a row: an
// update or delete that matches nothing also succeeds.
bool runWrite(platform::SQLiteDatabase* database, StatementUse& statement) {
    if (statement->step() == platform::SQLiteStatement::Step::Done)
        return true;
    noteFailure(database);
    return false;
}

// The phone-only fields of a stored row survive a copy of the same message coming from the service again:
// a played clip stays played, a note mark and a translation stay.
void keepLocalFields(json& incoming, std::string_view storedBytes) {
    auto stored = platform::parseJson(storedBytes);
    if (!stored.is_object())
        return;
    // These flags can only be raised here: stored true with incoming false gives true, and stored
    // false leaves the incoming value alone.
    for (const char* key : {"isRead", "isAppendNote", "isShowTranslatedText"}) {
        auto it = stored.find(key);
        if (it != stored.end() && it->is_boolean() && it->get<bool>())
            incoming[key] = true;
    }
    // A stored translation fills a gap but does not replace one that the incoming message brings.
    auto text = stored.find("translatedText");
    if (text != stored.end() && text->is_string() && !incoming.contains("translatedText"))
        incoming["translatedText"] = *text;
}

std::shared_ptr<MVChatMessage> messageFromRow(int64_t rowId, std::string_view bytes) {
    std::shared_ptr<MVChatMessage> message;
    auto value = platform::parseJson(bytes);
    if (value.is_object()) {
        message = MVChatMessage::modelFromPropertyJSONDictionary(value);
    } else {
        // An unreadable row is still listed, as an empty message that only knows its row.
        message = MVChatMessage::create();
        message->sendStatus = 0;
        message->peerUser = MVUserModel::create();
    }
    // The column is the authority for the row id, whatever the JSON holds; later updates, deletes
    // and page cursors rely on it.
    message->dbId = rowId;
    // Its sending was cut off by the end of the process.
    if (message->isSend() && message->sendStatus == MVChatSendStatusSending)
        message->sendStatus = MVChatSendStatusFailed;
    // The changed status lives in this object alone. The row keeps its old bytes until the message
    // is written again, so the change is repeated on the next load.
    return message;
}

} // namespace

// False also when no connection could be had. The result can be read after the call because the
// block has finished by then.
bool MVChatTableHelper::createTable() {
    bool ok = false;
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        if (!database)
            return;
        auto made = createTablesInDatabase(database);
        if (!made && made.error().isCorruption())
            MVDatabaseHelper::sharedManager()->markDamaged();
        ok = made.ok();
    });
    return ok;
}

// Stops at the first failure and leaves what was already made. Running it again leaves existing
// tables as they are, which also means that a changed column list would not reach a table already
// in a file.
platform::SQLiteResult<void> MVChatTableHelper::createTablesInDatabase(platform::SQLiteDatabase* database) {
    for (const auto* table : {&kSingleTable, &kGroupTable}) {
        for (const char* sql : {table->createTable, table->createMessageIdIndex, table->createChatIdCreateTimeIndex})
            MV_TRY(database->execute(sql));
    }
    return {};
}

MVChatTableHelper::Messages MVChatTableHelper::loadMessagesWithLastTime(int64_t lastTime, bool& hasMore) const {
    return loadPage(lastTime, 0, kPageSize + 1, &hasMore);
}

MVChatTableHelper::Messages MVChatTableHelper::loadMessagesBeforeTime(int64_t lastTime, int64_t lastDbId,
                                                                      bool& hasMore) const {
    // A missing or negative row id becomes 0, which turns the strict cursor into the inclusive
    // search by time.
    return loadPage(lastTime, lastDbId > 0 ? lastDbId : 0, kPageSize + 1, &hasMore);
}

MVChatTableHelper::Messages MVChatTableHelper::loadMessagesWithLastTimeLimit(int64_t lastTime, int limit) const {
    return loadPage(lastTime, 0, limit, nullptr);
}

// Picks one of three queries. A row id above 0 selects the strict cursor, whatever the time;
// otherwise a time below 1 selects the newest rows, and any other time the rows at or before it.
// So (500, 7) reads before that row, (500, 0) reads up to and including 500, and (0, 0) reads the
// newest.
MVChatTableHelper::Messages MVChatTableHelper::loadPage(int64_t lastTime, int64_t lastDbId, int limit,
                                                        bool* hasMore) const {
    Messages messages;
    if (hasMore)
        *hasMore = false;
    // Also protects the reserve below, where a negative limit would turn into a huge size.
    if (limit <= 0)
        return messages;
    const auto& table = tableFor(chatType_);
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        if (!database)
            return;
        const bool cursor = lastDbId > 0;
        const bool newest = !cursor && lastTime < 1;
        StatementUse statement(
            database->cachedStatement(cursor ? table.pageBefore : (newest ? table.pageNewest : table.pageAtOrBefore)));
        if (!statement)
            return noteFailure(database);
        // The placeholders differ by query: chat and limit for the newest, chat, time and limit
        // for a time, chat, time, row id and limit for the cursor. The running index has to
        // advance in that order.
        int index = 1;
        statement->bindInt64(index++, chatId_);
        if (!newest)
            statement->bindInt64(index++, lastTime);
        if (cursor)
            statement->bindInt64(index++, lastDbId);
        statement->bindInt64(index, limit);
        messages.reserve(static_cast<size_t>(limit));
        platform::SQLiteStatement::Step step;
        while ((step = statement->step()) == platform::SQLiteStatement::Step::Row)
            messages.push_back(messageFromRow(statement->columnInt64(0), statement->columnBlob(1)));
        if (step == platform::SQLiteStatement::Step::Error)
            noteFailure(database);
    });
    // With a limit of 31, 31 rows become a page of 30 with hasMore true, while 30 rows are all
    // returned with hasMore false. A caller that passes no hasMore keeps every row.
    if (hasMore && static_cast<int>(messages.size()) == limit) {
        // The extra row is the oldest in store order (read last): dropping it, and not whatever sorts first,
        // keeps a cursor taken from the page from stepping over it.
        messages.pop_back();
        *hasMore = true;
    }
    // The queries deliver newest first, so the page is put into reading order only after the extra
    // row is gone.
    MVChatMessage::sortMessages(messages);
    return messages;
}

bool MVChatTableHelper::insertOrUpdateMessage(const MVChatMessage& message, platform::SQLiteDatabase* database,
                                              int64_t* dbId, bool* isExists) {
    // A single write knows nothing about the newest stored number, so the search by messageId
    // stays on.
    return writeMessage(message, database, dbId, isExists, true);
}

// Tries an update by dbId, then an update of the row with the same messageId, then an insert. It
// opens no transaction of its own, so it can run alone or inside a batch.
bool MVChatTableHelper::writeMessage(const MVChatMessage& message, platform::SQLiteDatabase* database, int64_t* dbId,
                                     bool* isExists, bool mayBeStored) {
    if (dbId)
        *dbId = 0;
    if (isExists)
        *isExists = false;
    if (!database)
        return false;
    // The table follows the message's own type. A dbId means something only together with that
    // type, since both tables number their rows separately.
    const auto& table = tableFor(message.chatType);
    // The property form as text, written straight from the message (a row the service already numbered
    // is the exception: its phone-only fields are merged in below).
    std::optional<std::string> text;
    // Built on first need and then reused, so a dbId update that finds no row does not cost a
    // second serialization before the insert.
    auto formText = [&]() -> const std::string& {
        if (!text) {
            text.emplace();
            bool mended = false;
            // Drops any partial output, so the column still receives a parseable object.
            if (!message.appendPropertyJSONText(*text, mended))
                *text = "{}";
        }
        return *text;
    };

    // The return value says whether the statement ran, and changed whether a row matched. SQLite
    // counts a matched row even when its values stay the same.
    auto update = [&](int64_t rowId, const std::string& bytes, bool* changed) {
        StatementUse statement(database->cachedStatement(table.update));
        if (!statement)
            return false;
        statement->bindInt64(1, message.messageId);
        statement->bindInt64(2, message.createTime);
        statement->bindInt64(3, message.chatId());
        statement->bindBlob(4, bytes);
        statement->bindInt64(5, rowId);
        if (!runWrite(database, statement))
            return false;
        *changed = database->changes() > 0;
        return true;
    };

    // Nothing is merged on this path: the caller holds the row's own message, so a flag cleared in
    // memory is cleared in the row too.
    if (message.dbId > 0) {
        bool changed = false;
        if (!update(message.dbId, formText(), &changed))
            return false;
        if (changed) {
            if (dbId)
                *dbId = message.dbId;
            if (isExists)
                *isExists = true;
            return true;
        }
        // The row has gone (deleted meanwhile): store the message again rather than report a write that
        // wrote nothing.
    }

    // Messages without a positive messageId have no number to be matched by and go straight to the
    // insert.
    if (message.messageId > 0 && mayBeStored) {
        int64_t existing = 0;
        {
            // The inner scope resets this read before the update runs, yet keeps it open while
            // keepLocalFields looks at the stored bytes.
            StatementUse select(database->cachedStatement(table.selectByMessageId));
            if (!select)
                return false;
            select->bindInt64(1, message.messageId);
            const auto step = select->step();
            if (step == platform::SQLiteStatement::Step::Error) {
                noteFailure(database);
                return false;
            }
            if (step == platform::SQLiteStatement::Step::Row) {
                existing = select->columnInt64(0);
                auto form = message.propertyJSONDictionary().value_or(json::object());
                keepLocalFields(form, select->columnBlob(1));
                // Replaces any text made for a failed dbId attempt, and guarantees that text is
                // set whenever existing is above 0.
                text = platform::jsonText(form);
            }
        }
        if (existing > 0) {
            bool changed = false;
            if (!update(existing, *text, &changed))
                return false;
            if (dbId)
                *dbId = existing;
            if (isExists)
                *isExists = true;
            return true;
        }
    }

    StatementUse insert(database->cachedStatement(table.insert));
    if (!insert)
        return false;
    insert->bindInt64(1, message.messageId);
    insert->bindInt64(2, message.createTime);
    insert->bindInt64(3, message.chatId());
    insert->bindBlob(4, formText());
    if (!runWrite(database, insert))
        return false;
    // The connection remembers just its latest insert, so the id is taken before anything else can
    // run.
    if (dbId)
        *dbId = database->lastInsertRowId();
    return true;
}

// The returned id may differ from the message's dbId, when its old row was gone or another row had
// its messageId. Keeping it is up to the caller.
int64_t MVChatTableHelper::addMessage(const std::shared_ptr<MVChatMessage>& message) {
    if (!message)
        return 0;
    int64_t rowId = 0;
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        bool isExists = false;
        if (!insertOrUpdateMessage(*message, database, &rowId, &isExists))
            rowId = 0;
    });
    return rowId;
}

MVChatTableHelper::Messages MVChatTableHelper::addMessages(const Messages& messages) {
    // An empty answer can mean a failed batch or nothing new; storeMessages tells the two apart.
    return storeMessages(messages).inserted;
}

MVChatTableHelper::BatchResult MVChatTableHelper::storeMessages(const Messages& messages) {
    BatchResult result;
    // An empty or all-null batch counts as stored without opening the database.
    if (std::ranges::none_of(messages, [](const auto& message) { return message != nullptr; }))
        return result;
    // Row ids handed out inside a batch that is then rolled back name no row: the messages get theirs back.
    std::vector<std::pair<std::shared_ptr<MVChatMessage>, int64_t>> previousIds;
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        if (!database) {
            result.stored = false;
            result.failure = "no store is open";
            return;
        }
        // The reason is read before the rollback, which would replace it.
        auto fail = [&](bool rollback) {
            result.stored = false;
            result.failure = database->lastErrorMessage();
            noteFailure(database);
            // When the rollback itself fails SQLite has already ended the transaction.
            if (rollback)
                static_cast<void>(database->execute("rollback"));
        };
        // Takes the write lock at once, so no other connection can add rows between the reading of
        // the newest number and the commit. If this fails there is no transaction to roll back.
        if (!database->execute("begin immediate"))
            return fail(false);
        // A message numbered above every stored one cannot be stored yet: the search by its number is skipped
        // (a sync brings mostly such), and each table's newest number is read once, in the batch's
        // transaction, then moved on as rows are written.
        struct Newest {
            bool read = false;
            std::optional<int64_t> id; // none when it could not be read: every message is searched for
        } newest[2];
        auto newestIn = [&](int64_t chatType) -> std::optional<int64_t>& {
            auto& table = newest[chatType == MVChatTypeSingle ? 0 : 1];
            if (!table.read) {
                // Set before the query, so a failed read is not tried again for every message.
                table.read = true;
                StatementUse select(database->cachedStatement(tableFor(chatType).newestMessageId));
                if (select && select->step() == platform::SQLiteStatement::Step::Row)
                    table.id = select->columnInt64(0);
            }
            return table.id;
        };
        for (size_t i = 0; i < messages.size(); ++i) {
            // Runs before the null check, so the index counts empty entries too.
            if (batchStepHook)
                batchStepHook(i);
            const auto& message = messages[i];
            if (!message)
                continue;
            int64_t rowId = 0;
            bool isExists = false;
            auto& stored = newestIn(message->chatType);
            // With 500 as the newest stored number, message 501 skips the search, while 500 and
            // 480 are looked up.
            const bool mayBeStored = !stored || message->messageId <= *stored;
            // One message that cannot be written fails the batch: its caller keeps what it would have lost.
            if (!writeMessage(*message, database, &rowId, &isExists, mayBeStored))
                return fail(true);
            // Needed for repeats within the batch: once 501 is written the newest becomes 501, so
            // a second 501 is searched for and updates the first one's row.
            if (stored)
                stored = std::max(*stored, message->messageId);
            if (!isExists) {
                // The old id has to be saved before the next line overwrites it. Messages that
                // updated an existing row keep the dbId they came with.
                previousIds.emplace_back(message, message->dbId);
                message->dbId = rowId;
                result.inserted.push_back(message);
            }
        }
        if (!database->execute("commit"))
            return fail(true);
    });
    if (!result.stored) {
        // Walks backwards, so an object recorded more than once ends with its earliest id.
        for (auto it = previousIds.rbegin(); it != previousIds.rend(); ++it)
            it->first->dbId = it->second;
        result.inserted.clear();
    }
    return result;
}

void MVChatTableHelper::deleteMessage(const std::shared_ptr<MVChatMessage>& message) {
    // A message without a row id has no row to delete.
    if (!message || message->dbId <= 0)
        return;
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        if (!database)
            return;
        StatementUse statement(database->cachedStatement(tableFor(message->chatType).deleteById));
        if (!statement)
            return noteFailure(database);
        statement->bindInt64(1, message->dbId);
        // The object's dbId is left as it was. Adding the message again under that id finds no row
        // to update and goes on to the messageId search or an insert.
        runWrite(database, statement);
    });
}

// Clears one table only: deleting single chat 42 leaves the rows of group chat 42 in place.
void MVChatTableHelper::deleteMessageWithChatIdChatType(int64_t chatId, int64_t chatType) {
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        if (!database)
            return;
        StatementUse statement(database->cachedStatement(tableFor(chatType).deleteByChatId));
        if (!statement)
            return noteFailure(database);
        statement->bindInt64(1, chatId);
        runWrite(database, statement);
    });
}
