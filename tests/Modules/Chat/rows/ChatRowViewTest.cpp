// Chat row views: registration and reuse in a table, the fill of a row, bubble masks and outlines, the menu and
// taps reaching the host, the bubbles' own fills, the row height cache, and a picture of every kind.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatMessage.h"
#include "ChatRows/MVChatBaseCell.h"
#include "ChatRows/MVChatCellHelper.h"
#include "ChatRows/MVChatCellModel.h"
#include "ChatRows/MVChatContentView.h"
#include "ChatRows/MVChatRowHeightCache.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Skin/QBSkin.h"
#include "RoutingUI/MVActionWebViewController.h"

#include "ui/MenuController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Turns the row's callbacks into short strings such as "image 2", the action and the message type,
// so a test can compare what reached the host, and in which order, in one check. Copying is noted
// with the text itself.
class CellRecorder : public MVChatBaseCellDelegate {
public:
    void deleteAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override { log("delete", m); }
    void translateAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override { log("translate", m); }
    void copyAtCell(MVChatBaseCell&, const std::string& text) override { calls.push_back("copy " + text); }
    void resendClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override { log("resend", m); }
    void imageClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override { log("image", m); }
    void voiceClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override { log("voice", m); }
    void contentClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override { log("content", m); }
    void transferClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& m) override {
        log("transfer", m);
    }
    void log(const std::string& what, const std::shared_ptr<MVChatMessage>& m) {
        // A callback without a message is noted as -1, so it shows up as a failed comparison and
        // not as a crash.
        calls.push_back(what + " " + std::to_string(m ? m->messageType : -1));
    }
    std::vector<std::string> calls;
};

// A chat table as a host drives it: one model per message, refilled before every height and row.
class ChatSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(messages.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        return MVChatCellHelper::cellWithCellModel(modelAt(path.row), table, path, delegate);
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override {
        // Heights go through the cache and not straight to the helper, so measureCount can show
        // how many rows were really measured.
        return cache.cellHeightWithCellModel(*modelAt(path.row));
    }
    // Gives the one model kept for a message, brought up to date. Height and row both come through
    // here, so they are worked out from the same state.
    std::shared_ptr<MVChatCellModel> modelAt(long row) {
        const auto& m = messages[static_cast<size_t>(row)];
        // A reference to the map's slot: looking up a new message adds an empty pointer, and the
        // assignment below fills it in place. The class of the model is therefore chosen once per
        // message, and a later change of type or localType would need the entry removed.
        auto& model = models[m.get()];
        if (!model)
            model = MVChatCellHelper::cellModelWithMessage(*m);
        // Runs on each request, even for a model that exists, so that a change to the message or
        // to cellType is seen the next time the table asks.
        model->setWithMessage(m, sender, cellType, false, false);
        return model;
    }

    std::vector<std::shared_ptr<MVChatMessage>> messages;
    // Keyed by the bare address of the message, which keeps nothing alive. The messages list holds
    // the owners, so an entry is good only as long as its message stays in that list.
    std::map<const MVChatMessage*, std::shared_ptr<MVChatCellModel>> models;
    std::shared_ptr<MVUserModel> sender = MVUserModel::create();
    std::shared_ptr<CellRecorder> delegate = std::make_shared<CellRecorder>();
    MVChatRowHeightCache cache;
    // Read at each fill. A host that switches the style has to make the table ask again before the
    // change shows.
    int64_t cellType = MVChatCellTypeChat;
};

