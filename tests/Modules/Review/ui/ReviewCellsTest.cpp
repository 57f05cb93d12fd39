// The comment rows and the thread's header row: the row heights for text, reply prefix and voice clip, the delete
// menu offered only to the author at the start of a long press, the avatar's page, the header's count and write
// button, and pictures of the rows.

#include "Modules/ShellTest.h"
#include "support/NotificationRecorder.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVReviewCell.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "ui/MenuController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds comments by hand and shows them in rows on a phone-sized window, without a server.
// cellPerson() and cellReview() make the models, and place() fills a row, gives it the height the
// row type computes for that comment and puts it in the home view, so the height rule and the
// layout are tested against each other. The account's id and sign-in flag decide who is offered
// the delete menu, and a recording delegate shows what was asked for. The menu and the avatar's
// route are shared by the whole process, so the fixture resets both after each test.
std::shared_ptr<MVUserModel> cellPerson(int64_t mid, const std::string& name) {
    auto user = MVUserModel::create();
    user->mid = mid;
    user->name = name;
    return user;
}

// An author of 0 leaves the sender null, which stands for a comment without a person. Length and
// address of the clip are set independently, so a test can give one without the other. With
// answersBo the comment replies to user 12, and the row puts a prefix with that name before the
// text.
std::shared_ptr<MVReviewModel> cellReview(int64_t author, const std::string& text, int64_t seconds = 0,
                                          const std::string& audio = "", bool answersBo = false) {
    auto review = MVReviewModel::create();
    review->reviewId = 90;
    review->userId = author;
    review->sendUser = author > 0 ? cellPerson(author, "Ann") : nullptr;
    review->text = text;
    review->audioDuration = seconds;
    review->audioUrl = audio;
    review->createdTime = 1700000000;
    if (answersBo) {
        review->replyUserId = 12;
        review->replyUser = cellPerson(12, "Bo");
    }
    return review;
}

// Records which cells asked for a deletion. The pointers do not own the cells and serve only for
// comparison, so they are used while the test still holds the cell.
class DeleteRecorder : public MVReviewCellDelegate {
public:
    void deleteAtReviewCell(MVReviewCell& cell) override { asked.push_back(&cell); }
    std::vector<MVReviewCell*> asked;
};

} // namespace

