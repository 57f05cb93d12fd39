/*
 * Keeps the signed-in teacher's own courses as a paged list that is also saved to disk, and sends
 * the writes that change them. A write goes to the service first; its reply then updates the local
 * state, saves it and posts the update notification. Write callbacks hold the manager weakly, and
 * the page, create, update, delete and shut replies compare the account captured at the start with
 * the one now signed in before the list is changed or saved. Pinning instead reloads the first
 * page. The list has no lock here, so the entry points check that they run on the main loop.
 */
#include "Catalogue/MVTeacherCourseManager.h"

#include "Catalogue/MVCourseCategoryManager.h"
#include "Course/MVCourseReplyJoin.h"

#include "People/MVTeacherProfileManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"

#include <algorithm>
#include <limits>
#include <utility>

using nlohmann::json;

namespace {

constexpr char kEditCourseError[] = "edit course error";

// Callers read this once when a request starts and again when its reply arrives; a difference
// means the account changed in between.
int64_t signedInAccount() {
    return QBAccountService::shared()->mid();
}

std::string messageOf(const QBError& error) {
    return error.errMessage.value_or("");
}

// The profile's course count, one up or down: it never wraps at the top (the count comes from the service), and
// a deletion the count never knew of leaves it at 0 rather than below.
void stepCourseCount(bool up) {
    auto profile = MVTeacherProfileManager::sharedManager();
    if (!profile)
        return;
    // A negative stored count is treated as 0 before the step: from -3, a step up gives 1 and a
    // step down gives 0.
    const int64_t count = std::max<int64_t>(profile->courseCount(), 0);
    if (up)
        profile->setCourseCount(count == std::numeric_limits<int64_t>::max() ? count : count + 1);
    else
        profile->setCourseCount(count == 0 ? 0 : count - 1);
}

// Keeps the order of the images and skips null entries. A missing address is sent as an empty
// string, and no images at all gives an empty array rather than null, because pictures starts as
// json::array().
json picturesParameter(const MVImageModel::Models& images) {
    json pictures = json::array();
    for (const auto& image : images)
        if (image)
            pictures.push_back({{"tiny", image->thumbUrl.value_or("")}, {"origin", image->oriUrl.value_or("")}});
    return pictures;
}

// The course of a write's reply ("ent" "info"), with its teacher from "ext" "users"; nothing when the reply holds
// no course.
std::shared_ptr<MVCourseInfoModel> courseOfReply(const json& data) {
    // Callers treat a null result as a failed write, even though the request itself succeeded.
    const json info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info");
    if (info.empty())
        return nullptr;
    auto course = MVCourseInfoModel::modelFromResponseJSONDictionary(info);
    if (!course)
        return nullptr;
    MVCourseReplyJoin(dictionaryValueForKey(data, "ext", std::nullopt)).joinTeacherOfCourse(*course);
    return course;
}

} // namespace

std::shared_ptr<MVTeacherCourseManager> MVTeacherCourseManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    // The instance is created from the saved file, so courses stored by an earlier run can be
    // shown before the first page arrives.
    return platform::Shared<MVTeacherCourseManager>::get([] { return modelFromDisk(); });
}

void MVTeacherCourseManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBListModel::init();
    observeAccountChanges();
}

// Uses no instance state, which is why the reply callbacks can call it without holding the
// manager.
void MVTeacherCourseManager::postNotification() {
    platform::NotificationCenter::defaultCenter().post(kMVTeacherCourseManagerUpdatedNotification);
}

