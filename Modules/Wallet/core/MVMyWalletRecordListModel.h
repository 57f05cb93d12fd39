#pragma once

#include "Wallet/MVWalletRecordModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The signed-in user's ledger, page by page ("transaction/getusertransactiondetail"), newest first as the
// service sends it. Only the page asked last counts: an answer to an earlier request, or one asked for another
// account, is dropped without a word, so a late page never lands in a list that was started again. Never saved.
class MVMyWalletRecordListModel : public QBModelOf<MVMyWalletRecordListModel, QBModel, "MVMyWalletRecordListModel"> {
public:
    static constexpr const char* kListPath = "transaction/getusertransactiondetail";

    std::vector<std::shared_ptr<MVWalletRecordModel>> list;
    bool hasMore = false;
    int64_t offset = 0;

    static void describeProperties(QBPropertyTable<MVMyWalletRecordListModel>& table);

    // A first page empties the list at once and replaces it; a later page is appended. On failure the list, the
    // offset and hasMore stay as they were.
    void getListAtFirst(bool first, std::function<void()> success, MVErrorFailure failure);

private:
    uint64_t generation_ = 0;
    std::shared_ptr<QBRequestHandle> request_;
};
