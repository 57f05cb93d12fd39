/*
 * Describes how a check-in's fields map to the service's keys and builds its two shared forms. The
 * chat form pairs the check-in with a person made from the signed-in account, while the page form
 * puts the counts and the names of student and teacher into a query. Both only read the model, so
 * its fields must be filled in beforehand.
 */
#include "Chat/MVCheckInShareModel.h"

#include "Account/MVAccountManager.h"
#include "Share/MVSharePageUrl.h"

#include <cstdio>
#include <string_view>

void MVCheckInShareModel::describeProperties(QBPropertyTable<MVCheckInShareModel>& table) {
    using M = MVCheckInShareModel;
    using Text = std::optional<std::string>;
    // The server entry is the key on the service's side, so dayCount goes by signcn there. The
    // student and teacher are listed without one.
    table.property<int64_t>("dayCount", &M::dayCount, {.server = {"signcn"}})
        .property<int64_t>("totalSecCount", &M::totalSecCount, {.server = {"acc_duration"}})
        .property<int64_t>("currentSecCount", &M::currentSecCount, {.server = {"duration"}})
        .property<Text>("shareThumbUrl", &M::shareThumbUrl, {.server = {"share_icon"}})
        .property<Text>("shareTitle", &M::shareTitle, {.server = {"share_title"}})
        .property<Text>("shareDescription", &M::shareDescription, {.server = {"share_text"}})
        .property<std::shared_ptr<MVUserModel>>("student", &M::student)
        .property<std::shared_ptr<MVUserModel>>("teacher", &M::teacher);
}

nlohmann::json MVCheckInShareModel::chatContent() const {
    auto account = MVAccountManager::sharedManager();
    // The person is copied from the account and not taken from student, so the card has a sender
    // even when student is null.
    auto me = MVUserModel::create();
    me->mid = account->mid();
    me->name = account->name();
    me->avatarThumbUrl = account->avatarThumbUrl();
    me->avatarOriUrl = account->avatarOriUrl();
    me->gender = static_cast<int>(account->gender());
    me->birthday = account->birthday();
    me->sign = account->sign();
    me->title = account->title();
    me->identityType = static_cast<int>(account->identityType());
    me->audioBriefUrl = account->audioBriefUrl();
    me->audioBriefDuration = static_cast<int>(account->audioBriefDuration());
    me->specialType = account->specialType();
    // A form that cannot be made becomes an empty object, so both keys are present in the result.
    return {{"check_in", responseJSONDictionary().value_or(nlohmann::json::object())},
            {"user", me->responseJSONDictionary().value_or(nlohmann::json::object())}};
}

std::string MVCheckInShareModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // A missing student gives an empty avatar and name and a uid of 0; a missing teacher gives an
    // empty tname. The fields stay in the query.
    auto avatar = student ? student->avatarThumbUrl.value_or("") : "";
    auto name = student ? student->realname() : "";
    auto teacherName = teacher ? teacher->realname() : "";
    auto uid = student ? student->mid : 0;
    // The names are other people's text: encoded, so that none can end its value or add a field.
    return MVSharePageUrl::urlWithBaseUrl(baseUrl, "vosel/web/share/daka.html",
                                          {{"avatar", avatar},
                                           {"name", name},
                                           {"days", std::to_string(dayCount)},
                                           {"time", std::to_string(totalSecCount)},
                                           {"curtime", std::to_string(currentSecCount)},
                                           {"tname", teacherName},
                                           {"uid", std::to_string(uid)}});
}