// Fixture for the rows as real views. Some tests build a single row with row(), others run a table
// through ChatSource, and those about taps put the views in a window and use a driver.
class ChatRowViewTest : public ShellTest {
protected:
    // The screen is shared between tests and some change it, so it is reset here. The recorder is
    // new for each test, so its list of calls starts empty. The account name is the one shown in
    // invitations sent by me.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        account->nameValue = "Me";
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        delegate = std::make_shared<CellRecorder>();
    }

    static std::shared_ptr<MVChatMessage> message(int64_t type, std::optional<std::string> content, bool sent,
                                                  int64_t chatType = MVChatTypeSingle) {
        // The counter is static, so ids stay different across the tests of one run and no two
        // messages built here can be taken for the same one.
        static int64_t nextId = 1;
        auto m = MVChatMessage::create();
        m->dbId = nextId++;
        m->messageId = m->dbId;
        m->chatType = chatType;
        m->messageType = type;
        m->content = std::move(content);
        // The sent group message is the single case with peerId 0; the condition covers both tests
        // before the choice is made. The sender below depends on the side alone.
        m->peerId = chatType == MVChatTypeGroup && sent ? 0 : kPeer;
        m->senderId = sent ? kMe : kPeer;
        // Starts as sent and read, so a plain row shows no spinner, resend button or unread dot.
        // Tests about those marks change the message afterwards.
        m->sendStatus = MVChatSendStatusSent;
        m->setIsRead(true);
        return m;
    }

    static std::shared_ptr<MVChatCellModel> model(const std::shared_ptr<MVChatMessage>& m,
                                                  int64_t cellType = MVChatCellTypeChat, bool showName = false,
                                                  std::shared_ptr<MVUserModel> sender = nullptr, bool isOwner = false) {
        auto cellModel = MVChatCellHelper::cellModelWithMessage(*m);
        // Takes the group owner mark as a parameter, which the row fill test needs for the owner
        // flag.
        cellModel->setWithMessage(m, sender ? sender : MVUserModel::create(), cellType, showName, isOwner);
        return cellModel;
    }

    // A row as the table makes it, filled and laid out at the phone's width.
    std::shared_ptr<MVChatBaseCell> row(const std::shared_ptr<MVChatCellModel>& cellModel) {
        std::shared_ptr<MVChatBaseCell> cell;
        // The side comes from the message, as it does in a table. Just the two sided rows are made
        // here; the tests that need a tip row get it from a table.
        if (cellModel->message()->isSend())
            cell = MVChatRightCell::cell();
        else
            cell = MVChatLeftCell::cell();
        // The fill comes before the frame and the layout, because it decides the widths and
        // heights that the layout then uses. Without the layout call the frames that tests read
        // would not be settled.
        cell->setCellWithCellModel(cellModel, delegate);
        cell->setFrame({0, 0, 375, MVChatCellHelper::cellHeightWithCellModel(*cellModel)});
        cell->layoutIfNeeded();
        return cell;
    }

    // One message of every kind.
    static std::vector<std::shared_ptr<MVChatMessage>> everyKind(bool sent) {
        // Gives ten new messages on each call, in a fixed order that tests depend on: the plain
        // text is at index 0, the voice clip at index 4 and the check-in share at the end. A new
        // kind has to be put in with those positions in mind.
        std::vector<std::shared_ptr<MVChatMessage>> list;
        list.push_back(message(1, "Hello, see https://example.com/lesson for today's words", sent));
        // A second text message, with its translation shown, so that the taller form of the text
        // bubble is present too.
        auto translated = message(1, "你好，今天学什么？", sent);
        translated->translatedText = "Hello, what do we learn today?";
        translated->isShowTranslatedText = true;
        list.push_back(translated);
        list.push_back(message(101, "系统消息：课程已开始", sent));
        list.push_back(message(2, json{{"tiny", {{"w", 300}, {"h", 200}, {"url", "t.jpg"}}}}.dump(), sent));
        list.push_back(message(3, json{{"duration", 30}, {"url", "v.aac"}}.dump(), sent));
        auto invite = message(4, json{{"name", "English Club"}, {"avatar", "g.jpg"}}.dump(), sent);
        // The received invitation takes its inviter's name from peerUser, so the user must be set
        // before a model is filled.
        invite->peerUser = MVUserModel::create();
        invite->peerUser->name = "Ann";
        list.push_back(invite);
        list.push_back(message(5, json{{"cn", 3}, {"callee", "Amy"}, {"mins", "20"}}.dump(), sent));
        list.push_back(message(9, json{{"amount", "¥10.00"}}.dump(), sent));
        list.push_back(message(16, json{{"title", "Ten phrases for the first lesson"}}.dump(), sent));
        list.push_back(message(
            17,
            json{{"check_in", {{"signcn", 3}, {"acc_duration", 125}}}, {"user", {{"id", 7}, {"name", "Lily"}}}}.dump(),
            sent));
        return list;
    }

    std::shared_ptr<CellRecorder> delegate;
};

// Follows the path a host uses: register, then ask the helper for a row by model. The row must
// have the class for its side, and hold the bubble class for its kind.
TEST_F(ChatRowViewTest, TableRegistersSeventeenIdentifiersAndHandsOutFilledRowsByKindAndSide) {
    ui::TableView table({0, 0, 375, 600});
    MVChatCellHelper::registerCellWithTableView(table);
    for (const auto& identifier : MVChatCellHelper::registeredReuseIdentifiers()) {
        SCOPED_TRACE(identifier);
        // Asks the table directly, without the helper, so an identifier that is in the list but
        // not registered with the table is found here.
        EXPECT_NE(table.dequeueReusableCellWithIdentifier(identifier), nullptr);
    }
    EXPECT_EQ(MVChatCellHelper::registeredReuseIdentifiers().size(), 17u);

    // An ordinary text type with localType 1 must come back as a tip row, so the row class cannot
    // be picked from the type alone.
    auto tip = message(1, "昨天 10:00", false);
    tip->localType = 1;
    auto tipRow = std::dynamic_pointer_cast<MVChatTipCell>(
        MVChatCellHelper::cellWithCellModel(model(tip), table, {0, 0}, delegate));
    ASSERT_TRUE(tipRow);
    EXPECT_EQ(tipRow->titleLabel()->text(), "昨天 10:00");

    auto sentText = std::dynamic_pointer_cast<MVChatRightCell>(
        MVChatCellHelper::cellWithCellModel(model(message(1, "hi", true)), table, {0, 1}, delegate));
    ASSERT_TRUE(sentText);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVChatTextContentView>(sentText->chatContentView()));
    auto receivedImage = std::dynamic_pointer_cast<MVChatLeftCell>(
        MVChatCellHelper::cellWithCellModel(model(message(2, "{}", false)), table, {0, 2}, delegate));
    ASSERT_TRUE(receivedImage);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVChatImageContentView>(receivedImage->chatContentView()));
    // The identifier joins side and kind, so a reused row already has the right bubble class
    // inside it.
    EXPECT_EQ(receivedImage->reuseIdentifier(), "MVChatLeftCell_MVChatImageContentView");
}

