// The live pages' decision tables: the detail page's main button and header state, and the spectator room's
// status display.

#include "LiveUI/MVLiveDetailRules.h"

#include "Interface/Skin/MVPalette.h"
#include "Live/MVLiveViewerSession.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using MVLiveDetailRules::MainAction;

namespace {

// The tables fill this by position and leave out the tail, so the order of the fields matters:
// {MVLiveStatusOver, 1, true} is a live that is over, displayed as ended and open for playback,
// with price 0 and not enrolled. A new field belongs at the end, or the existing rows change their
// meaning.
struct LiveFacts {
    int64_t status = MVLiveStatusNotLiving;
    int64_t exhibition = 0;
    bool playback = false;
    int64_t price = 0;
    bool enrolled = false;
};

// Writes every fact into a new model, so no row depends on the model's own defaults or on the row
// before it.
std::shared_ptr<MVLiveModel> liveWith(const LiveFacts& facts) {
    auto live = MVLiveModel::create();
    live->liveId = 8001;
    live->status = facts.status;
    live->exhibitionStatus = facts.exhibition;
    live->canPlayback = facts.playback;
    live->price = facts.price;
    live->isEnroll = facts.enrolled;
    return live;
}

// The rules take a model and flags and return values, so these tests use no room, window or
// service.
class LiveDetailRulesTest : public testing_support::PlatformTest {};

} // namespace

