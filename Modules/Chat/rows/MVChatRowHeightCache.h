#pragma once

#include "ChatRows/MVChatCellModel.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Row heights kept per message and bubble width, so that scrolling a long chat measures each row once. A row
// whose look changed since it was measured (a translation shown or running, the notes mark, the name line, a
// changed text or picture) is measured again. Rows are keyed by the message's own identity (its service id, or
// the local id it was written with), never by its store row id: a deleted newest row's id is handed to the
// next message stored. Rows without an identity (time tips) are always measured.
class MVChatRowHeightCache {
public:
    // The height of the model's row as the host fills it now.
    double cellHeightWithCellModel(const MVChatCellModel& model);
    void removeAll() { heights_.clear(); }
    void removeHeightWithMessage(const MVChatMessage& message);

    // How many heights were worked out rather than found.
    size_t measureCount() const { return measureCount_; }

private:
    struct Key {
        // The service's id when it has numbered the message, else the local id (which then never equals a
        // numbered message's key, as message equality has it).
        bool numbered;
        int64_t id;
        double width;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Entry {
        size_t fingerprint;
        double height;
    };

    static size_t fingerprint(const MVChatCellModel& model);

    std::unordered_map<Key, Entry, KeyHash> heights_;
    size_t measureCount_ = 0;
};
