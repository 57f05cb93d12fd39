#pragma once

#include "Live/MVLiveModel.h"

#include "ui/Color.h"

#include <cstdint>
#include <optional>
#include <string>

// The decisions of the live pages, kept apart from their views so each table reads as one function.
namespace MVLiveDetailRules {

// What the detail page's main button does; kept beside its title so a tap never depends on the text shown.
enum class MainAction { None, Enter, BuyPlayback, Enrol, WatchPlayback };

struct MainButton {
    MainAction action = MainAction::None;
    std::string title; // localised; empty while hidden
    bool hidden() const { return action == MainAction::None; }
};

// `inLiveRoom`: the signed-in user is in a live room now; `isOwner`: the viewer owns the live.
MainButton mainButton(const MVLiveModel* live, bool inLiveRoom, bool isOwner);

struct HeaderState {
    std::string text; // localised
    ui::Color color;
    std::string icon;
};

HeaderState headerState(const MVLiveModel& live);

// Free lives (a price of 0 or less) are enrolled and played back without a purchase.
inline bool isFree(const MVLiveModel& live) {
    return live.price <= 0;
}

// How the spectator room shows a session status.
enum class TipPosition { Centre, Raised };

struct SpectatorDisplay {
    bool followHidden = true;
    TipPosition tipPosition = TipPosition::Centre;
    std::optional<std::string> tip;             // nothing: unchanged
    std::optional<bool> infoAvatarAndNameShown; // nothing: unchanged
    bool removeWhiteboard = false;
};

SpectatorDisplay spectatorDisplay(int64_t status, bool isFollowed);

// The broadcast plays: the room may turn to landscape.
bool spectatorAllowsLandscape(int64_t status);

} // namespace MVLiveDetailRules

namespace MVLiveDetailRules {

// Posted without object or user info after an enrolment or a pay-to-continue purchase.
inline constexpr char kGlobalNotificationBuyLiveSuccess[] = "GlobalNotificationBuyLiveSuccess";
// Posted without object after an edit or an enrolment on the detail page: userInfo {"live": the live}.
inline constexpr char kNotificationLiveLocalUpdate[] = "NotificationLiveLocalUpdate";

} // namespace MVLiveDetailRules
