/*
 * Turns the side arrays of a course reply into look-up tables and uses them to fill in the people,
 * prices and teachers that items name only by id. The constructor reads each user and course once
 * to learn its id and keeps a pointer to the raw JSON, from which a later look-up builds its
 * model. The teacher look-ups build on the user and price ones, and joining a course builds on
 * those. The two free functions at the end serve the course lists: one posts a page request, the
 * other drops courses already listed and joins teachers to the rest.
 */
#include "Course/MVCourseReplyJoin.h"

#include "Course/MVCourseInfoModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

namespace {

// The id as the service writes it into a table key: an integer in decimal, or a text as it stands.
std::optional<std::string> replyIdKey(const nlohmann::json& entry) {
    auto it = entry.find("uid");
    if (it == entry.end())
        return std::nullopt;
    // dump() of an integer gives its decimal digits, so the number 42 and the text "42" both
    // become the key "42", the same text std::to_string(42) makes in the look-ups. An id sent as
    // 42.0 is neither an integer nor a text and gives no key.
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->dump();
    if (it->is_string())
        return it->get<std::string>();
    return std::nullopt;
}

// Each object of the array by the id its model reads, the first of each id.
template <class M>
std::unordered_map<int64_t, const nlohmann::json*> indexById(const nlohmann::json& array, int64_t (*idOf)(const M&)) {
    // The values point into the array passed in, so it must outlive the map and stay unchanged;
    // the constructor therefore passes its own members.
    std::unordered_map<int64_t, const nlohmann::json*> byId;
    for (const auto& element : array) {
        if (!element.is_object())
            continue;
        // An element whose id reads as 0 stays out, so looking up 0 finds nothing. emplace leaves
        // an existing entry alone, which is what keeps the first of two equal ids.
        if (auto model = M::modelFromResponseJSONDictionary(element); model && idOf(*model) != 0)
            byId.emplace(idOf(*model), &element);
    }
    return byId;
}

} // namespace

MVCourseReplyJoin::MVCourseReplyJoin(const std::optional<nlohmann::json>& extend) {
    const nlohmann::json& ext = extend ? *extend : nlohmann::json::object();
    // Both arrays are stored before they are indexed, because the maps hold addresses of their
    // elements. Assigning either one again later would leave those pointers dangling.
    users_ = arrayValueForKey(ext, "users");
    courses_ = arrayValueForKey(ext, "curriculums");
    usersById_ = indexById<MVUserModel>(users_, [](const MVUserModel& user) { return user.mid; });
    coursesById_ =
        indexById<MVCourseInfoModel>(courses_, [](const MVCourseInfoModel& course) { return course.courseId; });
    // A repeated id overwrites here, so the last price or status wins, while for people and
    // courses the first one does.
    for (const auto& entry : arrayValueForKey(ext, "durs"))
        if (auto key = entry.is_object() ? replyIdKey(entry) : std::nullopt)
            prices_[*key] = doubleValueForKey(entry, "price");
    for (const auto& entry : arrayValueForKey(ext, "status"))
        if (auto key = entry.is_object() ? replyIdKey(entry) : std::nullopt)
            statuses_[*key] = int64ValueForKey(entry, "status");
}

std::shared_ptr<MVUserModel> MVCourseReplyJoin::userWithId(int64_t userId) const {
    auto it = usersById_.find(userId);
    return it == usersById_.end() ? nullptr : MVUserModel::modelFromResponseJSONDictionary(*it->second);
}

std::shared_ptr<MVTeacherModel> MVCourseReplyJoin::teacherWithUser(const std::shared_ptr<MVUserModel>& user) const {
    // user may be null, since teacherWithId passes on a missed look-up; the price therefore goes
    // by the new teacher's id and not by the user's.
    auto teacher = MVUserModel::userWithuser<MVTeacherModel>(user);
    teacher->nominalPrice = priceForUserId(teacher->mid);
    return teacher;
}

std::shared_ptr<MVTeacherModel> MVCourseReplyJoin::teacherWithId(int64_t userId) const {
    // The raw entry is looked up again below for "privilege2", with the present verifyStatus as
    // the fallback, so an entry without that key changes nothing.
    auto teacher = teacherWithUser(userWithId(userId));
    // A person's form has no place for the approval; booking a course's teacher needs it.
    if (auto it = usersById_.find(userId); it != usersById_.end())
        teacher->verifyStatus = int64ValueForKey(*it->second, "privilege2", teacher->verifyStatus);
    return teacher;
}

double MVCourseReplyJoin::priceForUserId(int64_t userId) const {
    auto it = prices_.find(std::to_string(userId));
    // A listed price of 0 gives the same answer as an unlisted teacher, so a caller cannot tell
    // the two apart.
    return it == prices_.end() ? 0 : it->second;
}

int64_t MVCourseReplyJoin::statusForUserId(int64_t userId) const {
    auto it = statuses_.find(std::to_string(userId));
    return it == statuses_.end() ? 0 : it->second;
}

std::shared_ptr<MVCourseInfoModel> MVCourseReplyJoin::courseWithId(int64_t courseId) const {
    auto it = coursesById_.find(courseId);
    return it == coursesById_.end() ? nullptr : MVCourseInfoModel::modelFromResponseJSONDictionary(*it->second);
}

void MVCourseReplyJoin::joinTeacherOfCourse(MVCourseInfoModel& course) const {
    // Replaces the course's teacher in either case: an owner missing from the reply gives a bare
    // teacher, not the one set before.
    course.teacher = teacherWithId(course.userId);
}

std::shared_ptr<QBRequestHandle> postCourseListPage(const std::string& suffix, const nlohmann::json& parameters,
                                                    QBListModel::ResponseBlock success,
                                                    QBListModel::FailureBlock failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failure));
}

std::vector<std::shared_ptr<QBModel>> joinCoursesOfPage(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                        std::vector<std::shared_ptr<QBModel>> page,
                                                        const std::optional<nlohmann::json>& extend) {
    // Filtering comes first, so teachers are built only for courses that stay: with 7 and 8
    // listed, a page of 8 and 9 leaves just 9 to join.
    auto fresh = dropItemsAlreadyListed<MVCourseInfoModel>(
        listed, std::move(page), [](const MVCourseInfoModel& course) { return course.courseId; });
    const MVCourseReplyJoin join(extend);
    // The cast pointer shares the item with the result, so the teacher is set on the very course
    // that is returned. An item of another class passes through untouched.
    for (const auto& item : fresh)
        if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item))
            join.joinTeacherOfCourse(*course);
    return fresh;
}