// Scrolls through a long chat and checks at each stop that every visible row shows its own
// message, sits on the right side and holds the right kind of bubble. A mistake in reuse would
// show as a mismatch here.
TEST_F(ChatRowViewTest, ScrollingReusesRowsWhoseBubblesAlwaysMatchTheirMessages) {
    auto window = testing_support::makePhoneWindow();
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(table);
    auto source = std::make_shared<ChatSource>();
    // Twenty rounds of ten kinds make 200 messages, with the side changing from round to round, so
    // reuse has to cope with both sides.
    for (int i = 0; i < 20; ++i)
        for (auto& m : everyKind(i % 2 == 0))
            source->messages.push_back(m);
    // The registration comes before the first layout, because that is when the table begins to ask
    // for rows.
    MVChatCellHelper::registerCellWithTableView(*table);
    table->setDataSource(source);
    table->setDelegate(source);
    table->layoutIfNeeded();
    std::set<const ui::TableViewCell*> rowsSeen;
    std::set<const MVChatContentView*> bubblesSeen;
    // Steps of 250 are shorter than the 667 points of the table, so each stop overlaps the one
    // before and no row is passed over. The content height is read again on each round.
    for (double y = 0; y < table->contentSize().height; y += 250) {
        table->setContentOffset({0, y});
        table->layoutIfNeeded();
        for (auto path : table->indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<MVChatBaseCell>(table->cellForRowAtIndexPath(path));
            ASSERT_TRUE(cell);
            const auto& m = source->messages[static_cast<size_t>(path.row)];
            // Compares the message pointers themselves, so a row still filled with an earlier
            // message fails even if the two texts are alike.
            EXPECT_EQ(cell->cellModel()->message(), m);
            EXPECT_EQ(cell->isRightCell(), m->isSend());
            // The part of the identifier after the underscore is the bubble class, so this
            // compares what the model asks for with what the row was registered for.
            EXPECT_EQ(MVChatContentViewHelper::contentViewClassName(
                          MVChatContentViewHelper::contentViewClassWithCellModel(*cell->cellModel())),
                      std::string(cell->reuseIdentifier()).substr(cell->reuseIdentifier().find('_') + 1));
            rowsSeen.insert(cell.get());
            bubblesSeen.insert(cell->chatContentView().get());
        }
    }
    // Two hundred rows pass by; only a screenful or two of rows (and bubbles) are ever built.
    EXPECT_LT(rowsSeen.size(), 60u);
    // One bubble per row: a row is given its bubble once and refills it on reuse. Building a new
    // one at each fill would push this count above the number of rows.
    EXPECT_EQ(bubblesSeen.size(), rowsSeen.size());
}

