#pragma once

#include "Resource/MVCountryInfoModel.h"

#include "Base/QBModel.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kMVCountryInfoManagerUpdatedNotification[] = "MVCountryInfoManagerUpdatedNotification";

// The country table: the downloaded copy when there is a usable one, otherwise the copy that comes with the
// application ("country" in the resources folder). Read at creation and after every resource update, parsed
// off the main thread; the table is replaced and "MVCountryInfoManagerUpdatedNotification" posted on the main
// run loop after every load. Never saved.
class MVCountryInfoManager : public QBModelOf<MVCountryInfoManager, QBModel, "MVCountryInfoManager"> {
public:
    using Countries = std::vector<std::shared_ptr<MVCountryInfoModel>>;

    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        std::optional<std::string> saveKey() const override { return std::nullopt; }
    };

    // Created on first call; the first load starts at once.
    static std::shared_ptr<MVCountryInfoManager> sharedManager();

    // In file order; nothing until the first load has finished.
    const std::optional<Countries>& countryArray() const { return countryArray_; }
    // The first country whose code is exactly the text; null for an empty text or no match.
    std::shared_ptr<MVCountryInfoModel> countryInfoWithDomain(const std::string& domain) const;

    // The table of the current resource, else the application's own copy. Main run loop (it asks the resource
    // manager).
    static Countries loadCountries();
    // The same from a downloaded file at the path (nothing: no file); any thread.
    static Countries loadCountriesWithPath(const std::optional<std::filesystem::path>& downloadedPath);
    // The countries of a JSON array of country objects; nothing when the bytes are not one. Any thread.
    static std::optional<Countries> countriesWithJsonData(const std::optional<std::string>& data);

    void loadCountriesAsyc();

private:
    void didCreate();

    std::optional<Countries> countryArray_;
    platform::DispatchQueueRef loadQueue_;
    platform::NotificationToken resourceToken_;
};
