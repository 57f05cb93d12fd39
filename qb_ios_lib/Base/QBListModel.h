#pragma once

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

class QBError;
class QBRequestHandle;
class QBListModel;

// Observers of a list model's pages; both operations are optional.
class QBListModelDelegate {
public:
    virtual ~QBListModelDelegate() = default;
    virtual void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& /*listModel*/) {}
    virtual void getListFailureWithListModel(const std::shared_ptr<QBListModel>& /*listModel*/,
                                             const QBError& /*error*/) {}
};

// A paged list: asks for one page at a time through postWithParameters (the subclass's request), keeps the
// items of every page since the last first page, and tells its delegates of each page before the caller.
// Subclasses supply postWithParameters and itemClass, and often dealEntity.
//
// Replies come back in any order, and the phone changes the list while pages are on their way: an answer to a
// request sent before the latest first-page request (or before the list was reset) is dropped (its caller hears
// of it as of a cancelled request; the list and its delegates stay as they are), and the local changes made after a
// request was sent (insertItem, replaceItem, removeItem...) outlive its answer.
class QBListModel : public QBModelOf<QBListModel, QBModel, "QBListModel"> {
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const QBError&)>;
    using ResponseBlock = std::function<void(const nlohmann::json&)>;

    // Stored: "list" (the items' property forms, read back as itemClass), "hasMore" and "offset".
    static void describeProperties(QBPropertyTable<QBListModel>& table);

    // Requests a page (first: from offset 0); returns the request's handle, nothing when no request was sent.
    // An earlier request is not cancelled, but once a first page is asked for, the answers to every earlier
    // request are dropped: a late page of an older list never replaces or joins the newer one.
    virtual std::shared_ptr<QBRequestHandle> getListAtFirst(bool first, SuccessBlock successBlock,
                                                            FailureBlock failureBlock);
    // Reads the older flat reply shape: sets offset and hasMore, returns the parsed items.
    virtual std::vector<std::shared_ptr<QBModel>> oldVerListWithResponse(const nlohmann::json& response);
    // Tells each delegate of the page, in the order they were added.
    virtual void handleListUpdate();
    // Delegates are held weakly; a delegate that has gone is skipped. Adding does not test for duplicates.
    virtual void addDelegate(const std::shared_ptr<QBListModelDelegate>& delegate);
    virtual void removeDelegate(const QBListModelDelegate* delegate);
    // The items to append for a page ("ent" and "ext" when the reply had them); the base appends them all.
    virtual std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                             const std::optional<nlohmann::json>& extend,
                                                             std::vector<std::shared_ptr<QBModel>> list);
    // The request hook: adds the subclass's keys, sends, and calls back with the reply's data or the error. The
    // base sends nothing and never calls back.
    virtual std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                                FailureBlock failureBlock);
    // The class of the items; the base has none, so no items are parsed.
    virtual const QBModelClass* itemClass() const { return nullptr; }

    const std::vector<std::shared_ptr<QBModel>>& list() const { return list_; }
    int64_t offset() const { return offset_; }
    bool hasMore() const { return hasMore_; }
    const std::optional<nlohmann::json>& response() const { return response_; }
    const std::optional<nlohmann::json>& extend() const { return extend_; }
    const std::shared_ptr<QBRequestHandle>& handle() const { return handle_; }

    // Defaults, and the answers to every request sent so far dropped: they belong to what the list held.
    void setDefaultValues() override;

protected:
    // A per-account list store that reloaded for a new account tells its delegates.
    void accountDataDidReload() override { handleListUpdate(); }
    // Applies a successful reply's data dictionary; the local changes made since the request was sent (the
    // change count then) are laid over the page.
    void applyResponse(const nlohmann::json& data, bool first, uint64_t changesBefore);
    std::vector<std::shared_ptr<QBModel>> parseItems(const nlohmann::json& items) const;

    std::vector<std::shared_ptr<QBModel>> list_;
    int64_t offset_ = 0;
    bool hasMore_ = false;
    std::optional<nlohmann::json> response_;
    std::optional<nlohmann::json> extend_;
    std::shared_ptr<QBRequestHandle> handle_;

    // Changes made here rather than by a page; pages on their way keep them. An index beyond the end inserts at
    // the end, one outside the list does nothing. Items are matched by isEqual.
    void insertItem(size_t index, std::shared_ptr<QBModel> item);
    void replaceItem(size_t index, std::shared_ptr<QBModel> item);
    // Removes the entry at the index; a page on its way leaves out every item equal to it.
    void removeItemAtIndex(size_t index);
    // Removes every entry equal to the item; returns how many went.
    size_t removeItem(const std::shared_ptr<QBModel>& item);
    // Empties the list (offset 0, no more) and drops the answers to every request sent before.
    void resetList();

private:
    enum class ChangeKind { Insert, Replace, Remove };
    struct LocalChange {
        uint64_t number;
        ChangeKind kind;
        size_t index;
        std::shared_ptr<QBModel> item;
    };
    void recordChange(ChangeKind kind, size_t index, std::shared_ptr<QBModel> item);
    // Lays the changes made after `changesBefore` over a first page (the whole list) or a further page.
    void keepLocalChanges(std::vector<std::shared_ptr<QBModel>>& items, bool wholeList, uint64_t changesBefore) const;
    // Forgets the changes that no request still out can need.
    void forgetUnneededChanges();
    void dropEarlierAnswers();

    std::vector<std::weak_ptr<QBListModelDelegate>> delegates_;
    // Each first-page request and each reset begins a new list; answers of an older one are dropped.
    uint64_t listNumber_ = 0;
    uint64_t changeCount_ = 0;
    std::deque<LocalChange> changes_;
    // The change count when each request of the current list still out was sent.
    std::multiset<uint64_t> requestsOut_;
};
