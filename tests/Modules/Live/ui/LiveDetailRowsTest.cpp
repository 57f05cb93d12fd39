// The detail page's rows: the reminder switch (optimistic, one request at a time, put back on a refusal), the
// folded description and the buyers' avatars that fit whole and are reused.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveDetailCell.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "platform/RunLoop.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace live_detail_rows {

constexpr char kSetNotify[] = "/mrapi/ugc/livecast/setnotify";

// Counts the cell's callbacks, so a test can tell a change the service accepted (notice goes to 1)
// from one that was shown and then put back (notice stays 0).
class Delegate : public MVLiveDetailCellDelegate {
public:
    void showAllClickedAtCell(MVLiveDetailCell&) override { ++showAll; }
    void noticeClickedAtCell(MVLiveDetailCell&) override { ++notice; }
    void unNoticeClickedAtCell(MVLiveDetailCell&) override { ++unNotice; }
    int showAll = 0, notice = 0, unNotice = 0;
};

class LiveDetailRowsTest : public LiveUITest {
protected:
    void TearDown() override {
        // Toasts still up would be read by the next test.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        LiveUITest::TearDown();
    }

    // A live that another person's viewer can still be reminded of: it starts 86400 seconds, one
    // day, ahead of the main loop's clock, and its owner 3001 is not the signed-in account. The
    // duration is in seconds, so 3600 reads as 60 minutes in the cell.
    std::shared_ptr<MVLiveModel> scheduled() {
        auto live = MVLiveModel::create();
        live->liveId = 8001;
        live->ownerId = 3001;
        live->duration = 3600;
        live->price = 990;
        live->startTime = static_cast<int64_t>(platform::RunLoop::main().clock().now()) + 86400;
        return live;
    }
    // Compares the whole text with every toast still up, because one tap can raise two: the hint
    // about the message and then the refusal.
    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }
};

TEST_F(LiveDetailRowsTest, TheReminderSendsOneRequestAndARefusalPutsItBack) {
    auto live = scheduled();
    auto delegate = std::make_shared<Delegate>();
    auto cell = MVLiveDetailCell::cell();
    cell->setDelegate(delegate);
    cell->setCellWithLive(live);
    EXPECT_FALSE(cell->bnNotice()->isHidden());
    EXPECT_EQ(cell->bnNotice()->titleForState(ui::ControlStateNormal), "通知我");
    EXPECT_EQ(cell->timeContentLabel()->text(), "60分钟");

    // The non-zero code makes this a refusal, and its message is the toast waited for below. The
    // reply is set before the tap that sends the request.
    service->on(kSetNotify, FakeReply::envelope(json::object(), 7, "稍后再试"));
    cell->onNotice();
    EXPECT_TRUE(toastShown("会在直播开始前半小时短信通知用户"));
    // Read before the loop runs again, so the flag and the title are the ones set ahead of the
    // answer.
    EXPECT_TRUE(live->isNotice);
    EXPECT_EQ(cell->bnNotice()->titleForState(ui::ControlStateNormal), "取消通知");
    // The second tap waits for the first answer.
    cell->onNotice();
    // The refusal's toast shows that the answer has been handled. The request count and the
    // restored flag mean nothing before that, so the test stops here if it does not come.
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("稍后再试"); }));
    EXPECT_EQ(service->requestsTo(kSetNotify).size(), 1u);
    EXPECT_FALSE(live->isNotice);
    EXPECT_FALSE(cell->bnNotice()->isSelected());
    EXPECT_EQ(cell->bnNotice()->titleForState(ui::ControlStateNormal), "通知我");
    // A refused change is not reported to the delegate.
    EXPECT_EQ(delegate->notice, 0);

    // The path now answers with success. The next tap sends a request again, which shows that the
    // refusal ended the wait that swallowed the second tap: one refused and one accepted make the
    // two counted below.
    service->on(kSetNotify, FakeReply::envelope());
    cell->onNotice();
    ASSERT_TRUE(loop().runUntil([&] { return delegate->notice == 1; }));
    EXPECT_TRUE(live->isNotice);
    EXPECT_EQ(service->requestsTo(kSetNotify).size(), 2u);
}

TEST_F(LiveDetailRowsTest, TheReminderHidesForTheOwnerAndAfterTheStart) {
    auto live = scheduled();
    auto cell = MVLiveDetailCell::cell();
    live->ownerId = 3100; // the signed-in account
    cell->setCellWithLive(live);
    EXPECT_TRUE(cell->bnNotice()->isHidden());
    // With another owner and the reminder already asked for, the start one second in the past is
    // the one reason left to hide the switch.
    live->ownerId = 3001;
    live->isNotice = true;
    live->startTime = static_cast<int64_t>(platform::RunLoop::main().clock().now()) - 1;
    cell->setCellWithLive(live);
    EXPECT_TRUE(cell->bnNotice()->isHidden());
}

