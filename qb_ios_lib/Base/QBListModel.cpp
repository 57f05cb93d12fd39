#include "Base/QBListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/SharedFrom.h"

#include <algorithm>

void QBListModel::describeProperties(QBPropertyTable<QBListModel>& table) {
    // The items' class is the instance's to say, so the list reads itself back.
    QBStoredForm<QBListModel> items{[](const QBListModel& model) -> std::optional<nlohmann::json> {
                                        return propertyJSONDictionaryArrayWithModels(model.list_);
                                    },
                                    [](QBListModel& model, const nlohmann::json& value) {
                                        if (!value.is_array())
                                            return;
                                        model.list_ = model.itemClass()
                                                          ? model.itemClass()->modelsFromPropertyJSONArray(value)
                                                          : std::vector<std::shared_ptr<QBModel>>();
                                    }};
    table.property("list", &QBListModel::list_, {.storedForm = std::move(items)})
        .property("hasMore", &QBListModel::hasMore_)
        .property("offset", &QBListModel::offset_);
}

void QBListModel::setDefaultValues() {
    QBModelOf::setDefaultValues();
    // An account change resets a store: the previous account's pages must not land in the next one's list.
    dropEarlierAnswers();
}

std::shared_ptr<QBRequestHandle> QBListModel::getListAtFirst(bool first, SuccessBlock successBlock,
                                                             FailureBlock failureBlock) {
    if (first) {
        offset_ = 0;
        dropEarlierAnswers();
    }
    nlohmann::json parameters = {{"offset", offset_}};
    const uint64_t listNumber = listNumber_;
    const uint64_t changesBefore = changeCount_;
    requestsOut_.insert(changesBefore);
    // Whether the answer still belongs to the list as it now is; if so the request is no longer out.
    auto current = [listNumber, changesBefore](QBListModel& self) {
        if (self.listNumber_ != listNumber)
            return false;
        if (auto it = self.requestsOut_.find(changesBefore); it != self.requestsOut_.end())
            self.requestsOut_.erase(it);
        return true;
    };
    // An overtaken request ends for its caller as a cancelled one, so whoever waits on it can finish; the list
    // and its delegates have nothing to hear.
    auto overtaken = [failureBlock] {
        QBError cancelled;
        cancelled.isCancel = true;
        if (failureBlock)
            failureBlock(cancelled);
    };
    // The list holds its request, so the request holds the list weakly: a list whose owner has gone drops the
    // answer, and one whose request never ends (a service gone mid-reply) is not kept in a cycle.
    std::weak_ptr<QBListModel> weakSelf = sharedFrom(this);
    handle_ = postWithParameters(
        std::move(parameters),
        [weakSelf, first, changesBefore, current, overtaken, successBlock](const nlohmann::json& data) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (!current(*self))
                return overtaken();
            self->applyResponse(data, first, changesBefore);
            self->forgetUnneededChanges();
            if (successBlock)
                successBlock();
        },
        [weakSelf, current, overtaken, failureBlock](const QBError& error) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (!current(*self))
                return overtaken();
            self->forgetUnneededChanges();
            auto delegates = self->delegates_;
            for (const auto& weak : delegates)
                if (auto delegate = weak.lock())
                    delegate->getListFailureWithListModel(self, error);
            if (failureBlock)
                failureBlock(error);
        });
    return handle_;
}

void QBListModel::applyResponse(const nlohmann::json& data, bool first, uint64_t changesBefore) {
    response_ = data;
    auto entity = dictionaryValueForKey(data, "ent", std::nullopt);
    std::vector<std::shared_ptr<QBModel>> items;
    if (entity) {
        extend_ = dictionaryValueForKey(data, "ext", std::nullopt);
        offset_ = integerValueForKey(*entity, "offset");
        hasMore_ = boolValueForKey(*entity, "more");
        items = parseItems(arrayValueForKey(*entity, "items"));
    } else {
        items = oldVerListWithResponse(data);
    }
    // Emptied only now, so a failed refresh keeps what was shown.
    if (first)
        list_.clear();
    auto page = dealEntity(entity, extend_, std::move(items));
    if (first) {
        list_ = std::move(page);
        keepLocalChanges(list_, true, changesBefore);
    } else {
        keepLocalChanges(page, false, changesBefore);
        list_.insert(list_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    handleListUpdate();
}

void QBListModel::insertItem(size_t index, std::shared_ptr<QBModel> item) {
    if (!item)
        return;
    index = std::min(index, list_.size());
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), item);
    recordChange(ChangeKind::Insert, index, std::move(item));
}

void QBListModel::replaceItem(size_t index, std::shared_ptr<QBModel> item) {
    if (!item || index >= list_.size())
        return;
    list_[index] = item;
    recordChange(ChangeKind::Replace, index, std::move(item));
}

