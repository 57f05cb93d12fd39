/*
 * Loads the wallet ledger page by page into a list that grows in place. Each request carries the
 * offset the last reply gave, and each accepted reply brings the entries, the next offset and
 * whether more follow. A generation number and the account at the time of sending decide whether
 * an answer still counts.
 */
#include "Wallet/MVMyWalletRecordListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/SharedFrom.h"

#include <utility>

using nlohmann::json;

void MVMyWalletRecordListModel::describeProperties(QBPropertyTable<MVMyWalletRecordListModel>& table) {
    using M = MVMyWalletRecordListModel;
    // Transient properties, because these values describe one browsing session and are fetched
    // anew.
    table.property("list", &M::list, {.transient = true})
        .property("hasMore", &M::hasMore, {.transient = true})
        .property("offset", &M::offset, {.transient = true});
}

void MVMyWalletRecordListModel::getListAtFirst(bool first, std::function<void()> success, MVErrorFailure failure) {
    if (first) {
        offset = 0;
        list.clear();
    }
    // A newer request makes every earlier one stale; the earlier one is not needed any more either.
    const uint64_t generation = ++generation_;
    // The generation is raised before this cancel, so even a callback set off by cancelling would
    // find itself stale.
    if (request_)
        request_->cancel();
    const int64_t account = MVHttpRequest::accountMid();
    // Held weakly so that a pending request does not keep the model alive; once the model is gone
    // the answer is dropped.
    std::weak_ptr<MVMyWalletRecordListModel> weak = sharedFrom(this);
    auto current = [weak, generation, account]() -> std::shared_ptr<MVMyWalletRecordListModel> {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || MVHttpRequest::accountMid() != account)
            return nullptr;
        // Reached only by the newest request. A stale answer must not get here, or it would let go
        // of its successor's handle.
        self->request_.reset();
        return self;
    };
    request_ = MVHttpRequest::postWithSuffix(
        kListPath, {{"offset", offset}},
        [current, first, success = std::move(success)](const json& data, const std::optional<std::string>&) {
            auto self = current();
            if (!self)
                return;
            std::vector<std::shared_ptr<MVWalletRecordModel>> entries;
            // An item that yields no model is left out, so a page can add fewer entries than were
            // sent.
            for (const auto& item : arrayValueForKey(data, "list"))
                if (auto entry = MVWalletRecordModel::modelFromResponseJSONDictionary(item))
                    entries.push_back(std::move(entry));
            // The next offset is the service's own figure, not the list's size, so skipped items
            // do not shift the paging.
            self->offset = int64ValueForKey(data, "offset");
            self->hasMore = boolValueForKey(data, "more");
            if (first)
                self->list = std::move(entries);
            else
                self->list.insert(self->list.end(), std::make_move_iterator(entries.begin()),
                                  std::make_move_iterator(entries.end()));
            if (success)
                success();
        },
        [current, failure = std::move(failure)](const QBError& error) {
            if (!current())
                return;
            if (failure)
                failure(error);
        });
}
