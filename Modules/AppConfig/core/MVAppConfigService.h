#pragma once

#include "Base/Services/QBAppConfigService.h"

// The library's view of the edition, the language and the build, answered by the real managers.
class MVAppConfigService : public QBAppConfigService {
public:
    bool isTeacher() const override;
    bool isStudent() const override;
    bool isKidsApp() const override;
    int64_t currectIdentityType() const override;
    bool isChineseLanguage() const override;
    std::optional<std::string> buildVersion() const override;
    std::optional<std::string> channelId() const override;

    // Installs this as the process's configuration; the application's start-up calls it before any
    // library code asks for the edition or the channel.
    static void install();
};
