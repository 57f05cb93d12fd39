#pragma once

#include "Chat/MVChatMessage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The rows of an open conversation, in order, with an index of their ids: whether a message is already listed
// (the check every arriving message passes) costs the same however long the conversation has grown. It reads as
// a vector; every change goes through it, so the index follows each one. A listed row whose ids change (a sent
// message taking the service's id) is told again with reindex. A plain container: its session checks the thread.
class MVChatMessageList {
public:
    using Row = std::shared_ptr<MVChatMessage>;
    using Rows = std::vector<Row>;
    using const_iterator = Rows::const_iterator;

    const Rows& rows() const { return rows_; }
    operator const Rows&() const { return rows_; } // NOLINT(google-explicit-constructor): read as the rows
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& operator[](size_t index) const { return rows_[index]; }
    const Row& front() const { return rows_.front(); }
    const Row& back() const { return rows_.back(); }
    const_iterator begin() const { return rows_.begin(); }
    const_iterator end() const { return rows_.end(); }

    void push_back(Row row);
    void append(const Rows& rows);
    // At an index beyond the end the rows go at the end.
    void insert(size_t index, const Rows& rows);
    // Indexes outside the list change nothing.
    void erase(size_t index);
    void replace(size_t index, Row row);
    void clear();
    // The row's ids changed while it was listed.
    void reindex(const MVChatMessage& row);

    // A listed row equals the message as MVChatMessage::isEqual says: the same service id, or, both without one,
    // the same local id; or it is the message itself.
    bool containsEqual(const MVChatMessage& message) const;
    // A row of mine sent from this device (a message, not a tip) has this local id.
    bool containsSentLocalId(int64_t localId) const;
    // Moves with every change but rows added at the end: a reader that took the first n rows under one count
    // finds the same n rows first while the count stays.
    uint64_t reshapeCount() const { return reshapes_; }

private:
    struct Keys {
        int64_t messageId = 0;
        int64_t localId = 0;
        bool sent = false;
    };
    static Keys keysOf(const MVChatMessage& row);
    void count(const Keys& keys, int step);
    void add(const Row& row);
    void remove(const Row& row);

    Rows rows_;
    // How many rows hold each key: service ids; local ids of rows without a service id; local ids of sent rows.
    std::unordered_map<int64_t, size_t> messageIds_;
    std::unordered_map<int64_t, size_t> localIds_;
    std::unordered_map<int64_t, size_t> sentLocalIds_;
    // The keys each listed row was counted under, and how often it is listed.
    struct Indexed {
        Keys keys;
        size_t times = 0;
    };
    std::unordered_map<const MVChatMessage*, Indexed> indexed_;
    uint64_t reshapes_ = 0;
};