TEST_F(ChatRowViewTest, RowFillFollowsSideStyleNameLineAndSendState) {
    auto teacher = MVUserModel::create();
    teacher->identityType = 2;
    teacher->name = "Ms Wang";
    auto groupText = message(1, "hello", false, MVChatTypeGroup);
    groupText->isVip = true;
    groupText->isTranslating = true;
    // Name line, teacher, VIP mark, group owner and a running translation are all switched on
    // together, so each must find its place without hiding another.
    auto received = row(model(groupText, MVChatCellTypeChat, true, teacher, true));
    EXPECT_FALSE(received->nameLabel()->isHidden());
    EXPECT_EQ(received->nameLabelHeightCt, 16);
    EXPECT_FALSE(received->ownerFlagImageView()->isHidden());
    EXPECT_GT(received->ownerFlagWidthCt, 0);
    // A teacher shows the teacher flag whatever the VIP mark.
    EXPECT_FALSE(received->vipFlagImageView()->isHidden());
    EXPECT_EQ(received->vipFlagImageView()->image(), QBSkin::sharedManager()->imageForKey("icon_teacher_flag"));
    EXPECT_FALSE(received->bottomTitleLabel()->isHidden());
    EXPECT_EQ(received->bottomTitleLabel()->text(), "翻译中...");
    EXPECT_TRUE(received->bnResend()->isHidden());
    EXPECT_TRUE(received->activityIndicatorView()->isHidden());
    // The bubble sits under the name line, on the left, at the size the rules give.
    const auto size = MVChatBaseCell::chatContentViewSizeWithCellModel(*received->cellModel());
    // From the left, 50 is 10 of margin, 35 of avatar and a gap of 5. From the top it is 5 of
    // margin, 16 of name and a gap of 6; the 16 + 6 are the 22 points that the height rule adds
    // for a name line.
    EXPECT_EQ(received->containerView()->frame(), (ui::Rect{50, 5 + 16 + 6, size.width, size.height}));

    // Sent by me: no name line even when the host asks for names; the send state shows beside the bubble.
    auto mine = message(1, "hello", true, MVChatTypeGroup);
    mine->sendStatus = MVChatSendStatusSending;
    auto sending = row(model(mine, MVChatCellTypeChat, true));
    EXPECT_TRUE(sending->nameLabel()->isHidden());
    EXPECT_EQ(sending->nameLabelHeightCt, 0);
    EXPECT_FALSE(sending->activityIndicatorView()->isHidden());
    EXPECT_TRUE(sending->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(sending->bnResend()->isHidden());
    // The mirror image of the left side: the right edge is 375 - 10 - 35 - 5 = 325, so the avatar
    // fits beside the bubble.
    EXPECT_EQ(sending->containerView()->frame().maxX(), 375 - 10 - 35 - 5);
    mine->sendStatus = MVChatSendStatusFailed;
    // Fills the same row again and does not build another, so the spinner from the sending state
    // has to be put away by the fill itself.
    sending->setCellWithCellModel(model(mine), delegate);
    EXPECT_FALSE(sending->bnResend()->isHidden());
    EXPECT_TRUE(sending->activityIndicatorView()->isHidden());
    // A state the row does not know leaves both as they were.
    mine->sendStatus = 7;
    sending->setCellWithCellModel(model(mine), delegate);
    // Still visible from the failed state before it. This is the effect of sendStateLook giving no
    // value for status 7.
    EXPECT_FALSE(sending->bnResend()->isHidden());

    // The call screen: no avatar, no outline, the bubble from the side's edge.
    auto call = row(model(message(1, "hi", false), MVChatCellTypeCall));
    EXPECT_TRUE(call->avatarImageView()->isHidden());
    EXPECT_EQ(call->avatarImageViewWidthCt, 0);
    // The avatar's width is 0 and its gap of 5 is gone too, so the bubble moves from 50 to 10, the
    // bare margin.
    EXPECT_EQ(call->containerView()->frame().minX(), 10);
    // The outline image is gone in the call style but the mask below stays, so the bubble keeps
    // its shape without a line around it.
    EXPECT_EQ(call->chatContentStrokeImageView()->image(), nullptr);
    EXPECT_NE(call->containerView()->layer().mask(), nullptr);

    // An unplayed received voice clip shows its dot.
    auto voice = message(3, json{{"duration", 3}}.dump(), false);
    // The builder marks messages as read, so the clip has to be set back to unread before the row
    // is filled.
    voice->setIsRead(false);
    EXPECT_FALSE(row(model(voice))->unReadTipImageView()->isHidden());
}

// Reads real pixels from the mask and the outline, because the names of the images alone would not
// show that they were drawn at the bubble's size. A transfer is used since its height is fixed at
// 90 and its sent form has the grey outline.
TEST_F(ChatRowViewTest, BubbleIsCutToTheSideShapeAndOutlined) {
    for (bool sent : {false, true}) {
        SCOPED_TRACE(sent);
        auto cell = row(model(message(9, "{}", sent)));
        auto mask = cell->containerView()->layer().mask();
        ASSERT_NE(mask, nullptr);
        // The mask must cover the bubble exactly. A smaller one would cut the content, and a
        // larger one would place the rounded corners outside the bubble.
        EXPECT_EQ(mask->frame().size, (ui::Size{cell->chatContentViewWidthCt, 90}));
        auto bitmap = mask->contents();
        ASSERT_NE(bitmap, nullptr);
        const int w = bitmap->pixelWidth();
        const int h = bitmap->pixelHeight();
        // The bitmap is measured in pixels and the bubble in points, so the width is multiplied by
        // the screen's scale. The positions below are pixels as well.
        EXPECT_EQ(w, static_cast<int>(cell->chatContentViewWidthCt * ui::Screen::main().scale()));
        // The middle is kept; the corner beyond the rounding is cut, and so is the tail's side away from it.
        EXPECT_GT(bitmap->pixelAt(w / 2, h / 2)->a, 200);
        EXPECT_LT(bitmap->pixelAt(0, 0)->a, 20);
        // The tail is on the right for a sent bubble and on the left for a received one, so the
        // bottom corner to look at changes with the side.
        const int tailSideBottom = sent ? w - 1 : 0;
        EXPECT_LT(bitmap->pixelAt(tailSideBottom, h - 1)->a, 20);
        // A sent transfer takes the grey outline; the received one the left outline.
        const char* outline = sent ? "icon_chat_right_gray_stroke" : "icon_chat_left_stroke";
        auto shown = cell->chatContentStrokeImageView()->image();
        ASSERT_NE(shown, nullptr);
        // Drawn at the bubble's size from that skin image: its top edge's colour, nothing in the middle.
        EXPECT_EQ(shown->size(), (ui::Size{cell->chatContentViewWidthCt, 90}));
        auto skin = QBSkin::sharedManager()->imageForKey(outline);
        ASSERT_NE(skin, nullptr);
        // The middle of the top edge is straight line in the skin image and in the stretched one,
        // so its colour can be compared although the two differ in size.
        const auto skinEdge = skin->pixelAt(skin->pixelWidth() / 2, 0);
        const auto shownEdge = shown->pixelAt(shown->pixelWidth() / 2, 0);
        // Either pixel may be missing, so both are checked before their channels are read.
        ASSERT_TRUE(skinEdge && shownEdge);
        // Compares red, green, blue and alpha one by one and allows a difference of 2, which
        // leaves room for rounding while drawing.
        for (auto [a, b] : {std::pair{skinEdge->r, shownEdge->r}, std::pair{skinEdge->g, shownEdge->g},
                            std::pair{skinEdge->b, shownEdge->b}, std::pair{skinEdge->a, shownEdge->a}})
            EXPECT_NEAR(a, b, 2);
        EXPECT_EQ(shown->pixelAt(shown->pixelWidth() / 2, shown->pixelHeight() / 2)->a, 0);
    }
}

// Uses real touches through the driver, so hit testing and gesture set-up are part of what is
// tested and not just the callbacks. The calls collected by the recorder show what the host would
// receive.
TEST_F(ChatRowViewTest, MenuAndTapsReachTheHost) {
    auto window = testing_support::makePhoneWindow();
    window->makeKeyAndVisible();
    ui::TestDriver driver(window);
    auto text = message(1, "copy me", false);
    auto cell = row(model(text));
    // Gives the row a height of 80, which leaves the space from 100 downwards free for the rows
    // tapped later.
    cell->setFrame({0, 0, 375, 80});
    window->addSubview(cell);
    window->layoutIfNeeded();

    ASSERT_TRUE(driver.longPress(cell->containerView()));
    auto& menu = ui::MenuController::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    std::vector<std::string> items = {"翻译", "复制", "删除"};
    // The notes item belongs to the student edition and comes first, so the expected list depends
    // on which edition the tests were built or set up for.
    if (MVAppConfigManager::isStudent())
        items.insert(items.begin(), "添加到笔记");
    EXPECT_EQ(menu.visibleItemTitles(), items);
    // The mark over the bubble shows as long as the menu is open, and choosing an item must take
    // it away again.
    EXPECT_FALSE(cell->bnChatContentMark()->isHidden());
    EXPECT_TRUE(menu.performItem("复制"));
    EXPECT_TRUE(cell->bnChatContentMark()->isHidden());
    // The row answers for its own actions and refuses others, so standard items such as paste do
    // not get into this menu.
    EXPECT_TRUE(cell->canPerformAction("onCopy:"));
    EXPECT_FALSE(cell->canPerformAction("paste:"));
    // The recorder writes the word copy and then the text, so this is the text "copy me" with its
    // action in front.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"copy copy me"}));

    // A text bubble has no tap of its own; the others report by kind, the check-in not at all.
    EXPECT_FALSE(cell->chatContentStrokeImageView()->isUserInteractionEnabled());
    struct Case {
        int64_t type;
        std::vector<std::string> calls;
    };
    // The kinds match the routing in TapRoutingByMessageType. Type 5 expects an empty list: the
    // tap arrives, but nothing is reported to the host.
    const std::vector<Case> cases = {
        {2, {"image 2"}}, {3, {"voice 3"}}, {9, {"transfer 9"}}, {17, {"content 17"}}, {5, {}}, {21, {"content 21"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared for each case, because the recorder is shared by the rows and would still hold
        // the calls from the case before.
        delegate->calls.clear();
        auto tapped = row(model(message(c.type, "{}", true)));
        tapped->setFrame({0, 100, 375, tapped->frame().size.height});
        window->addSubview(tapped);
        window->layoutIfNeeded();
        // The tap goes to the outline view, which lies over the bubble and takes the touch for it.
        // This is also why its interaction was checked as off for the text bubble above.
        EXPECT_TRUE(driver.tap(tapped->chatContentStrokeImageView()));
        EXPECT_EQ(delegate->calls, c.calls);
        // Taken away again so that the next row, placed in the same spot, is the only one there.
        tapped->removeFromSuperview();
    }

    // The resend button reports its message.
    delegate->calls.clear();
    auto failed = message(2, "{}", true);
    failed->sendStatus = MVChatSendStatusFailed;
    auto resend = row(model(failed));
    window->addSubview(resend);
    window->layoutIfNeeded();
    // This row has the same origin as the text row but was added later, so it lies on top and gets
    // the tap.
    EXPECT_TRUE(driver.tap(resend->bnResend()));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resend 2"}));
}

// The gaps tested here are the other half of the size rule for text bubbles. If a gap changes
// without the size calculation, the text no longer fits the bubble that was measured for it.
TEST_F(ChatRowViewTest, TextBubbleGapsTranslationAndNotesMark) {
    auto m = message(1, "hello", true);
    m->translatedText = "你好";
    m->isShowTranslatedText = true;
    m->setIsAppendNote(true);
    auto cell = row(model(m));
    auto bubble = std::dynamic_pointer_cast<MVChatTextContentView>(cell->chatContentView());
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->originalTextLabel()->text(), "hello");
    EXPECT_FALSE(bubble->translatedTextLabel()->isHidden());
    EXPECT_FALSE(bubble->lineView()->isHidden());
    EXPECT_EQ(bubble->lineView()->backgroundColor(), ui::Color::fromHex(0x99C360));
    EXPECT_FALSE(bubble->appendNoteFlagImageView()->isHidden());
    EXPECT_EQ(bubble->originalTextLabelLeftGapCt, 12);
    // The tail side takes 20 and the notes mark another 11. With the 12 on the left this makes 43,
    // which is what the size rule takes off the maximum: 275 - 43 = 232.
    EXPECT_EQ(bubble->originalTextLabelRightGapCt, 20 + 11);
    EXPECT_EQ(bubble->appendNoteFlagImageViewRightGapCt, 13);
    // The text's frame stays inside the bubble.
    EXPECT_LE(bubble->originalTextLabel()->frame().maxX(), bubble->bounds().size.width);

    auto received = row(model(message(1, "hello", false)));
    auto plain = std::dynamic_pointer_cast<MVChatTextContentView>(received->chatContentView());
    EXPECT_TRUE(plain->translatedTextLabel()->isHidden());
    EXPECT_TRUE(plain->appendNoteFlagImageView()->isHidden());
    // On the received side the gaps are swapped, because the tail is on the left. The sum is still
    // 32, so both sides can use one size calculation.
    EXPECT_EQ(plain->originalTextLabelLeftGapCt, 20);
    EXPECT_EQ(plain->originalTextLabelRightGapCt, 12);
}

// Goes further than the size test for difficult text: it fills and lays out whole rows, so finding
// links and placing labels must also cope with 150 addresses, broken UTF-8 and an unbroken run of
// letters.
TEST_F(ChatRowViewTest, HostileTextFillsARowWithinItsBubble) {
    std::string flood;
    for (int i = 0; i < 150; ++i)
        flood += "http://a.example/" + std::to_string(i) + " ";
    const std::vector<std::string> texts = {flood, std::string("\xff\xfe\xc3(bad") + std::string(600, '\xe4'),
                                            std::string(3000, 'w')};
    for (const auto& text : texts) {
        // The length is enough to tell the cases apart and keeps thousands of characters out of a
        // failure message.
        SCOPED_TRACE(text.size());
        auto m = message(1, text, false, MVChatTypeGroup);
        m->translatedText = text;
        m->isShowTranslatedText = true;
        // Group message, name line and translation together give the tallest layout for a text, so
        // the labels have the most chances to leave the bubble.
        auto cell = row(model(m, MVChatCellTypeChat, true));
        auto bubble = std::dynamic_pointer_cast<MVChatTextContentView>(cell->chatContentView());
        ASSERT_TRUE(bubble);
        EXPECT_LE(cell->containerView()->frame().maxX(), 375);
        EXPECT_LE(bubble->originalTextLabel()->frame().maxX(), bubble->bounds().size.width);
        // The one point of slack allows for rounding between the measured text heights and the
        // laid-out labels.
        EXPECT_LE(bubble->translatedTextLabel()->frame().maxY(), bubble->bounds().size.height + 1);

        // Tips show the same text through a different row, which has no bubble to hold it, so they
        // are tried separately and come from a table.
        auto tip = message(102, text, false);
        ui::TableView table({0, 0, 375, 600});
        MVChatCellHelper::registerCellWithTableView(table);
        auto tipRow = MVChatCellHelper::cellWithCellModel(model(tip), table, {0, 0}, delegate);
        tipRow->setFrame({0, 0, 375, MVChatCellHelper::cellHeightWithCellModel(*model(tip))});
        tipRow->layoutIfNeeded();
        // The 16 points of padding remain even if the text should measure as nothing.
        EXPECT_GE(tipRow->frame().size.height, 16);
    }
}

// Goes past the check on the address to the effect: a refused link must leave the navigation stack
// alone, and an accepted one must push a web page.
TEST_F(ChatRowViewTest, TappedLinksOpenOnlyWebAddresses) {
    auto window = testing_support::makePhoneWindow();
    auto home = std::make_shared<MVViewController>();
    auto navigation = std::make_shared<MVNavigationController>(home);
    // The page opens on the navigation stack of the window, so the window needs a navigation
    // controller as its root before a link is opened.
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    ui::TestDriver driver(window);
    driver.settle();
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "tel:123", "www.example.com", "https://",
                                "http://exa mple.com"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(MVChatTextContentView::openLink(address));
    }
    // Checked after all the refused addresses, so a single page pushed by any of them would be
    // seen.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The scheme is in capitals here, so the comparison with https must ignore case.
    EXPECT_TRUE(MVChatTextContentView::openLink("HTTPS://example.com/a?b=1"));
    // Lets the push finish before the stack is counted.
    driver.settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVActionWebViewController>(navigation->topViewController()));
}

