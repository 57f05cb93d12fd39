/*
 * Turns a live's fields, or a spectator session's status, into the values that the pages show:
 * button action and title, header tag, tip and layout flags. The functions keep no state and touch
 * no view, so a page calls them again after a change and applies the result. In mainButton and
 * headerState the tests overlap and the first match returns, so their order is part of the rule.
 */
#include "LiveUI/MVLiveDetailRules.h"

#include "LiveUI/MVLiveLayout.h"

#include "Base/MVUtils.h"
#include "Interface/Skin/MVPalette.h"
#include "Live/MVLiveViewerSession.h"

#include "platform/Localized.h"

namespace MVLiveDetailRules {

using platform::localized;

// A null live, as before loading ends, and a viewer already in a room both give the default
// MainButton, whose action None means hidden. An owner is settled next, so the enrolment and
// purchase tests below concern other viewers only.
MainButton mainButton(const MVLiveModel* live, bool inLiveRoom, bool isOwner) {
    auto shown = [](MainAction action, const char* title) { return MainButton{action, localized(title)}; };
    if (inLiveRoom || !live)
        return {};
    if (isOwner)
        return live->status == MVLiveStatusOver ? MainButton{} : shown(MainAction::Enter, "进入直播间");
    if (live->status == MVLiveStatusLiving)
        return shown(MainAction::Enter, "进入直播间");
    // Tested after the living state, so a live on air leads to its room even if canPlayback is
    // set. With price 500 and isEnroll false the action is BuyPlayback; with price 0, or once
    // enrolled, it is WatchPlayback.
    if (live->canPlayback)
        return live->price > 0 && !live->isEnroll ? shown(MainAction::BuyPlayback, "立即购买")
                                                  : shown(MainAction::WatchPlayback, "观看回放");
    if (live->exhibitionStatus == MVLiveExhibitionStatusEnded || live->status == MVLiveStatusOver)
        return {};
    if (live->status == MVLiveStatusNotLiving && !live->isEnroll)
        return live->price > 0 ? shown(MainAction::Enrol, "立即报名") : shown(MainAction::Enrol, "免费报名");
    // Left for here is mainly the viewer who has enrolled in a live that has not started.
    return shown(MainAction::Enter, "进入直播间");
}

HeaderState headerState(const MVLiveModel& live) {
    const HeaderState playback{localized("回放"), MVPalette::kOrange, "icon_live_state_not_start"};
    const HeaderState ended{localized("已结束"), ui::Color::whiteColor(), "icon_live_state_end"};
    // An ended exhibition outranks the status: even a live whose status is still living shows the
    // playback or ended tag.
    if (live.exhibitionStatus == MVLiveExhibitionStatusEnded)
        return live.canPlayback ? playback : ended;
    if (live.status == MVLiveStatusLiving)
        return {localized("直播中"), ui::Color::whiteColor(), "icon_live_state_living"};
    if (live.status == MVLiveStatusNotLiving)
        return {MVLiveLayout::format(
                    "%@ 开播", {MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(live.startTime))}),
                MVPalette::kOrange, "icon_live_state_not_start"};
    return live.canPlayback ? playback : ended;
}

SpectatorDisplay spectatorDisplay(int64_t status, bool isFollowed) {
    SpectatorDisplay display;
    switch (status) {
    case MVLiveSpectatorStatusWaiting:
        display.tip = localized("主播没有开启直播");
        break;
    case MVLiveSpectatorStatusConnecting:
        display.tip = localized("正在连接中...");
        display.infoAvatarAndNameShown = true;
        break;
    case MVLiveSpectatorStatusWatching:
    case MVLiveSpectatorStatusWatchingAgain:
        // An empty string clears the tip, whereas the unset optional of the default case leaves
        // the old tip standing.
        display.tip = std::string();
        display.infoAvatarAndNameShown = false;
        break;
    case MVLiveSpectatorStatusReconnecting:
        display.tip = localized("连接断开，正在重连中...");
        display.infoAvatarAndNameShown = true;
        break;
    case MVLiveSpectatorStatusEnded:
        // The follow button appears only here and only for a viewer who does not follow yet; the
        // tip is raised in the same case.
        display.followHidden = isFollowed;
        display.tipPosition = isFollowed ? TipPosition::Centre : TipPosition::Raised;
        display.tip = localized("主播已退出直播间");
        display.infoAvatarAndNameShown = true;
        display.removeWhiteboard = true;
        break;
    default: // stopping and anything unknown leave the panel as it is
        break;
    }
    return display;
}

bool spectatorAllowsLandscape(int64_t status) {
    return status == MVLiveSpectatorStatusWatching || status == MVLiveSpectatorStatusWatchingAgain;
}

} // namespace MVLiveDetailRules
