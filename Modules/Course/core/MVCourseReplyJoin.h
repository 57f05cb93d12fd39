#pragma once

#include "People/MVTeacherModel.h"
#include "People/MVUserModel.h"

#include "Base/QBListModel.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

class MVCourseInfoModel;

// The extra data a course reply carries beside its items ("ext"): people ("users"), teachers' list prices in cents
// per minute ("durs"), online statuses ("status") and courses ("curriculums"). Each array is indexed once, so a
// page joins in time linear in its size; every look-up reads a fresh model, so items never share one.
class MVCourseReplyJoin {
public:
    explicit MVCourseReplyJoin(const std::optional<nlohmann::json>& extend);
    // The indexes point into the object's own arrays.
    MVCourseReplyJoin(const MVCourseReplyJoin&) = delete;
    MVCourseReplyJoin& operator=(const MVCourseReplyJoin&) = delete;

    // The first person of the id; nothing for id 0 or an id not listed.
    std::shared_ptr<MVUserModel> userWithId(int64_t userId) const;
    // A person made into a teacher (bare when absent) with the list price of the teacher's id.
    std::shared_ptr<MVTeacherModel> teacherWithUser(const std::shared_ptr<MVUserModel>& user) const;
    // The user of the id made into a teacher, with the teacher's approval when the user carries it.
    std::shared_ptr<MVTeacherModel> teacherWithId(int64_t userId) const;
    // Cents per minute; 0 when not listed.
    double priceForUserId(int64_t userId) const;
    // 0 when not listed.
    int64_t statusForUserId(int64_t userId) const;
    // The first course of the id; nothing for id 0 or an id not listed.
    std::shared_ptr<MVCourseInfoModel> courseWithId(int64_t courseId) const;

    // The course's teacher: the person of its owner made into a teacher, with the teacher's list price.
    void joinTeacherOfCourse(MVCourseInfoModel& course) const;

private:
    nlohmann::json users_;
    nlohmann::json courses_;
    std::unordered_map<int64_t, const nlohmann::json*> usersById_;
    std::unordered_map<int64_t, const nlohmann::json*> coursesById_;
    // Keyed by the id as decimal text, as the service writes it.
    std::map<std::string, double> prices_;
    std::map<std::string, int64_t> statuses_;
};

// The page request of a course list: the reply's data dictionary to success, the error to failure.
std::shared_ptr<QBRequestHandle> postCourseListPage(const std::string& suffix, const nlohmann::json& parameters,
                                                    QBListModel::ResponseBlock success,
                                                    QBListModel::FailureBlock failure);

// A page of courses not listed yet, each with its teacher joined.
std::vector<std::shared_ptr<QBModel>> joinCoursesOfPage(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                        std::vector<std::shared_ptr<QBModel>> page,
                                                        const std::optional<nlohmann::json>& extend);

// The items of a page that are not in the list loaded so far; equal items are of exactly the item class with the
// same id. Repeats inside the page stay (the first page starts from an empty list).
template <class Item>
std::vector<std::shared_ptr<QBModel>> dropItemsAlreadyListed(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                             std::vector<std::shared_ptr<QBModel>> page,
                                                             int64_t (*idOf)(const Item&)) {
    auto isItem = [](const std::shared_ptr<QBModel>& item) {
        return item && &item->objectClass() == &Item::modelClass();
    };
    std::unordered_set<int64_t> ids;
    for (const auto& item : listed)
        if (isItem(item))
            ids.insert(idOf(static_cast<const Item&>(*item)));
    std::vector<std::shared_ptr<QBModel>> fresh;
    fresh.reserve(page.size());
    for (auto& item : page)
        if (!isItem(item) || !ids.count(idOf(static_cast<const Item&>(*item))))
            fresh.push_back(std::move(item));
    return fresh;
}