TEST_F(ChatRowViewTest, VoiceBubbleKeepsItsSideAndFollowsThePlayer) {
    auto sent = message(3, json{{"duration", 75}, {"url", "v.aac"}}.dump(), true);
    auto cell = row(model(sent));
    auto bubble = std::dynamic_pointer_cast<MVChatVoiceContentView>(cell->chatContentView());
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->durationLabel(), bubble->rightDurationLabel());
    EXPECT_TRUE(bubble->leftImageView()->isHidden());
    EXPECT_FALSE(bubble->rigntImageView()->isHidden());
    EXPECT_EQ(bubble->voiceState(), MVChatVoiceStateIdle);
    EXPECT_FALSE(bubble->imageView()->isAnimating());

    // Loading swaps the voice image for a turning one. Playing must undo this, so the two states
    // are tried one after the other on the same bubble.
    bubble->setVoiceState(MVChatVoiceStateLoading);
    EXPECT_FALSE(bubble->loadingImageView()->isHidden());
    EXPECT_TRUE(bubble->imageView()->isHidden());
    EXPECT_NE(bubble->loadingImageView()->layer().animationForKey("rotateAnimation"), nullptr);
    bubble->setVoiceState(MVChatVoiceStatePlaying);
    EXPECT_TRUE(bubble->loadingImageView()->isHidden());
    EXPECT_TRUE(bubble->imageView()->isAnimating());
    bubble->setVoiceState(9);
    // An unknown state is stored as given, but the views stay as they were, so the image is still
    // animating from the state before.
    EXPECT_EQ(bubble->voiceState(), 9);
    EXPECT_TRUE(bubble->imageView()->isAnimating());

    // A refill with a received clip (a wrongly reused row) keeps the side chosen first.
    bubble->setContentViewWithCellModel(*model(message(3, json{{"duration", 3}}.dump(), false)));
    EXPECT_EQ(bubble->durationLabel(), bubble->rightDurationLabel());
}

