#pragma once

#include "Account/MVAccountRequests.h"
#include "Account/QBAccountManager.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class MVPushMessage;

enum MVIdentityType : int64_t {
    MVIdentityTypeStudent = 1,
    MVIdentityTypeTeacher = 2,
};

// The application's account: the request paths and transport, the own profile fields ("member_info" of the
// service's account replies), the sign-in, registration, password and profile operations, and the forced
// sign-out of push notice 3001. Saved in the file "MVAccountManager". Main run loop only.
class MVAccountManager : public QBModelOf<MVAccountManager, QBAccountManager, "MVAccountManager"> {
public:
    // The verification code's check text.
    using CodeSuccess = std::function<void(const std::optional<std::string>& hashCode)>;
    // {"title": the title under review, "titleVerifyStatus": its review state}.
    using TitleSuccess = std::function<void(const nlohmann::json& titleInfo)>;

    // Created on first call from the account file; installs itself as the library's account.
    static std::shared_ptr<MVAccountManager> sharedManager();

    // ---- profile fields

    int64_t identityType() const { return identityType_; }
    void setIdentityType(int64_t type) { identityType_ = type; }
    int64_t birthday() const { return birthday_; }
    void setBirthday(int64_t birthday) { birthday_ = birthday; }
    int64_t gender() const { return gender_; }
    void setGender(int64_t gender) { gender_ = gender; }
    std::optional<std::string> name() const override { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& sign() const { return sign_; }
    void setSign(std::optional<std::string> sign) { sign_ = std::move(sign); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& avatarThumbUrl() const { return avatarThumbUrl_; }
    void setAvatarThumbUrl(std::optional<std::string> url) { avatarThumbUrl_ = std::move(url); }
    const std::optional<std::string>& avatarOriUrl() const { return avatarOriUrl_; }
    void setAvatarOriUrl(std::optional<std::string> url) { avatarOriUrl_ = std::move(url); }
    const std::optional<std::string>& audioBriefUrl() const { return audioBriefUrl_; }
    void setAudioBriefUrl(std::optional<std::string> url) { audioBriefUrl_ = std::move(url); }
    int64_t audioBriefDuration() const { return audioBriefDuration_; }
    void setAudioBriefDuration(int64_t seconds) { audioBriefDuration_ = seconds; }
    int64_t specialType() const { return specialType_; }
    void setSpecialType(int64_t type) { specialType_ = type; }

    // ---- derived values

    // Bits 0 to 7 and 8 to 15 of specialType.
    int64_t authType() const { return specialType_ & 0xFF; }
    int64_t hatType() const { return (specialType_ >> 8) & 0xFF; }
    std::string authTypeImageUrl() const;
    std::string hatTypeImageUrl() const;
    // Year, month and day in the phone's calendar, joined by hyphens, without leading zeros.
    std::string birthdayString() const;

    // What leaves the phone for a password: the first 16 characters of its lower-case hexadecimal MD5.
    static std::string passwordHashWithPassword(const std::string& password);
    // The typed code followed by the phone number, hashed, equals the code request's "hash_code".
    static bool isVerifyCodeCorrectWithPhone(const std::string& phone, const std::string& verifyCode,
                                             const std::string& hashCode);

    // ---- sign-in roads (birthdays are seconds since 1970)

    void userSignInWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                             const std::string& password, Success success, Failure failure);
    void userSignUpWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                             const std::string& password, const std::string& verifyCode, const std::string& name,
                             const std::string& sign, double birthday, int64_t gender, Success success,
                             Failure failure);
    void userResetPasswordWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                    const std::string& password, const std::string& verifyCode, Success success,
                                    Failure failure);
    // platform: 1 QQ, 2 WeChat, 3 Weibo.
    void userSignInWithPlatform(int64_t platform, const std::string& openid, const std::string& openKey,
                                const std::string& accessToken, Success success, Failure failure);

    // ---- verification codes

    void signUpVerifyCodeWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                   CodeSuccess success, Failure failure);
    void resetPasswordVerifyCodeWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                          CodeSuccess success, Failure failure);
    void updatePhoneVerifyCodeWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                        CodeSuccess success, Failure failure);

    // ---- profile changes: the reply is merged and saved

    void updateNameWithName(const std::string& name, Success success, Failure failure);
    void updateGenderWithGender(int64_t gender, Success success, Failure failure);
    void updateBirthdayWithBirthday(double birthday, Success success, Failure failure);
    // "pw" is sent only when a password is given.
    void updatePhoneWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                              const std::string& verifyCode, const std::optional<std::string>& password,
                              Success success, Failure failure);
    void updatePhoneWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                              const std::string& verifyCode, Success success, Failure failure);
    // "old_pw" is the stored hash; the stored hash changes only when the reply sends a new "pw".
    void updatePasswordWithPassword(const std::string& password, Success success, Failure failure);
    // The same with the current password as the person typed it: "old_pw" is its hash, so that the service
    // checks what was typed. Without one (an account that never set a password) "old_pw" is the stored hash.
    void updatePasswordWithPassword(const std::string& password, const std::optional<std::string>& currentPassword,
                                    Success success, Failure failure);
    void updateSignWithSign(const std::string& sign, Success success, Failure failure);
    // The reply is not merged: the title goes under review; the teacher profile is refreshed first.
    void updateTitleWithTitle(const std::string& title, TitleSuccess success, Failure failure);
    void uploadAvatar(const std::string& jpegData, Success success, Failure failure);
    void uploadAudio(const std::string& audioData, int64_t duration, Success success, Failure failure);

    // ---- forced sign-out

    // Notice 3001 whose "loginident" is this sign-in's: the user signs out, a guest signs up, "msg" is shown.
    void receivePushMessage(const MVPushMessage& message);

    // ---- what the people subsystem plugs in

    // Refreshes the own teacher profile.
    void setTeacherProfileRefresher(std::function<void()> refresher);

    // ---- hooks

    std::optional<std::string> urlWithAction(int64_t action) const override;
    void postWithUrl(const std::string& url, const nlohmann::json& parameters, PostSuccess success,
                     MVErrorFailure failure) override;
    void uploadWithUrl(const std::string& url, const nlohmann::json& parameters, const std::optional<std::string>& data,
                       const std::string& name, const std::string& fileName, const std::string& mimeType,
                       PostSuccess success, MVErrorFailure failure) override;
    // Through the shell's notices; empty messages show nothing.
    void showToast(const std::optional<std::string>& message) override;

    // ---- stored form: the profile fields under their own names; from the service under "member_info"

    static void describeProperties(QBPropertyTable<MVAccountManager>& table);

protected:
    void didCreate() override;

private:
    void verifyCode(MVAccountRequest request, std::string_view verifyType, const std::string& phone,
                    const std::string& region, int64_t identityType, CodeSuccess success, Failure failure);

    int64_t identityType_ = MVIdentityTypeStudent;
    int64_t birthday_ = 0;
    int64_t gender_ = 1;
    std::optional<std::string> name_;
    std::optional<std::string> sign_;
    std::optional<std::string> title_;
    std::optional<std::string> avatarThumbUrl_;
    std::optional<std::string> avatarOriUrl_;
    std::optional<std::string> audioBriefUrl_;
    int64_t audioBriefDuration_ = 0;
    int64_t specialType_ = 0;

    std::function<void()> teacherProfileRefresher_;
    platform::NotificationToken pushToken_;
};
