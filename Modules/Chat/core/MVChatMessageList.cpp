/*
 * Keeps the ordered rows and three count tables of their ids in step, so that the lookups at the
 * end never walk the rows. Each change passes through add or remove, which use count to move the
 * tables by one listing. The keys a row was counted under are stored per object, because its ids
 * can change while it is listed; reindex must then be called to move the counts. Empty rows keep
 * their place in the list but are not indexed.
 */
#include "Chat/MVChatMessageList.h"

#include <utility>

MVChatMessageList::Keys MVChatMessageList::keysOf(const MVChatMessage& row) {
    return {row.messageId, row.localId, row.localType == MVChatMessageLocalTypeMessage && row.localId > 0};
}

// A row with message id 0 and sent local id 7 counts under 7 in both local tables. Once it has id
// 900 and is reindexed, 7 leaves localIds_, 900 enters messageIds_, and sentLocalIds_ still holds
// 7.
void MVChatMessageList::count(const Keys& keys, int step) {
    auto move = [step](std::unordered_map<int64_t, size_t>& counts, int64_t key) {
        if (step > 0) {
            ++counts[key];
            return;
        }
        auto found = counts.find(key);
        // A key must go at zero, since the lookups test only whether it is present.
        if (found != counts.end() && --found->second == 0)
            counts.erase(found);
    };
    // A negative service id equals no other message.
    if (keys.messageId > 0)
        move(messageIds_, keys.messageId);
    else if (keys.messageId == 0)
        move(localIds_, keys.localId);
    if (keys.sent)
        move(sentLocalIds_, keys.localId);
}

void MVChatMessageList::add(const Row& row) {
    if (!row)
        return;
    auto& entry = indexed_[row.get()];
    // A further listing of the same object reuses the stored keys, so one set of keys covers all
    // its listings.
    if (entry.times == 0)
        entry.keys = keysOf(*row);
    ++entry.times;
    count(entry.keys, 1);
}

void MVChatMessageList::remove(const Row& row) {
    if (!row)
        return;
    auto found = indexed_.find(row.get());
    if (found == indexed_.end())
        return;
    // Uses the stored keys, not the row's present ids, which may have changed since they were
    // counted.
    count(found->second.keys, -1);
    if (--found->second.times == 0)
        indexed_.erase(found);
}

void MVChatMessageList::push_back(Row row) {
    add(row);
    rows_.push_back(std::move(row));
}

void MVChatMessageList::append(const Rows& rows) {
    for (const auto& row : rows)
        add(row);
    rows_.insert(rows_.end(), rows.begin(), rows.end());
}

void MVChatMessageList::insert(size_t index, const Rows& rows) {
    if (index >= rows_.size()) {
        // With 3 rows, index 3 or more lands here and leaves the reshape count alone, as the first
        // rows stay put.
        append(rows);
        return;
    }
    if (rows.empty())
        return;
    for (const auto& row : rows)
        add(row);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), rows.begin(), rows.end());
    ++reshapes_;
}

void MVChatMessageList::erase(size_t index) {
    if (index >= rows_.size())
        return;
    remove(rows_[index]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    ++reshapes_;
}

void MVChatMessageList::replace(size_t index, Row row) {
    if (index >= rows_.size())
        return;
    remove(rows_[index]);
    add(row);
    rows_[index] = std::move(row);
    ++reshapes_;
}

void MVChatMessageList::clear() {
    rows_.clear();
    messageIds_.clear();
    localIds_.clear();
    sentLocalIds_.clear();
    indexed_.clear();
    ++reshapes_;
}

void MVChatMessageList::reindex(const MVChatMessage& row) {
    auto found = indexed_.find(&row);
    if (found == indexed_.end())
        return;
    auto& entry = found->second;
    const Keys now = keysOf(row);
    // An object listed twice was counted twice, so both counts have to move.
    for (size_t i = 0; i < entry.times; ++i) {
        count(entry.keys, -1);
        count(now, 1);
    }
    entry.keys = now;
}

bool MVChatMessageList::containsEqual(const MVChatMessage& message) const {
    if (indexed_.contains(&message))
        return true;
    if (message.messageId > 0)
        return messageIds_.contains(message.messageId);
    if (message.messageId == 0)
        return localIds_.contains(message.localId);
    return false;
}

bool MVChatMessageList::containsSentLocalId(int64_t localId) const {
    return localId > 0 && sentLocalIds_.contains(localId);
}