void QBListModel::removeItemAtIndex(size_t index) {
    if (index >= list_.size())
        return;
    auto item = std::move(list_[index]);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
    if (item)
        recordChange(ChangeKind::Remove, index, std::move(item));
}

size_t QBListModel::removeItem(const std::shared_ptr<QBModel>& item) {
    if (!item)
        return 0;
    const size_t removed =
        std::erase_if(list_, [&](const std::shared_ptr<QBModel>& entry) { return entry && entry->isEqual(*item); });
    recordChange(ChangeKind::Remove, 0, item);
    return removed;
}

void QBListModel::resetList() {
    list_.clear();
    offset_ = 0;
    hasMore_ = false;
    dropEarlierAnswers();
}

void QBListModel::recordChange(ChangeKind kind, size_t index, std::shared_ptr<QBModel> item) {
    ++changeCount_;
    // Only a request still out can bring a page that needs the change.
    if (!requestsOut_.empty())
        changes_.push_back({changeCount_, kind, index, std::move(item)});
}

void QBListModel::keepLocalChanges(std::vector<std::shared_ptr<QBModel>>& items, bool wholeList,
                                   uint64_t changesBefore) const {
    auto dropEqual = [&items](const QBModel& item) {
        std::erase_if(items, [&](const std::shared_ptr<QBModel>& entry) { return entry && entry->isEqual(item); });
    };
    for (const auto& change : changes_) {
        if (change.number <= changesBefore)
            continue;
        const auto& item = *change.item;
        switch (change.kind) {
        case ChangeKind::Insert:
            // The page may hold the item already, as the service had it when it answered: the local one stands.
            dropEqual(item);
            // On a further page the item is in the list already.
            if (wholeList)
                items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(change.index, items.size())),
                             change.item);
            break;
        case ChangeKind::Replace:
            for (auto& entry : items)
                if (entry && entry->isEqual(item))
                    entry = change.item;
            break;
        case ChangeKind::Remove:
            dropEqual(item);
            break;
        }
    }
}

void QBListModel::forgetUnneededChanges() {
    // The changes that every request still out was sent after.
    const uint64_t needed = requestsOut_.empty() ? changeCount_ : *requestsOut_.begin();
    while (!changes_.empty() && changes_.front().number <= needed)
        changes_.pop_front();
}

void QBListModel::dropEarlierAnswers() {
    ++listNumber_;
    requestsOut_.clear();
    changes_.clear();
}

std::vector<std::shared_ptr<QBModel>> QBListModel::parseItems(const nlohmann::json& items) const {
    if (!itemClass())
        return {};
    // All or nothing: one item that cannot be mapped drops the page's items.
    return itemClass()->modelsFromResponseJSONArray(items).value_or(std::vector<std::shared_ptr<QBModel>>());
}

std::vector<std::shared_ptr<QBModel>> QBListModel::oldVerListWithResponse(const nlohmann::json& response) {
    offset_ = integerValueForKey(response, "offset");
    hasMore_ = boolValueForKey(response, "more");
    auto items = arrayValueForKey(response, "items", std::nullopt);
    if (!items)
        items = arrayValueForKey(response, "list", std::nullopt);
    return parseItems(items.value_or(nlohmann::json::array()));
}

void QBListModel::handleListUpdate() {
    auto self = sharedFrom(this);
    // A copy, so a delegate that removes itself while told does not disturb the walk.
    auto delegates = delegates_;
    for (const auto& weak : delegates)
        if (auto delegate = weak.lock())
            delegate->getListSuccessWithListModel(self);
}

void QBListModel::addDelegate(const std::shared_ptr<QBListModelDelegate>& delegate) {
    std::erase_if(delegates_, [](const std::weak_ptr<QBListModelDelegate>& weak) { return weak.expired(); });
    if (delegate)
        delegates_.push_back(delegate);
}

void QBListModel::removeDelegate(const QBListModelDelegate* delegate) {
    std::erase_if(delegates_, [delegate](const std::weak_ptr<QBListModelDelegate>& weak) {
        auto live = weak.lock();
        return !live || live.get() == delegate;
    });
}

std::vector<std::shared_ptr<QBModel>> QBListModel::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                                              const std::optional<nlohmann::json>& /*extend*/,
                                                              std::vector<std::shared_ptr<QBModel>> list) {
    return list;
}

std::shared_ptr<QBRequestHandle> QBListModel::postWithParameters(nlohmann::json /*parameters*/,
                                                                 ResponseBlock /*successBlock*/,
                                                                 FailureBlock /*failureBlock*/) {
    return nullptr;
}
