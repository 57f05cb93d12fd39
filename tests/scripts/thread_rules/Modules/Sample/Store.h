#pragma once

#include <memory>

// The app's one store of drafts, said nowhere to be main run loop only: being shared makes it so.
class DraftStore {
public:
    static std::shared_ptr<DraftStore> shared();
    void save(int id);
    // Any thread.
    static int limit();
};

// Its lock orders every use: thread-safe.
class DraftLog {
public:
    static std::shared_ptr<DraftLog> shared();
    void append(int id);
};