TEST_F(ChatRowViewTest, CheckInShareCountsStandOutInTheirText) {
    // The last entry of everyKind is the check-in share, so this line depends on that kind staying
    // at the end of the list.
    auto cell = row(model(everyKind(false).back()));
    auto bubble = std::dynamic_pointer_cast<MVChatCheckInShareContentView>(cell->chatContentView());
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->nameLabel()->text(), "Lily");
    EXPECT_EQ(bubble->dayLabel()->text(), "累积打卡3天");
    // The practice time in the message is 125 seconds; 125 / 60 is a little over 2, and only the
    // whole minutes are shown.
    EXPECT_EQ(bubble->timeLabel()->text(), "一共练习口语2分钟");
    auto time = MVChatCheckInShareContentView::countTextWithFormat("一共练习口语%@分钟", 2);
    // back() may not be called on an empty list, so the test stops here if the text has no runs.
    ASSERT_FALSE(time.runs().empty());
    // The number sits after six Chinese characters (six UTF-16 units), orange and larger; the later run wins.
    const auto& number = time.runs().back();
    EXPECT_EQ(number.location, 6u);
    EXPECT_EQ(number.length, 1u);
    EXPECT_EQ(number.attributes.color, ui::Color::fromHex(0xFF6600));
    EXPECT_EQ(number.attributes.font, ui::Font::systemFontOfSize(17));
    EXPECT_EQ(cell->containerView()->frame().size, (ui::Size{248, 135}));

    // In English the logo and the texts follow the language; the number still stands out.
    setChinese(false);
    auto english = row(model(everyKind(false).back()));
    auto englishBubble = std::dynamic_pointer_cast<MVChatCheckInShareContentView>(english->chatContentView());
    EXPECT_EQ(englishBubble->dayLabel()->text(), "Checked in 3 days in all");
    EXPECT_EQ(englishBubble->logoImageView()->image(), QBSkin::sharedManager()->imageForKey("icon_checkin_logo_en"));
    const auto& days = englishBubble->dayLabel()->attributedText()->runs().back();
    // "Checked in " is 7 letters, a space, 2 letters and a space, so the number begins at 11. The
    // place must be worked out from the text in use and not fixed for the Chinese one.
    EXPECT_EQ(days.location, 11u);
    EXPECT_EQ(days.attributes.color, ui::Color::fromHex(0xFF6600));
}

