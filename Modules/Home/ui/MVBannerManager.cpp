/*
 * Keeps the banner list in step with the service and turns a tap into a screen or an action. The
 * shared instance starts from the list on disk and requests a new one straight away; each later
 * activation of the app requests it again through the observer set up in init. A good reply swaps
 * the list, writes it to disk and posts the notification that tells listeners to read it. Taps
 * come back as an index into the current list, and the banner's mode picks what happens.
 */
#include "Home/MVBannerManager.h"

#include "Home/MVBannerWebViewController.h"

#include "RoutingUI/MVActionWebViewController.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/Device/QBApplication.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

using nlohmann::json;

std::shared_ptr<MVBannerManager> MVBannerManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVBannerManager>::get([] {
        // The saved list can be shown at once, while the reply to this request comes later and
        // replaces it.
        auto manager = modelFromDisk();
        manager->updateBanner();
        return manager;
    });
}

void MVBannerManager::describeProperties(QBPropertyTable<MVBannerManager>& table) {
    MV_CHECK_MAIN_LOOP();
    // Only the list is registered here; the observer token belongs to the running instance and is
    // made anew in init.
    table.property("list", &MVBannerManager::list);
}

void MVBannerManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBModel::init();
    // The notification centre outlives any one manager, so its block holds the manager weakly and
    // does nothing once it is gone.
    auto weakSelf = std::weak_ptr<MVBannerManager>(sharedFrom(this));
    activeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidBecomeActiveNotification, nullptr, [weakSelf](const platform::Notification&) {
            if (auto self = weakSelf.lock())
                self->appDidBecomeActive();
        });
}

std::vector<std::string> MVBannerManager::coverImageUrls() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::string> urls;
    urls.reserve(list.size());
    for (const auto& banner : list)
        urls.push_back(banner ? banner->coverUrl.value_or("") : "");
    return urls;
}

void MVBannerManager::appDidBecomeActive() {
    MV_CHECK_MAIN_LOOP();
    updateBanner();
}

std::shared_ptr<QBRequestHandle> MVBannerManager::updateBanner() {
    MV_CHECK_MAIN_LOOP();
    auto weakSelf = std::weak_ptr<MVBannerManager>(sharedFrom(this));
    return MVHttpRequest::postWithSuffix(
        kBannerSuffix, json::object(),
        [weakSelf](const json& data, const std::optional<std::string>&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            std::vector<std::shared_ptr<MVBannerModel>> banners;
            // One unreadable entry costs that entry only.
            for (const auto& entry : arrayValueForKey(data, "list"))
                if (entry.is_object())
                    if (auto banner = MVBannerModel::modelFromResponseJSONDictionary(entry))
                        banners.push_back(std::move(banner));
            // The list is in place and saved before the notification goes out, so a listener that
            // reads it right away sees the new banners. A reply without usable entries empties the
            // list.
            self->list = std::move(banners);
            self->saveToDiskImmediately();
            platform::NotificationCenter::defaultCenter().post(kMVBannerManagerUpdateFinishNotification);
        },
        {});
}

std::string MVBannerManager::inviteUrl() {
    MV_CHECK_MAIN_LOOP();
    auto account = QBAccountService::shared();
    // The token and language are escaped: neither may add parameters of its own to the address.
    return MVUrlManager::webUrlWithSuffix(platform::fillPlaceholders(
        kInviteSuffix, {std::to_string(account->mid()), stringByAddingPercentEncoding(account->token().value_or("")),
                        stringByAddingPercentEncoding(QBApplication::currentLanguage())}));
}

void MVBannerManager::bannerClickedAtIndex(long index, const std::shared_ptr<ui::ViewController>& viewController) {
    MV_CHECK_MAIN_LOOP();
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[index])
        return;
    // A shared copy keeps this banner alive even if the list is replaced while its action runs.
    auto banner = list[index];
    // Without a screen, or with one outside a navigation controller, there is nowhere to push and
    // the tap has no effect.
    auto push = [&viewController](const std::shared_ptr<ui::ViewController>& screen) {
        auto navigation = viewController ? viewController->navigationController() : nullptr;
        if (!navigation)
            return;
        screen->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(screen, true);
    };
    switch (banner->mode) {
    case MVBannerModeAction:
        if (banner->action) {
            // The channel is set on the action before it runs, so that onAction finds it there.
            banner->action->setChannel(kActionChannel);
            banner->action->onAction();
        }
        break;
    case MVBannerModeInviteFriends: {
        const std::string title = MVAppConfigManager::isChineseLanguage()
                                      ? MVAppConfigManager::sharedManager()->hongBaoTitle()
                                      : "Invite friends";
        push(std::make_shared<MVActionWebViewController>(inviteUrl(), title));
        break;
    }
    case MVBannerModeWebPage:
        push(MVBannerWebViewController::initWithBanner(banner));
        break;
    // A mode outside the enum, including the default 0 of a banner without one, does nothing.
    default:
        break;
    }
}