std::shared_ptr<QBRequestHandle> MVTeacherCourseManager::postWithParameters(json parameters, ResponseBlock successBlock,
                                                                            FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // The same value is sent as the owner and kept for the check on the reply. If account 5 asks
    // and account 8 is signed in when the page arrives, 5 != 8 and the caller gets a failure with
    // a default QBError.
    const int64_t account = signedInAccount();
    parameters["owner"] = account;
    parameters["ctype"] = static_cast<int64_t>(MVCourseTypeAll);
    return postCourseListPage(
        "ugc/curriculum/get", parameters,
        [account, successBlock = std::move(successBlock), failureBlock](const json& data) {
            // Another account's page never lands in this account's list or file; the caller still hears an end.
            if (signedInAccount() != account) {
                if (failureBlock)
                    failureBlock(QBError{});
                return;
            }
            if (successBlock)
                successBlock(data);
        },
        failureBlock);
}

std::vector<std::shared_ptr<QBModel>> MVTeacherCourseManager::dealEntity(const std::optional<json>& /*entity*/,
                                                                         const std::optional<json>& extend,
                                                                         std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    // Duplicates go first, so the teacher and price work below is done just for courses that will
    // be added, and objects already in list_ stay as they are.
    auto fresh = dropItemsAlreadyListed<MVCourseInfoModel>(
        list_, std::move(list), [](const MVCourseInfoModel& course) { return course.courseId; });
    const MVCourseReplyJoin join(extend);
    // Yuan per minute in the profile, cents per minute where the course reads it.
    // No teacher profile outside the teacher edition: no list price then.
    auto profile = MVTeacherProfileManager::sharedManager();
    // A profile price of 2.5 yuan becomes 250 cents.
    const double nominal = profile ? profile->price * 100.0 : 0;
    for (const auto& item : fresh)
        if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item)) {
            // The join has to come before the price, since it is what attaches a teacher from the
            // reply; a course still without one is left without a list price.
            join.joinTeacherOfCourse(*course);
            if (course->teacher)
                course->teacher->nominalPrice = nominal;
        }
    return fresh;
}

void MVTeacherCourseManager::handleListUpdate() {
    MV_CHECK_MAIN_LOOP();
    // The base runs first so that the file and the observers both see the updated list, and the
    // save precedes the notification.
    QBListModel::handleListUpdate();
    saveToDisk();
    postNotification();
}

// The returned vector is a copy, but its pointers are the list's own objects: adding or removing
// entries leaves the list alone, while editing a course changes it for everyone who holds it.
// Items of another type are skipped.
std::vector<std::shared_ptr<MVCourseInfoModel>> MVTeacherCourseManager::courses() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVCourseInfoModel>> typed;
    for (const auto& item : list_)
        if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item))
            typed.push_back(std::move(course));
    return typed;
}

// Searches just the pages loaded so far, so null does not mean that the teacher has no such
// course. A match is the list's own object, which setShut relies on to change what the list shows.
std::shared_ptr<MVCourseInfoModel> MVTeacherCourseManager::courseWithId(int64_t courseId) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& item : list_)
        if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item); course && course->courseId == courseId)
            return course;
    return nullptr;
}

// ---- writes

