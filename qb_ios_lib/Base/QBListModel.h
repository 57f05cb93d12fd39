#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
class QBListModel : public QBModelOf<QBListModel, QBModel, "QBListModel"> {
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const QBError&)>;
    using ResponseBlock = std::function<void(const nlohmann::json&)>;

    // Stored: "list" (the items' property forms, read back as itemClass), "hasMore" and "offset".
    static void describeProperties(QBPropertyTable<QBListModel>& table);

    // Requests a page (first: from offset 0); returns the request's handle, nothing when no request was sent.
    // An earlier request is not cancelled: every request that completes applies its own page.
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

protected:
    // A per-account list store that reloaded for a new account tells its delegates.
    void accountDataDidReload() override { handleListUpdate(); }
    // Applies a successful reply's data dictionary.
    void applyResponse(const nlohmann::json& data, bool first);
    std::vector<std::shared_ptr<QBModel>> parseItems(const nlohmann::json& items) const;

    std::vector<std::shared_ptr<QBModel>> list_;
    int64_t offset_ = 0;
    bool hasMore_ = false;
    std::optional<nlohmann::json> response_;
    std::optional<nlohmann::json> extend_;
    std::shared_ptr<QBRequestHandle> handle_;

private:
    std::vector<std::weak_ptr<QBListModelDelegate>> delegates_;
};