TEST_F(LiveDetailRulesTest, TheMainButtonFollowsTheFirstMatchingLine) {
    struct Case {
        const char* name;
        LiveFacts facts;
        bool inRoom;
        bool owner;
        // For playback the price and the enrolment decide together: 500 and not enrolled is
        // BuyPlayback, while 500 and enrolled, 0 or -5 is WatchPlayback.
        MainAction action;
        // Empty in the None rows. Before the start the price changes the title but not the action:
        // 500 gives "立即报名" and 0 gives "免费报名", both Enrol.
        const char* title;
    };
    // Several rows exist to pin the order of the rules. An owner with a scheduled live gets Enter
    // outside a room but nothing inside one. An owner whose live is over gets nothing, although
    // the same facts let another viewer watch the playback. Broadcasting gives Enter even with a
    // price unpaid, and a status the rules do not know ends in Enter too.
    const Case cases[] = {
        {"in a room", {MVLiveStatusLiving}, true, false, MainAction::None, ""},
        {"in a room, owner", {MVLiveStatusNotLiving}, true, true, MainAction::None, ""},
        {"owner, over", {MVLiveStatusOver, 1, true}, false, true, MainAction::None, ""},
        {"owner, ended display", {MVLiveStatusNotLiving, 1}, false, true, MainAction::Enter, "进入直播间"},
        {"owner, scheduled", {MVLiveStatusNotLiving}, false, true, MainAction::Enter, "进入直播间"},
        {"broadcasting, not enrolled",
         {MVLiveStatusLiving, 0, false, 500},
         false,
         false,
         MainAction::Enter,
         "进入直播间"},
        {"paid playback", {MVLiveStatusOver, 1, true, 500}, false, false, MainAction::BuyPlayback, "立即购买"},
        {"paid playback, enrolled",
         {MVLiveStatusOver, 1, true, 500, true},
         false,
         false,
         MainAction::WatchPlayback,
         "观看回放"},
        {"free playback", {MVLiveStatusOver, 1, true, 0}, false, false, MainAction::WatchPlayback, "观看回放"},
        {"negative price playback",
         {MVLiveStatusOver, 0, true, -5},
         false,
         false,
         MainAction::WatchPlayback,
         "观看回放"},
        {"over, no playback", {MVLiveStatusOver}, false, false, MainAction::None, ""},
        {"ended display, no playback", {MVLiveStatusNotLiving, 1}, false, false, MainAction::None, ""},
        {"scheduled, paid", {MVLiveStatusNotLiving, 0, false, 500}, false, false, MainAction::Enrol, "立即报名"},
        {"scheduled, free", {MVLiveStatusNotLiving, 0, false, 0}, false, false, MainAction::Enrol, "免费报名"},
        {"scheduled, enrolled",
         {MVLiveStatusNotLiving, 0, false, 500, true},
         false,
         false,
         MainAction::Enter,
         "进入直播间"},
        {"unknown status", {7}, false, false, MainAction::Enter, "进入直播间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto live = liveWith(c.facts);
        auto button = MVLiveDetailRules::mainButton(live.get(), c.inRoom, c.owner);
        EXPECT_EQ(button.action, c.action);
        EXPECT_EQ(button.title, c.title);
        // Ties hidden() to the action, so a button without an action cannot stay visible.
        EXPECT_EQ(button.hidden(), c.action == MainAction::None);
    }
    // A missing live has to hide the button. A default LiveFacts with the same two flags would
    // offer the free enrolment instead.
    EXPECT_TRUE(MVLiveDetailRules::mainButton(nullptr, false, false).hidden());
}

TEST_F(LiveDetailRulesTest, TheHeaderStateFollowsTheFirstMatchingLine) {
    struct Case {
        const char* name;
        LiveFacts facts;
        const char* text; // nullptr: the start time's line
        ui::Color color;
        const char* icon;
    };
    const ui::Color white = ui::Color::whiteColor();
    // The ended display is looked at before the status: a live still marked as broadcasting shows
    // "已结束", or "回放" if it can be played back. Without that display, broadcasting wins over
    // playback, so the third row shows "直播中" although playback is allowed.
    const Case cases[] = {
        {"ended display with playback",
         {MVLiveStatusLiving, 1, true},
         "回放",
         MVPalette::kOrange,
         "icon_live_state_not_start"},
        {"ended display", {MVLiveStatusLiving, 1}, "已结束", white, "icon_live_state_end"},
        {"broadcasting", {MVLiveStatusLiving, 0, true}, "直播中", white, "icon_live_state_living"},
        {"scheduled", {MVLiveStatusNotLiving}, nullptr, MVPalette::kOrange, "icon_live_state_not_start"},
        {"over with playback", {MVLiveStatusOver, 0, true}, "回放", MVPalette::kOrange, "icon_live_state_not_start"},
        {"over", {MVLiveStatusOver}, "已结束", white, "icon_live_state_end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle liveWith returns is a temporary that lasts to the end of this statement, long
        // enough for the reference passed in.
        auto state = MVLiveDetailRules::headerState(*liveWith(c.facts));
        // liveWith sets no start time, so the scheduled row has no text to compare in full and
        // only its ending is checked.
        if (c.text)
            EXPECT_EQ(state.text, c.text);
        else
            EXPECT_TRUE(state.text.ends_with(" 开播")) << state.text;
        EXPECT_EQ(state.color, c.color);
        EXPECT_EQ(state.icon, c.icon);
    }
}

TEST_F(LiveDetailRulesTest, TheSpectatorStatusTable) {
    using MVLiveDetailRules::TipPosition;
    struct Case {
        int64_t status;
        bool followed;
        bool followHidden;
        TipPosition position;
        // No value and an empty text are different results: Stopping gives no tip at all, while
        // both watching states give an empty one.
        std::optional<std::string> tip;
        // Three results, not two: Waiting and Stopping say nothing about the avatar, watching
        // hides it, and connecting or ended shows it.
        std::optional<bool> avatarShown;
        bool landscape;
    };
    // Being followed matters in the two Ended rows: a viewer who does not follow yet gets the
    // follow button and the raised tip, one who does keeps the button hidden and the tip in the
    // centre.
    const Case cases[] = {
        {MVLiveSpectatorStatusWaiting, false, true, TipPosition::Centre, "主播没有开启直播", std::nullopt, false},
        {MVLiveSpectatorStatusConnecting, false, true, TipPosition::Centre, "正在连接中...", true, false},
        {MVLiveSpectatorStatusWatching, false, true, TipPosition::Centre, "", false, true},
        {MVLiveSpectatorStatusWatchingAgain, true, true, TipPosition::Centre, "", false, true},
        {MVLiveSpectatorStatusReconnecting, false, true, TipPosition::Centre, "连接断开，正在重连中...", true, false},
        {MVLiveSpectatorStatusStopping, false, true, TipPosition::Centre, std::nullopt, std::nullopt, false},
        {MVLiveSpectatorStatusEnded, false, false, TipPosition::Raised, "主播已退出直播间", true, false},
        {MVLiveSpectatorStatusEnded, true, true, TipPosition::Centre, "主播已退出直播间", true, false},
    };
    for (const auto& c : cases) {
        // Puts both inputs into one number, so the two Ended rows can be told apart in a failure:
        // a status of 3 would read 30 when not followed and 31 when followed.
        SCOPED_TRACE(c.status * 10 + c.followed);
        auto display = MVLiveDetailRules::spectatorDisplay(c.status, c.followed);
        EXPECT_EQ(display.followHidden, c.followHidden);
        EXPECT_EQ(display.tipPosition, c.position);
        EXPECT_EQ(display.tip, c.tip);
        EXPECT_EQ(display.infoAvatarAndNameShown, c.avatarShown);
        EXPECT_EQ(display.removeWhiteboard, c.status == MVLiveSpectatorStatusEnded);
        // Landscape depends on the status alone and is allowed in the two watching states.
        EXPECT_EQ(MVLiveDetailRules::spectatorAllowsLandscape(c.status), c.landscape);
    }
}