TEST_F(ChatRowViewTest, HeightCacheMeasuresOncePerMessageAndWidthAndAgainAfterAChange) {
    // A cache of its own, so measureCount starts at zero and counts just the calls of this test.
    MVChatRowHeightCache cache;
    auto m = message(1, "hello there", false);
    auto cellModel = model(m);
    const double first = cache.cellHeightWithCellModel(*cellModel);
    // The second request gives the same height without measuring, which the count of 1 below
    // confirms.
    EXPECT_EQ(cache.cellHeightWithCellModel(*cellModel), first);
    EXPECT_EQ(cache.measureCount(), 1u);

    // A translation starting adds the line under the bubble: the cached height would be wrong.
    m->isTranslating = true;
    cellModel->setWithMessage(m, MVUserModel::create(), MVChatCellTypeChat, false, false);
    // The cache has to notice the change by itself, since the test does not tell it to forget
    // anything. A stale answer would be 31 too small, and the line under the bubble would have no
    // room.
    EXPECT_EQ(cache.cellHeightWithCellModel(*cellModel), first + 31);
    EXPECT_EQ(cache.measureCount(), 2u);

    // Another screen width is another entry.
    ui::Screen::main().setSize({414, 736});
    // The height is compared with one measured directly by the helper. That direct call does not
    // go through the cache, so the count below rises by one and not by two.
    EXPECT_EQ(cache.cellHeightWithCellModel(*cellModel), MVChatCellHelper::cellHeightWithCellModel(*cellModel));
    EXPECT_EQ(cache.measureCount(), 3u);
}

