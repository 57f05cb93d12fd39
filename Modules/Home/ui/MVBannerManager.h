#pragma once

#include "Home/MVBannerModel.h"

// Declares kMVBannerManagerUpdateFinishNotification, which the home tabs listen for; defined there once.
#include "Discovery/MVHomeTabSource.h"

#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include "platform/NotificationCenter.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The service's activity banners: kept in their file, fetched again at every activation, and run when one is
// tapped. Main run loop only.
class MVBannerManager : public QBModelOf<MVBannerManager, QBModel, "MVBannerManager"> {
public:
    static constexpr char kBannerSuffix[] = "specialoffer/banneractivity";
    static constexpr char kInviteSuffix[] = "vosel/web/moravin/bonus/bonus_new.html?id=%@&token=%@&h_lc=%@";
    static constexpr int64_t kActionChannel = 2;

    // Made on first call from its file, then refreshed at once.
    static std::shared_ptr<MVBannerManager> sharedManager();

    std::vector<std::shared_ptr<MVBannerModel>> list;

    std::vector<std::string> coverImageUrls() const;

    // A successful reply replaces the list whole, saves it at once and announces it; a failure keeps the list.
    // Answers the running request.
    std::shared_ptr<QBRequestHandle> updateBanner();
    void appDidBecomeActive();
    // Runs the banner at the index from the screen; an index past the list (replaced while the carousel still
    // showed the old one) does nothing.
    void bannerClickedAtIndex(long index, const std::shared_ptr<ui::ViewController>& viewController);
    // The invite page's address for the signed-in account, built on every tap so a renewed token is used.
    static std::string inviteUrl();

    void init() override;
    static void describeProperties(QBPropertyTable<MVBannerManager>& table);

private:
    platform::NotificationToken activeToken_;
};
