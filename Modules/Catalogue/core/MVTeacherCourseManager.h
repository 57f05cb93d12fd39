#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Posted with no object after every load and change of the teacher's own courses.
inline constexpr char kMVTeacherCourseManagerUpdatedNotification[] = "MVTeacherCourseManagerUpdatedNotification";

// The signed-in teacher's own courses as one paged list, kept in the account's own file ("MVTeacherCourseManager"
// followed by the account id), and every write a teacher makes to a course. The list changes only after the
// service accepted a write; a reply that comes after another account signed in changes nothing. Main run loop only.
class MVTeacherCourseManager : public QBModelOf<MVTeacherCourseManager, QBListModel, "MVTeacherCourseManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBListModel::MetaHooks>;
    using Success = std::function<void()>;
    using CourseSuccess = std::function<void(const std::shared_ptr<MVCourseInfoModel>& course)>;
    using Progress = std::function<void(uint64_t handled)>;
    using Finish = std::function<void(bool succeeded, const std::optional<std::string>& message)>;

    static std::shared_ptr<MVTeacherCourseManager> sharedManager();

    void init() override;

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    // Adds "owner" and "ctype" 100 and posts "ugc/curriculum/get".
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // Drops courses already listed; joins each new one's teacher with the own list price in cents per minute.
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    // Delegates, a debounced save, then the notification.
    void handleListUpdate() override;

    // The courses in list order.
    std::vector<std::shared_ptr<MVCourseInfoModel>> courses() const;
    std::shared_ptr<MVCourseInfoModel> courseWithId(int64_t courseId) const;

    // Uploads the local images first (one at a time; progress before each with the count handled so far), then
    // "ugc/curriculum/add"; the new course goes first in the list.
    void createCourseWithTitle(const std::string& title, const std::string& text, int64_t duration, int64_t price,
                               int64_t subjectId, int64_t subSubjectId,
                               const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                               Progress uploadImagesProgress, CourseSuccess success, MVErrorFailure failure);
    // The same through "ugc/curriculum/change"; success gets the listed course after it took the new values. A
    // course not listed (a later page) is looked up from the service first; one the service does not give fails
    // with "edit course error" before any upload.
    void updateCourseWithCourseId(int64_t courseId, const std::string& title, const std::string& text, int64_t duration,
                                  int64_t price, int64_t subjectId, int64_t subSubjectId,
                                  const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                                  Progress uploadImagesProgress, CourseSuccess success, MVErrorFailure failure);
    void deleteCourse(const std::shared_ptr<MVCourseInfoModel>& course, Finish finish);
    // Success comes after the first page was fetched again; a failed re-fetch still ends in success (the pin
    // itself was taken), so a caller's progress overlay never stays up.
    void setCourseUpWithCourseId(int64_t courseId, Success success, MVErrorFailure failure);
    // Resume selling.
    void openCourseWithCourseId(int64_t courseId, Success success, MVErrorFailure failure);
    // Pause selling.
    void closeCourseWithCourseId(int64_t courseId, Success success, MVErrorFailure failure);

    void accountDidChanged();

protected:
    void accountDataDidReload() override { accountDidChanged(); }

private:
    void setShut(int64_t courseId, bool shut, Success success, MVErrorFailure failure);
    void sendUpdate(const std::shared_ptr<MVCourseInfoModel>& listed, const std::string& title, const std::string& text,
                    int64_t duration, int64_t price, int64_t subjectId, int64_t subSubjectId,
                    const std::vector<std::shared_ptr<MVImageModel>>& images, Progress uploadImagesProgress,
                    CourseSuccess success, MVErrorFailure failure);
    static void postNotification();
};
