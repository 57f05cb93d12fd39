#pragma once

#include <array>
#include <optional>
#include <string_view>

// Every request of the account: its path under the API and the parameters it sends besides the common fields.
// The one place these are written; the account's operations, the tests and the demo service read them here.
enum class MVAccountRequest {
    GuestSignUp,
    TokenNonce,
    TokenRenewal,
    SignInWithPhone,
    SignUpWithPhone,
    ResetPassword,
    SignInWithPlatform,
    SignUpVerifyCode,
    ResetPasswordVerifyCode,
    UpdatePhoneVerifyCode,
    UpdateName,
    UpdateGender,
    UpdateBirthday,
    UpdatePhone,
    UpdatePassword,
    UpdateSign,
    UpdateTitle,
    UploadAvatar,
    UploadAudioBrief,
};

struct MVAccountRoute {
    MVAccountRequest request;
    std::string_view path;
    // The parameter keys, blank-separated. Keys that go only in some cases: "loginident" (renewal while a user
    // is signed in), "pw" (phone change with a password), "old_pw" (password change with a stored hash).
    std::string_view parameters;
    // Multipart uploads: the file part, its file name and type.
    std::string_view filePart = {};
    std::string_view fileName = {};
    std::string_view mimeType = {};
};

inline constexpr std::array<MVAccountRoute, 19> kMVAccountRequests = {{
    {MVAccountRequest::GuestSignUp, "account/register_guest", ""},
    {MVAccountRequest::TokenNonce, "account/nonce_uptoken", "mid"},
    {MVAccountRequest::TokenRenewal, "account/uptoken", "mid key nonce loginident"},
    {MVAccountRequest::SignInWithPhone, "account/login", "phone area cate pw"},
    {MVAccountRequest::SignUpWithPhone, "account/register", "mid phone area cate code birthday gender name pw"},
    {MVAccountRequest::ResetPassword, "account/reset_password", "phone area cate code pw"},
    {MVAccountRequest::SignInWithPlatform, "account/thirdparty", "mid opentype openid openkey access_token"},
    {MVAccountRequest::SignUpVerifyCode, "account/vcode", "phone area vtype cate"},
    {MVAccountRequest::ResetPasswordVerifyCode, "account/vcode", "phone area vtype cate"},
    {MVAccountRequest::UpdatePhoneVerifyCode, "account/vcode", "phone area vtype cate"},
    {MVAccountRequest::UpdateName, "account/update_name", "name"},
    {MVAccountRequest::UpdateGender, "account/update_gender", "gender"},
    {MVAccountRequest::UpdateBirthday, "account/update_birthday", "birthday"},
    {MVAccountRequest::UpdatePhone, "account/update_phone", "phone area code cate pw"},
    {MVAccountRequest::UpdatePassword, "account/up_password", "pw old_pw"},
    {MVAccountRequest::UpdateSign, "account/update_sign", "sign"},
    {MVAccountRequest::UpdateTitle, "account/set/title", "title"},
    {MVAccountRequest::UploadAvatar, "account/set_avatar", "", "image", "avatar.jpg", "image/jpeg"},
    {MVAccountRequest::UploadAudioBrief, "account/set_audio_brief", "audiolength", "audio", "audio.aac",
     "application/octet-stream"},
}};

// The "vtype" of each verification-code request.
inline constexpr std::string_view kMVVerifyCodeTypeRegister = "register";
inline constexpr std::string_view kMVVerifyCodeTypeResetPassword = "reset_passwd";
inline constexpr std::string_view kMVVerifyCodeTypeUpdatePhone = "upphone";

constexpr const MVAccountRoute& accountRoute(MVAccountRequest request) {
    for (const auto& route : kMVAccountRequests)
        if (route.request == request)
            return route;
    return kMVAccountRequests.front();
}
