#pragma once

#include "Main/MVTabBarController.h"

#include "Funtion/Audio/QBLAudioPlayer.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Posted before a tapped tab is selected (also when it is the selected one), without object, with
// {"lastIndex": the index selected until now, "currentIndex": the chosen tab's index} as int64_t values.
inline constexpr char kTabbarClickedNotification[] = "kTabbarClickedNotification";

// The signed-in user's root: home, messages and profile tabs, the unread chat count on the messages tab, a
// red dot on the profile tab while anything under it asks for attention, and the now-playing mark. Made for
// every user sign-in; stops observing when it goes.
class MVRootTabBarController : public MVTabBarController, public ui::TabBarControllerDelegate {
public:
    enum TabIndex : size_t { TabIndexHome = 0, TabIndexMessage = 1, TabIndexMy = 2 };

    // Whether the shared audio player plays (buffering or playing) an item with a title. The audio player
    // installs it; until then the mark stays hidden.
    using NowPlayingCheck = std::function<bool()>;
    static void setNowPlayingCheck(NowPlayingCheck check);
    static bool hasNowPlayingCheck();

    static constexpr ui::Color kSelectedTintRGB = MVPalette::kTabBarTint;
    static constexpr double kRedDotSize = 7;
    // The red dot's centre from the tab's centre; the now-playing mark's is below it by the same amount.
    static constexpr double kMarkOffsetX = 12;
    static constexpr double kMarkOffsetY = 8;

    // The class of the home tab's screen in this edition.
    static std::string homeClassName();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Shows or hides the red dot of the tab at the index; made on first use, a view tagged index + 1 on the bar.
    void tabBarItemShowBadge(size_t index, bool show);
    // The red dot of the tab, or none before it was first asked for.
    std::shared_ptr<ui::View> redDotView(size_t index);
    // The now-playing mark, made on first use.
    const std::shared_ptr<ui::ImageView>& musicImageView();
    // The discovery page in its own navigation controller, made with the tabs but shown in none of them.
    const std::shared_ptr<ui::NavigationController>& discoveryNavigationController() const { return discovery_; }

    bool shouldSelectViewController(ui::TabBarController& tabBarController, ui::ViewController& controller) override;

private:
    void buildTabs();
    void updateChatBadge(int64_t count);
    void updateMyBadge();
    void updateMusicImageView();
    void placeMarks();
    std::optional<ui::Point> tabCenter(size_t index);

    std::shared_ptr<ui::ImageView> musicImageView_;
    std::shared_ptr<ui::NavigationController> discovery_;
    platform::NotificationToken chatToken_;
    platform::NotificationToken myToken_;
    platform::NotificationToken playerToken_;
};
