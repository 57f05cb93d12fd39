#include "Base/QBListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/SharedFrom.h"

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

std::shared_ptr<QBRequestHandle> QBListModel::getListAtFirst(bool first, SuccessBlock successBlock,
                                                             FailureBlock failureBlock) {
    if (first)
        offset_ = 0;
    nlohmann::json parameters = {{"offset", offset_}};
    // The list holds its request, so the request holds the list weakly: a list whose owner has gone drops the
    // answer, and one whose request never ends (a service gone mid-reply) is not kept in a cycle.
    std::weak_ptr<QBListModel> weakSelf = sharedFrom(this);
    handle_ = postWithParameters(
        std::move(parameters),
        [weakSelf, first, successBlock](const nlohmann::json& data) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->applyResponse(data, first);
            if (successBlock)
                successBlock();
        },
        [weakSelf, failureBlock](const QBError& error) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            auto delegates = self->delegates_;
            for (const auto& weak : delegates)
                if (auto delegate = weak.lock())
                    delegate->getListFailureWithListModel(self, error);
            if (failureBlock)
                failureBlock(error);
        });
    return handle_;
}

void QBListModel::applyResponse(const nlohmann::json& data, bool first) {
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
    list_.insert(list_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    handleListUpdate();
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
