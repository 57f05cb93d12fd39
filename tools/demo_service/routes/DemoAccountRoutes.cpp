/*
 * Connects the account, push binding and label paths to what answers them. An account route picks
 * its fields out of the JSON body, puts a default where one is missing, and hands them to
 * DemoAccounts, which judges the values and makes the reply. Profile and password changes go
 * through signedInOnly first. installAccountHandlers ties paths to functions by one table; the
 * label handlers only check their input.
 */
#include "DemoServiceImpl.h"

#include "Account/MVAccountRequests.h"

namespace demo {

using nlohmann::json;

namespace {

std::string path(MVAccountRequest request) {
    return std::string(accountRoute(request).path);
}

// A nonce travels back as the service sent it; accept its text either way.
std::string textOrNumber(const json& body, const char* key) {
    if (auto text = demoText(body, key))
        return *text;
    // Reached when the body has no such text: a nonce sent as the number 12345 becomes "12345".
    // With neither form the result is empty, and the caller cannot tell that from an empty nonce.
    const auto number = demoInteger(body, key, kDemoWholeNumbers);
    return number ? std::to_string(*number) : std::string();
}

} // namespace

DemoReply DemoService::Impl::guestSignUp(DemoAccounts& a, const json& body, int64_t) {
    // A missing "cate" goes on as 0, so it is for the accounts to accept or refuse it.
    return a.registerGuest(demoInteger(body, "cate", kDemoCodes, 0), device(body));
}

DemoReply DemoService::Impl::tokenNonce(DemoAccounts& a, const json& body, int64_t) {
    return a.tokenNonce(demoInteger(body, "mid", kDemoIds, 0));
}

DemoReply DemoService::Impl::renewToken(DemoAccounts& a, const json& body, int64_t) {
    // "loginident" stays optional, so the accounts can tell a missing one from an empty one; a
    // missing "key" is flattened to an empty string.
    return a.renewToken(demoInteger(body, "mid", kDemoIds, 0), demoText(body, "key").value_or(""),
                        textOrNumber(body, "nonce"), demoText(body, "loginident"), device(body));
}

DemoReply DemoService::Impl::verifyCode(DemoAccounts& a, const json& body, int64_t) {
    return a.verifyCode(demoText(body, "area").value_or(""), demoText(body, "phone").value_or(""),
                        demoText(body, "vtype").value_or(""), demoInteger(body, "cate", kDemoCodes, 0));
}

DemoReply DemoService::Impl::phoneSignIn(DemoAccounts& a, const json& body, int64_t) {
    return a.signIn(demoText(body, "area").value_or(""), demoText(body, "phone").value_or(""),
                    demoInteger(body, "cate", kDemoCodes, 0), demoText(body, "pw").value_or(""), device(body));
}

DemoReply DemoService::Impl::phoneSignUp(DemoAccounts& a, const json& body, int64_t) {
    // The account is the "mid" in the body, proved by its "token", not the caller's mid, which
    // this route ignores. The whole body goes along as well, for the profile fields it may carry.
    return a.registerUser(demoInteger(body, "mid", kDemoIds, 0), demoText(body, "token").value_or(""), body,
                          device(body));
}

DemoReply DemoService::Impl::resetPassword(DemoAccounts& a, const json& body, int64_t) {
    return a.resetPassword(demoText(body, "area").value_or(""), demoText(body, "phone").value_or(""),
                           demoInteger(body, "cate", kDemoCodes, 0), demoText(body, "code").value_or(""),
                           demoText(body, "pw").value_or(""), device(body));
}

// One profile field, as sent, under its own key; the accounts check its value.
DemoReply DemoService::Impl::updateField(DemoAccounts& a, const char* key, const json& body, int64_t mid) {
    return signedInOnly(mid, [&] {
        auto it = body.find(key);
        // Only the route's own key is copied: {"name": "A", "gender": 1} sent to the name route
        // changes the name alone. When the key is missing, updateProfile gets an empty object and
        // its answer stands.
        json change = json::object();
        if (it != body.end())
            change[key] = *it;
        return a.updateProfile(mid, change);
    });
}

DemoReply DemoService::Impl::updateName(DemoAccounts& a, const json& body, int64_t mid) {
    return updateField(a, "name", body, mid);
}

DemoReply DemoService::Impl::updateGender(DemoAccounts& a, const json& body, int64_t mid) {
    return updateField(a, "gender", body, mid);
}

DemoReply DemoService::Impl::updateBirthday(DemoAccounts& a, const json& body, int64_t mid) {
    return updateField(a, "birthday", body, mid);
}

DemoReply DemoService::Impl::updateSign(DemoAccounts& a, const json& body, int64_t mid) {
    return updateField(a, "sign", body, mid);
}

DemoReply DemoService::Impl::updateTitle(DemoAccounts& a, const json& body, int64_t mid) {
    return signedInOnly(mid, [&] {
        // Unlike updateField, a missing title is sent on as an empty one, not left out of the
        // change.
        auto title = demoText(body, "title").value_or("");
        auto reply = a.updateProfile(mid, {{"title", title}});
        // Only a successful reply gets this data; an error keeps what updateProfile put in it. The
        // title sent back is the text as the request gave it.
        if (reply.ret == 1)
            reply.data = {{"ent", {{"info", {{"title", title}, {"verify", 0}}}}}};
        return reply;
    });
}

DemoReply DemoService::Impl::updatePassword(DemoAccounts& a, const json& body, int64_t mid) {
    return signedInOnly(mid, [&] {
        return a.changePassword(mid, demoText(body, "pw").value_or(""), demoText(body, "old_pw").value_or(""));
    });
}

DemoReply DemoService::Impl::bindPush(DemoAccounts& a, const json& body, int64_t mid) {
    auto clientId = demoText(body, "clientid", 64);
    // With no account or no client id nothing is bound, yet the answer is still ok, so the caller
    // cannot learn from the reply whether a binding was made.
    if (mid != 0 && clientId && !clientId->empty())
        a.bindPushClient(*clientId, mid);
    return DemoReply::ok();
}

DemoReply DemoService::Impl::unbindPush(DemoAccounts& a, const json& body, int64_t) {
    // Goes by the client id alone: the mid is ignored, and this path is among the openPaths.
    if (auto clientId = demoText(body, "clientid"))
        a.unbindPushClient(*clientId);
    return DemoReply::ok();
}

void DemoService::Impl::installAccountHandlers() {
    using R = MVAccountRequest;
    // This assigns the whole set, so whatever was in it before is lost. Paths added elsewhere,
    // such as "account/thirdparty" in installLiveAndContentHandlers, must be inserted after this
    // runs.
    openPaths = {path(R::GuestSignUp),      path(R::TokenNonce),    path(R::TokenRenewal),     path(R::SignInWithPhone),
                 path(R::SignUpWithPhone),  path(R::ResetPassword), path(R::SignUpVerifyCode), "appconfig/get",
                 "appconfig/version_check", "push/unbind"};
    // Every entry has the same signature, so a route with no use for the mid still takes it. A new
    // route needs a line here, and one in openPaths as well if it belongs there.
    const std::pair<std::string, AccountHandler> table[] = {{path(R::GuestSignUp), &guestSignUp},
                                                            {path(R::TokenNonce), &tokenNonce},
                                                            {path(R::TokenRenewal), &renewToken},
                                                            {path(R::SignUpVerifyCode), &verifyCode},
                                                            {path(R::SignInWithPhone), &phoneSignIn},
                                                            {path(R::SignUpWithPhone), &phoneSignUp},
                                                            {path(R::ResetPassword), &resetPassword},
                                                            {path(R::UpdateName), &updateName},
                                                            {path(R::UpdateGender), &updateGender},
                                                            {path(R::UpdateBirthday), &updateBirthday},
                                                            {path(R::UpdateSign), &updateSign},
                                                            {path(R::UpdateTitle), &updateTitle},
                                                            {path(R::UpdatePassword), &updatePassword},
                                                            {"push/bind", &bindPush},
                                                            {"push/unbind", &unbindPush}};
    // Each handler copies its function pointer, since the table is gone when this method returns,
    // but holds the accounts by reference. So accounts must be set before this runs, and the same
    // object must live as long as the handlers.
    for (const auto& [route, entry] : table)
        handlers[route] = [&a = *accounts, handler = entry](const json& body, int64_t mid) {
            return handler(a, body, mid);
        };
}

// The teacher's own tags: the demo accepts a change of any tag id and keeps nothing; the lists are fixtures.
void DemoService::Impl::installLabelHandlers() {
    for (const char* labelAction : {"label/add", "label/del", "label/firstlabels/set"}) {
        handlers[labelAction] = [](const json& body, int64_t mid) {
            return signedInOnly(mid, [&] {
                const auto label = demoText(body, "label").value_or("");
                // size() counts bytes, not characters: a Chinese character takes three in UTF-8,
                // so 21 of them fit within 64 and 22 do not.
                if (label.empty() || label.size() > 64)
                    return DemoReply::error(kRetBadRequest, "请求格式错误");
                return DemoReply::ok();
            });
        };
    }
}

} // namespace demo