TEST_F(LiveDetailRowsTest, ALongDescriptionFoldsToFiveLines) {
    auto cell = MVLiveDetailCell::cell();
    const auto font = ui::Font::systemFontOfSize(14);
    // Has to equal the width the cell gives the description, or the measured heights differ: 375 -
    // 45 - 31 = 299 with the phone's title column.
    const double width = 375 - 45 - MVLiveDetailCell::titleColumnWidth();
    // Lines of one short word each: n lines measure n line heights.
    auto lines = [](int n) {
        std::string text = "a";
        for (int i = 1; i < n; ++i)
            text += "\na";
        return text;
    };
    struct Case {
        int lines;
        bool folded;
    };
    // Five lines is the longest text that stays whole and six the shortest that folds. One cell
    // takes both lives, so filling it has to work out the folding anew.
    for (const auto& c : {Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(c.lines);
        auto live = scheduled();
        live->brief = lines(c.lines);
        cell->setCellWithLive(live);
        const double measured = UILabelQBAdditions::calculateHeightWithText(*live->brief, font, width);
        EXPECT_EQ(cell->showAllLabel()->isHidden(), !c.folded);
        EXPECT_EQ(cell->bnShowAll()->isHidden(), !c.folded);
        // A folded text is exactly five line heights, not rounded; a whole one is its measured
        // height rounded up.
        EXPECT_DOUBLE_EQ(cell->briefHeight(), c.folded ? 5 * font.lineHeight() : std::ceil(measured));
        // The space below grows from 15 to 39 while the label for unfolding is shown.
        EXPECT_DOUBLE_EQ(cell->briefBottom(), c.folded ? 39 : 15);
    }
    // The cell still holds the six-line live of the last case. Unfolding hides the label but
    // leaves its button, and the space below goes back to 15.
    cell->onShowAll();
    EXPECT_TRUE(cell->isShowAll());
    EXPECT_TRUE(cell->showAllLabel()->isHidden());
    EXPECT_FALSE(cell->bnShowAll()->isHidden());
    EXPECT_DOUBLE_EQ(cell->briefBottom(), 15);
}

TEST_F(LiveDetailRowsTest, OnlyWholeAvatarsShowAndLayoutsReuseThem) {
    auto live = scheduled();
    // More buyers than a row can hold: at the phone's step of 42, thirty would need 1260 points of
    // a row 375 wide.
    for (int i = 0; i < 30; ++i) {
        auto user = MVUserModel::create();
        user->mid = 5000 + i;
        live->buyers.push_back(user);
    }
    // The number shown comes from this count and not from the thirty users in the list.
    live->buyCount = 12345;
    auto cell = MVLiveBuyersCell::cell();
    cell->setCellWithLive(live);
    // No table sizes this cell, so its frame and its content view's are set by hand; the number of
    // avatars depends on the width.
    cell->setFrame({0, 0, 375, MVLiveBuyersCell::cellHeight()});
    cell->contentView()->setFrame(cell->bounds());
    cell->layoutSubviews();
    const double start = cell->buyersTitleLabel()->frame().maxX() + 15;
    // Counts whole steps between the title and the number; the cast drops the rest. With 200
    // points free and a step of 42, 4.76 becomes 4.
    const auto fit = static_cast<size_t>((cell->numLabel()->frame().minX() - start) / MVLiveBuyersCell::avatarStep());
    ASSERT_EQ(cell->avatarImageViews().size(), fit);
    EXPECT_LT(fit, live->buyers.size());
    EXPECT_EQ(cell->numLabel()->text(), MVUtils::readableNumberWithNumber(12345));
    // A copy, so that two more layouts can be compared with it: they have to give the same views
    // in the same order and leave none over.
    const auto first = cell->avatarImageViews();
    cell->layoutSubviews();
    cell->layoutSubviews();
    EXPECT_EQ(cell->avatarImageViews(), first);
    EXPECT_TRUE(cell->avatarImageViewsCache().empty());
    // Fewer buyers: the rest wait in the cache.
    live->buyers.resize(2);
    cell->setCellWithLive(live);
    cell->layoutSubviews();
    EXPECT_EQ(cell->avatarImageViews().size(), 2u);
    // No view is lost: two in use and fit - 2 in the cache are the fit views made at first.
    EXPECT_EQ(cell->avatarImageViewsCache().size(), fit - 2);
}

} // namespace live_detail_rows

namespace live_detail_rows {

TEST_F(LiveDetailRowsTest, SizesFollowTheDevice) {
    struct Case {
        bool pad;
        double rowHeight, side, step, titleWidth;
    };
    // On both devices the step is the avatar's side plus 15: 27 + 15 = 42 and 36 + 15 = 51.
    for (const auto& c : {Case{false, 38, 27, 42, 31}, Case{true, 50, 36, 51, 37}}) {
        SCOPED_TRACE(c.pad);
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        EXPECT_EQ(MVLiveBuyersCell::cellHeight(), c.rowHeight);
        EXPECT_EQ(MVLiveBuyersCell::avatarSide(), c.side);
        EXPECT_EQ(MVLiveBuyersCell::avatarStep(), c.step);
        EXPECT_EQ(MVLiveDetailCell::titleColumnWidth(), c.titleWidth);
    }
    // The idiom belongs to the shared main screen, and the other tests' widths count on a phone.
    // The checks above are EXPECTs, so a wrong size does not skip this line.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

} // namespace live_detail_rows