TEST_F(ChatRowViewTest, OpeningALongChatAtItsEndMeasuresOnlyTheRowsShown) {
    auto window = testing_support::makePhoneWindow();
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(table);
    auto source = std::make_shared<ChatSource>();
    // A thousand rounds of ten kinds make 10,000 messages, so measuring them all would be far
    // above the limit at the end of the test.
    for (int i = 0; i < 1000; ++i)
        for (auto& m : everyKind(i % 2 == 0))
            source->messages.push_back(m);
    MVChatCellHelper::registerCellWithTableView(*table);
    // The estimate lets the table place rows without asking for their real heights first. The
    // small count at the end depends on it.
    table->setEstimatedRowHeight(80);
    table->setDataSource(source);
    table->setDelegate(source);
    table->layoutIfNeeded();
    // Jumps without animation, so the position is final once the following layout has run.
    table->scrollToRowAtIndexPath({0, static_cast<long>(source->messages.size() - 1)},
                                  ui::TableViewScrollPosition::Bottom, false);
    table->layoutIfNeeded();
    const auto shown = table->indexPathsForVisibleRows();
    ASSERT_FALSE(shown.empty());
    // Makes sure that the table really reached the end. Without this check a scroll that did
    // nothing would also give a small count.
    EXPECT_EQ(shown.back().row, static_cast<long>(source->messages.size() - 1));
    // The top screenful and the bottom one, never the ten thousand in between.
    EXPECT_LT(source->cache.measureCount(), 60u);
}

// Writes pictures for a person to look at; the test itself checks just that they could be saved.
// The chat holds one tip and then each kind twice, received and sent, which makes 21 rows.
TEST_F(ChatRowViewTest, ConversationPictureShowsEveryKindOnBothSides) {
    auto window = testing_support::makePhoneWindow();
    window->makeKeyAndVisible();
    ui::TestDriver driver(window);
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    table->setBackgroundColor(ui::Color::fromHex(0xF4F4F4));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    window->addSubview(table);
    auto source = std::make_shared<ChatSource>();
    auto tip = message(102, "下午 3:20", false);
    source->messages.push_back(tip);
    const auto received = everyKind(false);
    const auto sent = everyKind(true);
    for (size_t i = 0; i < received.size(); ++i) {
        source->messages.push_back(received[i]);
        source->messages.push_back(sent[i]);
    }
    // These two changes come after the messages were added, which works because the list shares
    // the same objects and no row is filled until the layout below. Index 0 is the plain text, now
    // with a resend button, and index 4 the voice clip, now with its unread dot.
    sent[0]->sendStatus = MVChatSendStatusFailed;
    received[4]->setIsRead(false);
    MVChatCellHelper::registerCellWithTableView(*table);
    table->setDataSource(source);
    table->setDelegate(source);
    table->layoutIfNeeded();
    // Three pages, so every kind is seen.
    EXPECT_TRUE(driver.savePng(testing_support::screenshotPath("chat_rows_top.png")));
    // 620 is less than the 667 points of the table, so the second picture repeats the last 47
    // points of the first and nothing between them is lost.
    table->setContentOffset({0, 620});
    table->layoutIfNeeded();
    EXPECT_TRUE(driver.savePng(testing_support::screenshotPath("chat_rows_middle.png")));
    // The largest offset that still fills the table, so the picture ends exactly with the last
    // row.
    table->setContentOffset({0, table->contentSize().height - 667});
    table->layoutIfNeeded();
    EXPECT_TRUE(driver.savePng(testing_support::screenshotPath("chat_rows_bottom.png")));

    // The call screen's translucent style, in a table of its own: a row keeps the bubble colour it was built with.
    table->removeFromSuperview();
    auto callTable = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    callTable->setBackgroundColor(ui::Color::fromHex(0x3A4A5A));
    callTable->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    window->addSubview(callTable);
    source->cellType = MVChatCellTypeCall;
    // Drops the models filled in the chat style, so the new table starts with new ones made for
    // the call style. The messages themselves are kept.
    source->models.clear();
    MVChatCellHelper::registerCellWithTableView(*callTable);
    callTable->setDataSource(source);
    callTable->setDelegate(source);
    callTable->layoutIfNeeded();
    EXPECT_TRUE(driver.savePng(testing_support::screenshotPath("chat_rows_call.png")));
}

} // namespace
