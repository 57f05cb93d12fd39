/*
 * Loads the list of countries in the background and serves lookups from memory on the main run
 * loop. Creation and each resource update start a load on a serial queue; the static loaders
 * choose between the downloaded and the bundled file without touching the manager, and the
 * finished list is handed back to the main run loop, stored and announced. The members are
 * therefore used on one thread and need no lock.
 */
#include "Resource/MVCountryInfoManager.h"

#include "Resource/MVResourceManager.h"

#include "Base/QBAdditions/QBJSONAdditions.h"

#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <system_error>
#include <utility>

namespace {

constexpr char kBundledCountryTable[] = "country";

} // namespace

std::shared_ptr<MVCountryInfoManager> MVCountryInfoManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVCountryInfoManager>::get([] {
        auto manager = MVCountryInfoManager::create();
        manager->didCreate();
        return manager;
    });
}

void MVCountryInfoManager::didCreate() {
    // Serial, so that loads finish in the order they were asked for and the newest table is the one kept.
    loadQueue_ = platform::DispatchQueue::serial("MVCountryInfoManager");
    // Needs loadQueue_, so the queue has to be made first.
    loadCountriesAsyc();
    auto weakSelf = weakFrom(this);
    resourceToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVResourceManagerUpdatedNotification, nullptr,
        platform::weakCall(weakSelf, [](MVCountryInfoManager& self, const auto&) { self.loadCountriesAsyc(); }));
}

std::shared_ptr<MVCountryInfoModel> MVCountryInfoManager::countryInfoWithDomain(const std::string& domain) const {
    MV_CHECK_MAIN_LOOP();
    // Before the first load has finished this gives null for any code, so null does not prove that
    // a code is unknown.
    if (domain.empty() || !countryArray_)
        return nullptr;
    for (const auto& country : *countryArray_)
        if (country && country->domain == domain)
            return country;
    return nullptr;
}

std::optional<MVCountryInfoManager::Countries>
MVCountryInfoManager::countriesWithJsonData(const std::optional<std::string>& data) {
    if (!data)
        return std::nullopt;
    auto array = arrayWithJsonData(std::string_view(*data));
    // Unreadable data and an empty list are different results: the first gives nothing, the second
    // a list without entries. loadCountriesWithPath() tests for both.
    if (!array)
        return std::nullopt;
    return MVCountryInfoModel::modelsFromResponseJSONArray(*array);
}

MVCountryInfoManager::Countries
MVCountryInfoManager::loadCountriesWithPath(const std::optional<std::filesystem::path>& downloadedPath) {
    // With an error code, exists() reports a failure as false instead of throwing, so an
    // inaccessible path leads to the bundled table.
    std::error_code error;
    if (downloadedPath && std::filesystem::exists(*downloadedPath, error)) {
        auto countries = countriesWithJsonData(platform::readFile(*downloadedPath));
        // An empty downloaded list counts as unusable, since taking it would leave the user
        // without countries. The bundled list below is accepted even when empty.
        if (countries && !countries->empty())
            return std::move(*countries);
        spdlog::warn("country: the downloaded table is not a list of countries; using the bundled one");
    }
    auto countries = countriesWithJsonData(platform::Bundle::main().readResource(kBundledCountryTable));
    if (!countries) {
        spdlog::error("country: the bundled table cannot be read");
        return {};
    }
    return std::move(*countries);
}

MVCountryInfoManager::Countries MVCountryInfoManager::loadCountries() {
    MV_CHECK_MAIN_LOOP();
    // Reads and parses right here, blocking the caller, and leaves countryArray_ as it is.
    return loadCountriesWithPath(MVResourceManager::sharedManager()->countryResource()->loaclPath());
}

void MVCountryInfoManager::loadCountriesAsyc() {
    MV_CHECK_MAIN_LOOP();
    // The path is taken here: the resource manager belongs to the main run loop.
    auto path = MVResourceManager::sharedManager()->countryResource()->loaclPath();
    auto weakSelf = weakFrom(this);
    loadQueue_->async([weakSelf, path] {
        auto countries = loadCountriesWithPath(path);
        // The list is moved through to the main run loop, not copied; the lambda is mutable
        // because a captured value could not be moved from otherwise.
        platform::RunLoop::main().post([weakSelf, countries = std::move(countries)]() mutable {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Stored before the post, so observers that read countryArray() at once see the new
            // list. A load that failed altogether also arrives here, as an empty list.
            self->countryArray_ = std::move(countries);
            platform::NotificationCenter::defaultCenter().post(kMVCountryInfoManagerUpdatedNotification);
        });
    });
}
