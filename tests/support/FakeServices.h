#pragma once

#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBAppConfigService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

// An account whose fields a test sets directly.
class FakeAccountService : public QBAccountService {
public:
    int64_t mid() const override { return midValue; }
    std::optional<std::string> name() const override { return nameValue; }
    std::optional<std::string> token() const override { return tokenValue; }
    bool isUserSignIn() const override { return userSignIn; }

    // Makes a fake the process-wide account and returns it.
    static std::shared_ptr<FakeAccountService> install(int64_t mid = 0);
    // Sets the id and posts the account-changed notification, as the real account does after a switch.
    void switchTo(int64_t mid, bool signedInUser = true);

    int64_t midValue = 0;
    std::optional<std::string> nameValue;
    std::optional<std::string> tokenValue;
    bool userSignIn = false;
};

// A configuration whose answers a test sets directly; a student edition in Chinese by default.
class FakeAppConfigService : public QBAppConfigService {
public:
    bool isTeacher() const override { return teacher; }
    bool isStudent() const override { return student; }
    bool isKidsApp() const override { return kids; }
    int64_t currectIdentityType() const override { return identityType; }
    bool isChineseLanguage() const override { return chinese; }
    std::optional<std::string> buildVersion() const override { return buildVersionValue; }
    std::optional<std::string> channelId() const override { return channelIdValue; }

    static std::shared_ptr<FakeAppConfigService> install();
    // Sets the three edition flags and the identity type the way each edition fixes them.
    void setTeacherEdition();
    void setStudentEdition();
    void setKidsEdition();

    bool teacher = false;
    bool student = true;
    bool kids = false;
    int64_t identityType = 1;
    bool chinese = true;
    std::optional<std::string> buildVersionValue;
    std::optional<std::string> channelIdValue;
};

} // namespace testing_support