// Gives each test a phone window with a home screen on a navigation stack, where rows are placed
// directly and no table is involved.
class ReviewCellsTest : public ShellTest {
protected:
    // Idiom, size and scale are fixed before the window is made, because the expected heights and
    // the pictures belong to a screen of 375 by 667.
    void SetUp() override {
        ShellTest::SetUp();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        window->setBackgroundColor(ui::Color::whiteColor());
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    // The route's maker may hold a reference to a local of the test that has just ended, so it is
    // cleared before anything can call it again. An open menu would be visible to the next test as
    // well.
    void TearDown() override {
        ui::MenuController::shared().setMenuVisible(false);
        MVUserPageRoute::setUserDetailControllerMaker({});
        driver.reset();
        window.reset();
        ShellTest::TearDown();
    }

    // A row placed in the screen at y, as tall as it says.
    std::shared_ptr<MVReviewCell> place(const std::shared_ptr<MVReviewModel>& review, double y,
                                        const std::shared_ptr<MVReviewCellDelegate>& delegate = nullptr) {
        auto cell = ui::View::create<MVReviewCell>();
        cell->setCellWithReview(review, delegate);
        cell->setFrame({0, y, 375, MVReviewCell::cellHeightWithReview(*review)});
        home->view()->addSubview(cell);
        window->layoutIfNeeded();
        return cell;
    }

    // Gives the path of the picture, or an empty string when it could not be written, so callers
    // only check that the result is not empty.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::shared_ptr<MVViewController> home;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(ReviewCellsTest, RowHeightsFollowTheTextThePrefixAndTheClip) {
    const std::string longText(300, 'w');
    struct Case {
        const char* name;
        std::shared_ptr<MVReviewModel> review;
        std::string content;
        bool voice;
        double fixedPart; // the height besides the text's
    };
    // The fixed part is 75, plus 30 for a clip, plus 10 between clip and text when both are there:
    // 75, 105 or 115. A clip counts only with an address and at least one second. The voice answer
    // has no text of its own, but its reply prefix is content, so it gets 115 and not 105.
    const Case cases[] = {
        {"nothing", cellReview(11, ""), "", false, 75},
        {"text", cellReview(11, "Nice song"), "Nice song", false, 75},
        {"long text", cellReview(11, longText), longText, false, 75},
        {"voice", cellReview(11, "", 3, "http://voice/a.aac"), "", true, 105},
        {"text and voice", cellReview(11, "Listen", 61, "http://voice/a.aac"), "Listen", true, 115},
        {"voice of 0 s", cellReview(11, "x", 0, "http://voice/a.aac"), "x", false, 75},
        {"voice without address", cellReview(11, "x", 4, ""), "x", false, 75},
        {"written answer", cellReview(11, "Thanks", 0, "", true), "回复Bo：Thanks", false, 75},
        {"voice answer", cellReview(11, "", 2, "http://voice/b.aac", true), "回复Bo：", true, 115},
    };
    auto cell = place(cellReview(11, "first"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVReviewCell::contentTextWithReview(*c.review), c.content);
        // Empty content counts as 0 and is not measured, so a row without text keeps just its
        // fixed part.
        const double textHeight = c.content.empty() ? 0 : MVReviewCell::contentLabelHeightWithText(c.content);
        EXPECT_EQ(MVReviewCell::cellHeightWithReview(*c.review), c.fixedPart + textHeight);
        // One row shows every case in turn, as a table reuses it.
        cell->setCellWithReview(c.review, nullptr);
        cell->setFrame({0, 0, 375, MVReviewCell::cellHeightWithReview(*c.review)});
        window->layoutIfNeeded();
        EXPECT_EQ(cell->contentLabel()->isHidden(), c.content.empty());
        EXPECT_EQ(cell->contentLabel()->text(), c.content);
        EXPECT_EQ(cell->contentLabelHeight(), textHeight);
        EXPECT_EQ(cell->bnVoice()->isHidden(), !c.voice);
        EXPECT_EQ(cell->bnVoiceHeight(), c.voice ? 30 : 0);
        EXPECT_EQ(cell->bnVoiceTop(), c.voice && !c.content.empty() ? 10 : 0);
        if (c.voice) {
            EXPECT_EQ(cell->bnVoice()->voiceUrl(), std::optional<std::string>(c.review->audioUrl));
            // The clip sits under the text, 10 apart, and the row ends 10 below it.
            EXPECT_EQ(cell->bnVoice()->frame().maxY() + 10, MVReviewCell::cellHeightWithReview(*c.review));
        }
    }
    // Wrapped text is taller than one line, and every height is whole.
    const double oneLine = MVReviewCell::contentLabelHeightWithText("w");
    // 300 letters cannot fit in one line of a 375 wide row, so a result near a single line would
    // mean the text was measured without wrapping.
    EXPECT_GT(MVReviewCell::contentLabelHeightWithText(longText), 2 * oneLine);
    EXPECT_EQ(oneLine, static_cast<int64_t>(oneLine));
}

TEST_F(ReviewCellsTest, NumbersAtTheEdgesAndBrokenTextStillMakeARow) {
    // The same number is used as clip length and as creation time, so both are formatted at the
    // limits. The bytes FF and FE never occur in valid UTF-8, so the text cannot be decoded as it
    // stands.
    for (const int64_t number : {INT64_MAX, INT64_MIN, int64_t{-1}}) {
        SCOPED_TRACE(number);
        auto review = cellReview(11, std::string("bad \xff\xfe bytes"), number, "http://voice/a.aac");
        review->createdTime = number;
        const double height = MVReviewCell::cellHeightWithReview(*review);
        EXPECT_GE(height, 75);
        auto cell = place(review, 0);
        // Only the largest number counts as a clip; the two negative ones hide the button although
        // there is an address.
        EXPECT_EQ(cell->bnVoice()->isHidden(), number < 1);
        // Taking the picture forces the row to be drawn, so broken text and extreme numbers go
        // through rendering and not only through measuring.
        EXPECT_FALSE(screenshot("review-row-edge").empty());
        cell->removeFromSuperview();
    }
}

TEST_F(ReviewCellsTest, OnlyTheSignedInAuthorIsOfferedDeleteOncePerPress) {
    struct Case {
        const char* name;
        int64_t mid;
        bool user;
        int64_t author;
        bool offered;
    };
    // Matching ids are not enough. A guest with id 11 is not offered the deletion of comment
    // author 11, and 0 equal to 0 must not make a comment without an author belong to whoever has
    // no id.
    const Case cases[] = {
        {"own comment", 11, true, 11, true},    {"someone else's", 11, true, 12, false},
        {"a guest's id", 11, false, 11, false}, {"nobody signed in, no author", 0, true, 0, false},
        {"nobody at all", 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account->midValue = c.mid;
        account->userSignIn = c.user;
        auto delegate = std::make_shared<DeleteRecorder>();
        auto cell = place(cellReview(c.author, "Nice"), 100, delegate);
        // Created just before the press, so it counts only this press. One notification shows that
        // the menu is opened once, however long the finger stays down.
        testing_support::NotificationRecorder shown({ui::kMenuControllerWillShowMenuNotification});
        ASSERT_TRUE(driver->longPress(cell, 1.5));
        driver->runUntilIdle();
        auto& menu = ui::MenuController::shared();
        EXPECT_EQ(menu.isMenuVisible(), c.offered);
        EXPECT_EQ(shown.count(ui::kMenuControllerWillShowMenuNotification), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_EQ(menu.visibleItemTitles(), std::vector<std::string>{"删除"});
            EXPECT_TRUE(menu.performItem("删除"));
            ASSERT_EQ(delegate->asked.size(), 1u);
            EXPECT_EQ(delegate->asked[0], cell.get());
        }
        // Checked for the refused cases as well, where the delegate must not have been asked at
        // all.
        EXPECT_TRUE(delegate->asked.size() == (c.offered ? 1u : 0u));
        // The menu is shared by all the rows, so it is hidden here; otherwise the next case could
        // find it open and mistake it for its own.
        menu.setMenuVisible(false);
        cell->removeFromSuperview();
    }
    auto cell = ui::View::create<MVReviewCell>();
    // The row accepts its own action and refuses the standard copy, delete and select-all, which
    // keeps the menu down to the single title checked above.
    EXPECT_TRUE(cell->canPerformAction("onDelete:"));
    for (const char* action : {ui::kEditActionCopy, ui::kEditActionDelete, ui::kEditActionSelectAll})
        EXPECT_FALSE(cell->canPerformAction(action));
}

TEST_F(ReviewCellsTest, TheAvatarOpensTheCommentersPageWhenThereIsOne) {
    std::vector<int64_t> opened;
    // Stands in for the real user page: it notes whose page was asked for and returns an empty
    // screen. Two controllers on the stack afterwards mean that the screen was pushed on top of
    // home.
    MVUserPageRoute::setUserDetailControllerMaker([&](const std::shared_ptr<QBModel>& user) {
        opened.push_back(std::static_pointer_cast<MVUserModel>(user)->mid);
        return std::make_shared<MVViewController>();
    });
    auto cell = place(cellReview(11, "hi"), 0);
    ASSERT_TRUE(driver->tap(cell->avatarImageView()));
    driver->settle();
    EXPECT_EQ(opened, std::vector<int64_t>{11});
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    navigation->popViewControllerAnimated(false);
    driver->settle();
    auto anonymous = place(cellReview(0, "hi"), 200);
    EXPECT_EQ(anonymous->nameLabel()->text(), "");
    // Called directly, so the check does not depend on whether the picture takes taps. Without a
    // sender no page may be asked for, and the count stays at 1.
    anonymous->avatarClicked();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ReviewCellsTest, TheHeaderCountsAndShowsTheWriteButtonOnlyWithACallback) {
    auto header = MVReviewHeaderTableViewCell::cell();
    EXPECT_EQ(MVReviewHeaderTableViewCell::cellHeight(), 48);
    EXPECT_TRUE(header->titleLabel()->isHidden());
    EXPECT_TRUE(header->postReviewButton()->isHidden());
    EXPECT_EQ(header->postReviewButton()->titleForState(ui::ControlStateNormal), std::optional<std::string>("写评论"));
    header->setReviewCount(1);
    EXPECT_FALSE(header->titleLabel()->isHidden());
    EXPECT_EQ(header->titleLabel()->text(), "共1条评论");
    // Going back to 0 after 1 must hide the title again, so the label follows each new count and
    // not only the first.
    header->setReviewCount(0);
    EXPECT_TRUE(header->titleLabel()->isHidden());

    int taps = 0;
    header->setPostReviewTappedBlock([&] { ++taps; });
    EXPECT_FALSE(header->postReviewButton()->isHidden());
    // The header needs a frame and a place in the window before the driver can tap its button.
    header->setFrame({0, 0, 375, 48});
    header->setReviewCount(12);
    home->view()->addSubview(header);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(header->postReviewButton()));
    EXPECT_EQ(taps, 1);
    // An empty callback takes the button away again. The direct call below shows that a tap
    // arriving after that does nothing and does not reach the old callback.
    header->setPostReviewTappedBlock({});
    EXPECT_TRUE(header->postReviewButton()->isHidden());
    header->postReviewTapped();
    EXPECT_EQ(taps, 1);
}

TEST_F(ReviewCellsTest, RowsPicture) {
    auto header = MVReviewHeaderTableViewCell::cell();
    header->setReviewCount(4);
    header->setPostReviewTappedBlock([] {});
    header->setFrame({0, 64, 375, 48});
    home->view()->addSubview(header);
    // The header starts at 64 and is 48 high, so the first row begins at 112. Each further row
    // starts where the computed height of the one before ends, so a wrong height would show in the
    // picture as a gap or an overlap.
    double y = 112;
    for (const auto& review :
         {cellReview(11, "The animal song was lovely, my daughter sang it all evening long. "
                         "Thank you, Lily!"),
          cellReview(11, "", 2, "http://voice/b.aac", true), cellReview(12, "", 75, "http://v/c"), cellReview(0, "")}) {
        place(review, y);
        y += MVReviewCell::cellHeightWithReview(*review);
    }
    EXPECT_FALSE(screenshot("review-rows").empty());
}
