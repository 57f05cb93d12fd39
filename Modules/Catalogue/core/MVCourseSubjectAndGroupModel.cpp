/*
 * Fetches the subjects and two rows of course groups with one request. The reply's "ent" object is
 * read by headModelsIn, once for each array, and the three members are replaced before success
 * runs, so the callback sees the complete new set.
 */
#include "Catalogue/MVCourseSubjectAndGroupModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/SharedFrom.h"

namespace {

// Elements that are not objects, or that give no model, are dropped. The result holds no null
// pointers but may be shorter than the service's array, so positions need not match.
template <class M> std::vector<std::shared_ptr<M>> headModelsIn(const nlohmann::json& entity, const char* key) {
    std::vector<std::shared_ptr<M>> models;
    for (const auto& element : arrayValueForKey(entity, key))
        if (element.is_object())
            if (auto model = M::modelFromResponseJSONDictionary(element))
                models.push_back(std::move(model));
    return models;
}

} // namespace

void MVCourseSubjectAndGroupModel::describeProperties(QBPropertyTable<MVCourseSubjectAndGroupModel>& table) {
    using M = MVCourseSubjectAndGroupModel;
    // The reply handler below reads the same three keys by hand; a renamed key has to change in
    // both places.
    table.property("subjects", &M::subjects, {.server = {"cate"}})
        .property("group1", &M::group1, {.server = {"spec1"}})
        .property("group2", &M::group2, {.server = {"spec2"}});
}

std::shared_ptr<QBRequestHandle>
MVCourseSubjectAndGroupModel::getCourseSubjectAndGroupWithSuccess(std::function<void()> success,
                                                                  MVErrorFailure failure) {
    // The request does not keep this model alive. If the model goes first, neither callback runs,
    // so a caller cannot rely on one of them to end a wait.
    std::weak_ptr<MVCourseSubjectAndGroupModel> weakSelf = weakFrom(this);
    return MVHttpRequest::postWithSuffix(
        kPath, {{"version", 1}},
        [weakSelf, success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            const nlohmann::json entity = dictionaryValueForKey(data, "ent");
            self->subjects = headModelsIn<MVCourseSubjectModel>(entity, "cate");
            self->group1 = headModelsIn<MVCourseGroupModel>(entity, "spec1");
            self->group2 = headModelsIn<MVCourseGroupModel>(entity, "spec2");
            // Calling an empty std::function throws, so a caller may leave the callback out.
            if (success)
                success();
        },
        [weakSelf, failure = std::move(failure)](const QBError& error) {
            if (!weakSelf.lock())
                return;
            if (failure)
                failure(error);
        });
}
