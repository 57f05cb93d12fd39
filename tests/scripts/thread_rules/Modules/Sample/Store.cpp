/*
 * Has both shared() calls return null; only the draft store's checks for the main loop first.
 */
#include "Store.h"

std::shared_ptr<DraftStore> DraftStore::shared() {
    MV_CHECK_MAIN_LOOP();
    return nullptr;
}

void DraftStore::save(int id) {
    (void)id;
    (void)id;
}

int DraftStore::limit() {
    int n = 5;
    return n;
}

std::shared_ptr<DraftLog> DraftLog::shared() {
    return nullptr;
}

void DraftLog::append(int id) {
    (void)id;
    (void)id;
}
