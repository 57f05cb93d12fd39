#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What the library needs of the edition, the interface language and the application's settings. The
// application installs its configuration manager at start-up.
class QBAppConfigService {
public:
    virtual ~QBAppConfigService() = default;

    // Build-time edition flags: the teacher edition; a student edition (kids included); the kids edition.
    virtual bool isTeacher() const = 0;
    virtual bool isStudent() const = 0;
    virtual bool isKidsApp() const = 0;
    // Identity type of the edition's users as the service counts them (1 student, 2 teacher).
    virtual int64_t currectIdentityType() const = 0;
    // The interface runs with its Chinese texts.
    virtual bool isChineseLanguage() const = 0;
    // The build number ("CFBundleVersion"); nothing when the key is missing.
    virtual std::optional<std::string> buildVersion() const = 0;
    // The distribution channel ("ChannelId"); nothing when the key is missing.
    virtual std::optional<std::string> channelId() const = 0;

    // The installed configuration, never null: until one is installed, a student edition in Chinese with
    // no build version and no channel.
    static std::shared_ptr<QBAppConfigService> shared();
    static void install(std::shared_ptr<QBAppConfigService> service);
};