void MVTeacherCourseManager::createCourseWithTitle(const std::string& title, const std::string& text, int64_t duration,
                                                   int64_t price, int64_t subjectId, int64_t subSubjectId,
                                                   const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                                                   Progress uploadImagesProgress, CourseSuccess success,
                                                   MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Creation runs in two stages: the photos are uploaded, and "ugc/curriculum/add" is posted
    // from the upload's success callback, because it needs the resulting image addresses. If the
    // upload fails, no course is posted. The account is captured before the upload, so a switch
    // during either stage is noticed.
    const int64_t account = signedInAccount();
    std::weak_ptr<MVTeacherCourseManager> weak = sharedFrom(this);
    json parameters = {{"title", title}, {"text", text},           {"duration", duration},
                       {"price", price}, {"category2", subjectId}, {"subcategory2", subSubjectId}};
    MVImageModel::uploadPhotosWithMVImages(
        localMVImages,
        [uploadImagesProgress](int64_t handled) {
            // Clamped before the cast, because -1 converted to uint64_t would become
            // 18446744073709551615.
            if (uploadImagesProgress)
                uploadImagesProgress(static_cast<uint64_t>(std::max<int64_t>(handled, 0)));
        },
        [weak, account, parameters, success, failure](const MVImageModel::Models& images) mutable {
            // The lambda is mutable so that it can add the pictures to its own copy of the
            // parameters.
            parameters["pictures"] = picturesParameter(images);
            MVHttpRequest::postWithSuffix(
                "ugc/curriculum/add", parameters,
                [weak, account, success, failure](const json& data, const std::optional<std::string>&) {
                    auto course = courseOfReply(data);
                    if (!course) {
                        if (failure)
                            failure(QBError{});
                        return;
                    }
                    auto self = weak.lock();
                    // A reply for the account that signed out is kept by the service, not in another's list.
                    if (self && signedInAccount() == account) {
                        // The new course goes to the front of the list, and it is saved and
                        // counted before observers are told, so they read the finished state.
                        self->insertItem(0, course);
                        self->saveToDisk();
                        stepCourseCount(true);
                        postNotification();
                    }
                    // Reported even when the account changed or the manager is gone, because the
                    // service has created the course by then.
                    if (success)
                        success(course);
                },
                [failure](const QBError& error) {
                    if (failure)
                        failure(error);
                });
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// A course found in the loaded list is sent for update at once. For any other id the course is
// fetched first, and the edit goes out after the fetched owner has been compared with the
// signed-in account.
void MVTeacherCourseManager::updateCourseWithCourseId(int64_t courseId, const std::string& title,
                                                      const std::string& text, int64_t duration, int64_t price,
                                                      int64_t subjectId, int64_t subSubjectId,
                                                      const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                                                      Progress uploadImagesProgress, CourseSuccess success,
                                                      MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    if (auto listed = courseWithId(courseId)) {
        sendUpdate(listed, title, text, duration, price, subjectId, subSubjectId, localMVImages,
                   std::move(uploadImagesProgress), std::move(success), std::move(failure));
        return;
    }
    // Not on the pages loaded so far: the owner may still edit it, once the service shows it is theirs.
    const int64_t account = signedInAccount();
    auto found = MVCourseInfoModel::create();
    found->courseId = courseId;
    std::weak_ptr<MVTeacherCourseManager> weak = sharedFrom(this);
    // The fetch fills found itself, which is why the callback ignores its argument and reads
    // found. Capturing the shared pointer keeps the object alive until the reply.
    found->getCourseDetailWithChannel(
        MVCourseEntryChannelDefault,
        [weak, found, account, title, text, duration, price, subjectId, subSubjectId, localMVImages,
         uploadImagesProgress, success, failure](const std::shared_ptr<MVCourseDealInfoModel>&) {
            auto self = weak.lock();
            // The account is compared twice: with the course's owner, and with whoever is signed
            // in now. If account 5 started the edit, the course must belong to 5 and 5 must still
            // be signed in; otherwise nothing is sent.
            if (!self || found->courseId <= 0 || found->userId != account || signedInAccount() != account) {
                if (failure)
                    failure(QBError{.errMessage = kEditCourseError});
                return;
            }
            // Listed meanwhile (a page arrived): the list's own object takes the change.
            auto target = self->courseWithId(found->courseId);
            // When the course is still not listed, found takes the change and is passed to
            // success, without being inserted into the list.
            self->sendUpdate(target ? target : found, title, text, duration, price, subjectId, subSubjectId,
                             localMVImages, uploadImagesProgress, success, failure);
        },
        [failure](const QBError&) {
            // The fetch's own error is replaced, so the caller sees the same message whether the
            // fetch failed or the ownership check refused the edit.
            if (failure)
                failure(QBError{.errMessage = kEditCourseError});
        });
}

// Shared by both routes of updateCourseWithCourseId. The course must not be null, as its id is
// read straight away. Its fields are changed after the service has answered with a course, so a
// failed upload or request leaves it as it was.
void MVTeacherCourseManager::sendUpdate(const std::shared_ptr<MVCourseInfoModel>& listed, const std::string& title,
                                        const std::string& text, int64_t duration, int64_t price, int64_t subjectId,
                                        int64_t subSubjectId, const std::vector<std::shared_ptr<MVImageModel>>& images,
                                        Progress uploadImagesProgress, CourseSuccess success, MVErrorFailure failure) {
    const int64_t account = signedInAccount();
    std::weak_ptr<MVTeacherCourseManager> weak = sharedFrom(this);
    json parameters = {{"kid", listed->courseId},     {"title", title}, {"text", text},
                       {"duration", duration},        {"price", price}, {"category2", subjectId},
                       {"subcategory2", subSubjectId}};
    MVImageModel::uploadPhotosWithMVImages(
        images,
        [uploadImagesProgress](int64_t handled) {
            if (uploadImagesProgress)
                uploadImagesProgress(static_cast<uint64_t>(std::max<int64_t>(handled, 0)));
        },
        [weak, account, listed, parameters, success, failure](const MVImageModel::Models& uploaded) mutable {
            parameters["pictures"] = picturesParameter(uploaded);
            MVHttpRequest::postWithSuffix(
                "ugc/curriculum/change", parameters,
                [weak, account, listed, success, failure](const json& data, const std::optional<std::string>&) {
                    auto parsed = courseOfReply(data);
                    if (!parsed) {
                        if (failure)
                            failure(QBError{});
                        return;
                    }
                    // The old subjects and ids must be read before the merge, which overwrites the
                    // course's values; the fallbacks below compare against them.
                    auto oldSubject = listed->subject;
                    auto oldSubSubject = listed->subSubject;
                    const int64_t oldSubjectId = listed->subjectId;
                    const int64_t oldSubSubjectId = listed->subSubjectId;
                    // Every property of the reply's course, those it does not carry included.
                    listed->mergeValuesFromPropertyJSONDictionary(
                        parsed->propertyJSONDictionary().value_or(json::object()));
                    listed->teacher = parsed->teacher;
                    // A reply without the subject objects must not cost the course its subject: a second edit
                    // prefills from them.
                    auto store = MVCourseCategoryManager::sharedManager();
                    auto subject = parsed->subject;
                    if (!subject || subject->subjectId == 0) {
                        // The old subject object is reused if the id did not change; otherwise the
                        // category store is asked. For a course moved from subject 3 to 5 with no
                        // subject in the reply, 5 != 3 rules out the old object and the store is
                        // searched for 5. If that finds nothing, the reply's own value stays.
                        if (oldSubject && oldSubject->subjectId != 0 && listed->subjectId == oldSubjectId)
                            subject = oldSubject;
                        else if (auto known = store->categoryWithId(listed->subjectId))
                            subject = known;
                    }
                    listed->subject = subject;
                    auto subSubject = parsed->subSubject;
                    if (!subSubject || subSubject->subsubjectId == 0) {
                        // Both ids must be unchanged for the old sub-subject to be kept. If the
                        // subject stays 3 but the sub-subject goes from 31 to 32, subject 3 is
                        // searched for 32. That search uses the subject chosen above, so the
                        // subject has to be settled first.
                        if (oldSubSubject && oldSubSubject->subsubjectId != 0 && listed->subjectId == oldSubjectId &&
                            listed->subSubjectId == oldSubSubjectId)
                            subSubject = oldSubSubject;
                        else if (subject && subject->subjectId != 0)
                            if (auto known = subject->subSubjectWithId(listed->subSubjectId))
                                subSubject = known;
                    }
                    listed->subSubject = subSubject;
                    auto self = weak.lock();
                    if (self && signedInAccount() == account) {
                        self->saveToDisk();
                        postNotification();
                    }
                    // The caller gets the object that was edited, not the one parsed from the
                    // reply, so its pointer stays the same as the list's.
                    if (success)
                        success(listed);
                },
                [failure](const QBError& error) {
                    if (failure)
                        failure(error);
                });
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVTeacherCourseManager::deleteCourse(const std::shared_ptr<MVCourseInfoModel>& course, Finish finish) {
    MV_CHECK_MAIN_LOOP();
    // A null course sends no request and finishes as failed with an empty message.
    if (!course) {
        if (finish)
            finish(false, std::string());
        return;
    }
    const int64_t account = signedInAccount();
    // The id is captured rather than a position, because the list may be reloaded or reordered
    // before the reply; the entry is searched for again then.
    const int64_t courseId = course->courseId;
    std::weak_ptr<MVTeacherCourseManager> weak = sharedFrom(this);
    MVHttpRequest::postWithSuffix(
        "ugc/curriculum/del", {{"kid", courseId}},
        [weak, account, courseId, finish](const json&, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (self && signedInAccount() == account) {
                auto& list = self->list_;
                auto it = std::find_if(list.begin(), list.end(), [courseId](const std::shared_ptr<QBModel>& item) {
                    auto listed = std::dynamic_pointer_cast<MVCourseInfoModel>(item);
                    return listed && listed->courseId == courseId;
                });
                // The course may be absent, for example when its page was never loaded. The list
                // then stays unchanged, but the profile's count still goes down, since the service
                // did delete a course.
                if (it != list.end())
                    list.erase(it);
                self->saveToDisk();
                stepCourseCount(false);
                postNotification();
            }
            if (finish)
                finish(true, std::nullopt);
        },
        [finish](const QBError& error) {
            // A failure passes a string in each case, empty if the error has no message, whereas a
            // success passes std::nullopt.
            if (finish)
                finish(false, messageOf(error));
        });
}

// Pinning does not move the entry locally. After the service accepts, the first page is requested
// again and its order is used.
void MVTeacherCourseManager::setCourseUpWithCourseId(int64_t courseId, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVTeacherCourseManager> weak = sharedFrom(this);
    MVHttpRequest::postWithSuffix(
        "ugc/curriculum/top", {{"kid", courseId}},
        [weak, success](const json&, const std::optional<std::string>&) {
            auto self = weak.lock();
            // Without a manager there is no list to reload, but the pin was accepted, so success
            // is still reported.
            if (!self) {
                if (success)
                    success();
                return;
            }
            // The service's new order becomes the list's; the pin was taken whether or not the page comes.
            auto finish = [success] {
                postNotification();
                if (success)
                    success();
            };
            // The same closure serves both outcomes of the reload, so a failed reload still posts
            // the notification and calls success; failure is kept for the pin request itself.
            self->getListAtFirst(true, finish, [finish](const QBError&) { finish(); });
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVTeacherCourseManager::openCourseWithCourseId(int64_t courseId, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    setShut(courseId, false, std::move(success), std::move(failure));
}

void MVTeacherCourseManager::closeCourseWithCourseId(int64_t courseId, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    setShut(courseId, true, std::move(success), std::move(failure));
}

// Opening and closing share this one request and differ in the flag: shut is false to open and
// true to close. The listed course changes after the service accepts, so a failed request leaves
// its state alone.
void MVTeacherCourseManager::setShut(int64_t courseId, bool shut, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = signedInAccount();
    std::weak_ptr<MVTeacherCourseManager> weak = sharedFrom(this);
    MVHttpRequest::postWithSuffix(
        "ugc/curriculum/setshut", {{"kid", courseId}, {"shut", shut}},
        [weak, account, courseId, shut, success](const json&, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (self && signedInAccount() == account) {
                // A course outside the loaded pages has no local object to change, and success is
                // still called because the service took the new state.
                if (auto listed = self->courseWithId(courseId))
                    listed->isShut = shut;
                // Saved like every other write, so a restart does not show the old state.
                self->saveToDisk();
                postNotification();
            }
            if (success)
                success();
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVTeacherCourseManager::accountDidChanged() {
    MV_CHECK_MAIN_LOOP();
    // The base has already reset the list and merged the new account's file.
    handleListUpdate();
    postNotification();
}
