/*
 * Exercises the base view controllers through small concrete screens: a plain page, a list, a
 * grid, an input form and a settings table. A test typically fills its screen with data, hands it
 * to show(), which puts it in a navigation stack in the fixture's window, and then reads frames
 * and insets or sends touches through the driver. Data has to be in the screen before show(),
 * since showing loads the view and asks for its rows or tiles. The number 64 recurs as the height
 * the content leaves free for the screen's own bar. Two tests look at lifetimes instead: popped
 * screens and a dropped table holder must be released.
 */
#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Interface/Base/MVCustomCollectionViewController.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Base/MVTableViewHolder.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Interface/InterfaceTest.h"

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/InfiniteScrolling.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Bar = UIViewControllerCustomNavigationBar;
using BaseScreensTest = testing_support::InterfaceTest;

// One expected value for the plain view, the list, the grid and the holder's table, so a change of
// the background colour has to reach these places together.
const ui::Color kViewBackground = ui::Color::fromHex(0xF4F4F4);

// Shows the screen as the first of a navigation stack in the test window.
std::shared_ptr<MVNavigationController> show(const std::shared_ptr<ui::Window>& window,
                                             const std::shared_ptr<ui::ViewController>& screen,
                                             ui::TestDriver& driver) {
    // The order matters: becoming the root makes the screen load, running until idle lets queued
    // work finish, and the layout pass then gives final frames to compare. The stack is returned
    // for tests that push or pop afterwards; the others may drop it, because the window has it as
    // its root.
    auto nav = std::make_shared<MVNavigationController>(screen);
    window->setRootViewController(nav);
    driver.runUntilIdle();
    window->layoutIfNeeded();
    return nav;
}

// A profile page: a title, a right button and a few lines of text.
class ProfileScreen : public MVViewController {
public:
    // The base class runs first so that its own setup is done before the page adds to it. The
    // labels are 24 high and 36 apart, at y = 84, 120 and 156, which puts the first one 20 below a
    // 64 high bar.
    void viewDidLoad() override {
        MVViewController::viewDidLoad();
        Bar::qb_navigationItem(*this)->setTitle("个人资料");
        Bar::setRightBarButtonItemWithText(*this, "编辑", ui::Color::fromHex(0x333333), [] {});
        double y = 84;
        for (const char* text : {"昵称：Lily", "年级：三年级", "英语水平：入门"}) {
            auto label = ui::View::create<ui::Label>(ui::Rect{15, y, 345, 24});
            label->setText(text);
            label->setTextColor(ui::Color::fromHex(0x333333));
            view()->addSubview(label);
            y += 36;
        }
    }
};

// The supported orientations are a bit mask. As in UIKit, portrait is bit 1, so a screen that
// allows nothing else answers 1 << 1 = 2.
TEST_F(BaseScreensTest, TheRootScreenIsPortraitOnly) {
    QBViewController vc;
    EXPECT_EQ(vc.supportedInterfaceOrientations(), 2u);
    EXPECT_FALSE(vc.shouldAutorotate());
}

// The last subview is the one drawn in front. ProfileScreen adds three labels after it has set up
// its bar item, so finding the bar last shows that content added in viewDidLoad does not end up
// covering it.
TEST_F(BaseScreensTest, APlainScreenHasTheSkinBackgroundAndItsOwnBarInFront) {
    auto vc = std::make_shared<ProfileScreen>();
    auto nav = show(window, vc, *driver);
    EXPECT_EQ(vc->view()->backgroundColor(), kViewBackground);
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "the shared bar makes room for the screen's own";
    auto bar = Bar::qb_navigationBar(*vc);
    EXPECT_EQ(vc->view()->subviews().back(), bar);
    EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText("个人资料")));
    // This screen is the first of its stack, so there is nothing to go back to and no left item is
    // expected.
    EXPECT_TRUE(Bar::qb_navigationItem(*vc)->leftBarButtonItems().empty());
    EXPECT_FALSE(screenshot("base_plain_screen").empty());
}

// A list screen with a few rows and a hint layer over the table.
class LessonListScreen : public MVCustomTableViewController {
public:
    // The base class has to run first, because the hint layer is attached to the table it
    // provides. Passing the table instead of view() makes the hint a subview of the table, which
    // the list test checks.
    void viewDidLoad() override {
        MVCustomTableViewController::viewDidLoad();
        Bar::qb_navigationItem(*this)->setTitle("我的课程");
        UIViewControllerLoad::addHintViewToSuperView(*this, tableView());
    }
    // Counts the request and leaves it open. A test has to finish it with
    // loadMoreEndWithHasMore(), as a real screen would when its data arrives.
    void loadMore() override { ++loadMoreCalls; }
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(rows.size()); }
    // Builds a new cell on each call instead of reusing one. The index needs no check while the
    // table's row count agrees with rows; shrinking rows without a reload would let a stale index
    // run past the end.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
        cell->textLabel()->setText(rows[static_cast<size_t>(indexPath.row)]);
        return cell;
    }
    // Fill this before the screen is shown, or reload the table afterwards: nothing here watches
    // the vector for changes.
    std::vector<std::string> rows;
    int loadMoreCalls = 0;
};

// Checks the table's geometry and the layering in one pass: the table covers the whole view, and
// its inset, not its frame, keeps the rows clear of the bar.
TEST_F(BaseScreensTest, AListFillsTheViewUnderTheBarWithTheHintBetween) {
    auto vc = std::make_shared<LessonListScreen>();
    vc->rows = {"Lesson 1: Colours", "Lesson 2: Animals", "Lesson 3: My family"};
    show(window, vc, *driver);
    auto table = vc->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->frame(), vc->view()->bounds());
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets(64, 0, 0, 0));
    EXPECT_EQ(table->scrollIndicatorInsets(), ui::EdgeInsets(64, 0, 0, 0));
    EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    EXPECT_EQ(table->backgroundColor(), kViewBackground);
    // The automatic adjustment must be off, since the screen sets the 64 itself and a second inset
    // for the bar would push the rows too far down.
    EXPECT_FALSE(vc->automaticallyAdjustsScrollViewInsets());
    EXPECT_EQ(table->style(), ui::TableViewStyle::Plain);
    EXPECT_FALSE(vc->enableLoadMore());
    EXPECT_FALSE(vc->hasMore());

    // Content at the back, the own bar in front; the hint layer sits over the rows inside the table.
    vc->view()->addSubview(ui::View::create(ui::Rect{0, 100, 10, 10}));
    // Marking the view first makes sure that layoutIfNeeded() really runs a pass, so the order is
    // checked after the screen has had a chance to rearrange its subviews. The front of the
    // subview list is the view furthest back.
    vc->view()->setNeedsLayout();
    vc->view()->layoutIfNeeded();
    EXPECT_EQ(vc->view()->subviews().front(), table);
    EXPECT_EQ(UIViewControllerLoad::hintView(*vc)->superview(), table);

    auto first = driver->findViewWithText("Lesson 1: Colours");
    ASSERT_TRUE(first);
    // The label sits somewhere inside its row, so its top need not be exactly 64. The tolerance
    // accepts 20 to 108 in window coordinates, which still catches a list that is scrolled away or
    // badly inset.
    EXPECT_NEAR(first->convertRectTo(first->bounds(), nullptr).minY(), 64, 44) << "the first row starts under the bar";
    EXPECT_TRUE(driver->isVisibleOnScreen(first));
    EXPECT_FALSE(screenshot("base_table_rows").empty());

    // The row stays in the table while the message is up. It only stops being visible because the
    // hint layer covers it, so the same label pointer can be tested again.
    UIViewControllerLoad::setHintType(*vc, QBHintTypeShowMessage);
    EXPECT_FALSE(driver->isVisibleOnScreen(first)) << "the hint layer hides the rows";
    EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText("无显示信息")));
    EXPECT_FALSE(screenshot("base_table_hint").empty());
}

// Follows the request counter through three arrivals at the end of the list: 1 after the first,
// still 1 while there is no more, and 2 once there is more again.
TEST_F(BaseScreensTest, TheLoadMoreFooterAsksForMoreOnlyWhileThereIsMore) {
    auto vc = std::make_shared<LessonListScreen>();
    // Thirty rows make the list longer than the window, so that reaching its end takes real
    // scrolling.
    for (int i = 1; i <= 30; ++i)
        vc->rows.push_back("Lesson " + std::to_string(i));
    show(window, vc, *driver);
    auto table = vc->tableView();
    // Both switches are needed: the first turns the feature on for this screen, the second says
    // that there is something left to fetch. Both start as false, as the list test shows.
    vc->setEnableLoadMore(true);
    vc->setHasMore(true);
    auto footer = ui::InfiniteScrollingView::of(*table);
    ASSERT_TRUE(footer);
    // A negative y moves the finger up and the content towards its end. The distance is far more
    // than the list needs, so the exact row height does not matter, and settle() lets the movement
    // finish before anything is counted.
    auto toEnd = [&] {
        driver->drag(table, {0, -3000});
        driver->settle();
    };
    // Going back up between two visits makes the next toEnd() a new arrival at the footer instead
    // of a drag that starts there.
    auto toTop = [&] {
        driver->drag(table, {0, 3000});
        driver->settle();
    };

    toEnd();
    EXPECT_EQ(vc->loadMoreCalls, 1);
    // Answers the open request with "nothing left", which clears hasMore and hides the footer in
    // one call. The next trip to the end must therefore leave the counter at 1.
    vc->loadMoreEndWithHasMore(false);
    EXPECT_FALSE(vc->hasMore());
    EXPECT_FALSE(footer->showsInfiniteScrolling());
    toTop();
    toEnd();
    EXPECT_EQ(vc->loadMoreCalls, 1) << "no footer, no request";

    // The same call with true brings the footer back, without another setHasMore() or
    // setEnableLoadMore(), and the next arrival makes the second request.
    vc->loadMoreEndWithHasMore(true);
    EXPECT_TRUE(footer->showsInfiniteScrolling());
    toTop();
    toEnd();
    EXPECT_EQ(vc->loadMoreCalls, 2);
}

// A grid of colour tiles.
class TileGridScreen : public MVCustomCollectionViewController {
public:
    // The sizes fill a width of 375 exactly with three tiles: 3 * 115 + 2 * 5 between them + 2 *
    // 10 at the sides. A wider tile or gap would drop the grid to two columns.
    void viewDidLoad() override {
        MVCustomCollectionViewController::viewDidLoad();
        Bar::qb_navigationItem(*this)->setTitle("相册");
        // Registration has to come before the first layout, because cellForItemAtIndexPath
        // dequeues under this same identifier.
        collectionView()->registerClassForCellWithReuseIdentifier<ui::CollectionViewCell>("tile");
        // The cast is unchecked and relies on the base class having installed a flow layout; the
        // grid test confirms that with a dynamic cast.
        auto layout = std::static_pointer_cast<ui::CollectionViewFlowLayout>(collectionView()->collectionViewLayout());
        layout->setItemSize({115, 115});
        layout->setMinimumInteritemSpacing(5);
        layout->setMinimumLineSpacing(5);
        layout->setSectionInset({10, 10, 10, 10});
    }
    long numberOfItemsInSection(ui::CollectionView&, long) override { return items; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override {
        auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("tile", indexPath);
        // The colours repeat after four tiles: item 5 gives 5 % 4 = 1, the second colour. The cell
        // may be a reused one, so its colour is set on each call.
        static const uint32_t colours[] = {0x02BD00, 0xF44F44, 0x3DA8F5, 0xFFB400};
        cell->contentView()->setBackgroundColor(ui::Color::fromHex(colours[indexPath.item() % 4]));
        return cell;
    }
    long items = 0;
};

TEST_F(BaseScreensTest, AGridBouncesEvenWhenShortAndStartsUnderTheBar) {
    auto vc = std::make_shared<TileGridScreen>();
    // Seven tiles make three rows, 10 + 3 * 115 + 2 * 5 + 10 = 375 high. That is shorter than the
    // view, so any movement in the drag below comes from bouncing and not from ordinary scrolling.
    vc->items = 7;
    show(window, vc, *driver);
    auto grid = vc->collectionView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->frame(), vc->view()->bounds());
    EXPECT_EQ(grid->contentInset(), ui::EdgeInsets(64, 0, 0, 0));
    EXPECT_EQ(grid->scrollIndicatorInsets(), ui::EdgeInsets(64, 0, 0, 0));
    EXPECT_TRUE(grid->alwaysBounceVertical());
    EXPECT_EQ(grid->backgroundColor(), kViewBackground);
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout()));
    EXPECT_EQ(vc->view()->subviews().front(), grid);
    EXPECT_EQ(vc->view()->subviews().back(), Bar::qb_navigationBar(*vc));

    // A short grid still follows the finger and springs back.
    ASSERT_TRUE(driver->drag(grid, {0, 120}, {.release = ui::DragRelease::Hold}));
    // At rest the offset is -64, the negative of the top inset. Pulling down takes it lower still,
    // and holding the finger down allows the offset to be read before touchUp() lets the grid
    // spring back.
    EXPECT_LT(grid->contentOffset().y, -64);
    driver->touchUp();
    driver->settle();
    EXPECT_DOUBLE_EQ(grid->contentOffset().y, -64);
    EXPECT_FALSE(screenshot("base_collection").empty());
}

// Writes what the input form tells it.
class RecordingKeyboardDelegate : public MVAutoHideKeyboardDelegate {
public:
    void viewClicked() override { ++clicks; }
    // Stands in for an optional operation: with answers set to false the delegate denies having
    // viewClicked, and says yes to any other selector. The caller is expected to ask before it
    // calls.
    bool respondsToSelector(std::string_view selector) const override {
        return selector != kViewClickedSelector || answers;
    }
    int clicks = 0;
    bool answers = true;
};

// An input form with one control of each kind that matters for the background tap. From top to
// bottom the field covers y 100 to 144, the button 170 to 214 and the text view 240 to 340; the
// tests pick their tap points from these ranges.
class SignInForm : public MVAutoHideKeyboardViewController {
public:
    void viewDidLoad() override {
        MVAutoHideKeyboardViewController::viewDidLoad();
        Bar::qb_navigationItem(*this)->setTitle("登录");
        field = ui::View::create<ui::TextField>(ui::Rect{15, 100, 345, 44});
        field->setPlaceholder("手机号");
        field->setBackgroundColor(ui::Color::whiteColor());
        view()->addSubview(field);
        button = ui::View::create<ui::Button>(ui::Rect{15, 170, 345, 44});
        button->setTitle("获取验证码", ui::ControlStateNormal);
        button->setBackgroundColor(ui::Color::fromHex(0x02BD00));
        // The button belongs to the form, so the action takes a plain this. A shared pointer to
        // the form would close a cycle and keep the form alive after it is popped.
        button->addAction([this](ui::Control&, const ui::Event*) { ++buttonTaps; }, ui::ControlEventTouchUpInside);
        view()->addSubview(button);
        note = ui::View::create<ui::TextView>(ui::Rect{15, 240, 345, 100});
        view()->addSubview(note);
    }
    // The three controls are null until viewDidLoad has run, so a test must show the form before
    // it uses them.
    std::shared_ptr<ui::TextField> field;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TextView> note;
    int buttonTaps = 0;
};

// Tells apart a tap that belongs to a control from one on the empty background, using three signs:
// the first responder, the keyboard and the delegate's counter.
TEST_F(BaseScreensTest, AnInputFormClosesTheKeyboardOnBackgroundTapsOnly) {
    auto vc = std::make_shared<SignInForm>();
    auto delegate = std::make_shared<RecordingKeyboardDelegate>();
    vc->setAutoHideKeyboardDelegate(delegate);
    auto nav = show(window, vc, *driver);

    ASSERT_TRUE(driver->type(vc->field, "138"));
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    ASSERT_TRUE(driver->tap(vc->button));
    driver->settle();
    EXPECT_EQ(vc->buttonTaps, 1) << "the button keeps its tap";
    EXPECT_TRUE(vc->field->isFirstResponder()) << "and the keyboard stays";
    EXPECT_EQ(delegate->clicks, 0);

    // The point lies below the text view, which ends at y = 340, so the tap hits bare background.
    ASSERT_TRUE(driver->tap(ui::Point{187, 400}));
    driver->settle();
    EXPECT_FALSE(vc->field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(delegate->clicks, 1);

    // Without the optional operation the delegate is not told.
    delegate->answers = false;
    // The counter stays at 1 because the delegate now denies the operation. The answer is switched
    // back before the push below, which would otherwise leave the counter unchanged too.
    driver->tap(ui::Point{187, 400});
    EXPECT_EQ(delegate->clicks, 1);
    delegate->answers = true;

    // Leaving the screen closes the keyboard and tells the delegate.
    ASSERT_TRUE(driver->type(vc->field, "0"));
    // The field was given the keyboard again just before, so leaving has something to close. The
    // push is animated, and settle() waits until the form has really gone before the counter is
    // read.
    nav->pushViewController(std::make_shared<MVViewController>(), true);
    driver->settle();
    EXPECT_FALSE(vc->field->isFirstResponder());
    EXPECT_EQ(delegate->clicks, 2);
}

// The background tap ends editing, but a tap on a field or a text view is the field's: it takes the keyboard.
TEST_F(BaseScreensTest, AnInputFormsFieldsTakeTheirTaps) {
    auto vc = std::make_shared<SignInForm>();
    auto delegate = std::make_shared<RecordingKeyboardDelegate>();
    vc->setAutoHideKeyboardDelegate(delegate);
    show(window, vc, *driver);

    ASSERT_TRUE(driver->tap(vc->field));
    driver->settle();
    EXPECT_TRUE(vc->field->isFirstResponder());
    // The focus moves straight from the field to the text view. The keyboard stays up through the
    // change, and the counter at 0 shows that the move was not taken for a background tap.
    ASSERT_TRUE(driver->tap(vc->note));
    driver->settle();
    EXPECT_TRUE(vc->note->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(delegate->clicks, 0) << "no background tap was seen";

    ASSERT_TRUE(driver->tap(ui::Point{187, 400}));
    driver->settle();
    EXPECT_FALSE(vc->note->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(delegate->clicks, 1);
}

// Asks the form directly whether its recognizer may have a touch, without completing a tap. The
// button is refused, while the text field is let through: that its taps still do not count as
// background clicks is settled elsewhere, as the test before this one shows.
TEST_F(BaseScreensTest, ButtonsDoNotReachTheBackgroundTap) {
    auto vc = std::make_shared<SignInForm>();
    show(window, vc, *driver);
    auto recognizer = vc->tapGestureRecognizer();
    ASSERT_TRUE(recognizer);
    struct Case {
        const char* name;
        ui::Point where; // window coordinates
        bool receives;
    };
    const std::vector<Case> cases = {
        {"the button", {187, 190}, false},
        {"the text field", {187, 120}, true},
        {"the background", {187, 400}, true},
    };
    for (const auto& c : cases) {
        // Only the start of a touch is needed for the question. Cancelling it at the end of each
        // round keeps a tap from completing and leaves the window without a held touch for the
        // next case.
        auto touch = window->touchBegan(c.where);
        ASSERT_TRUE(touch) << c.name;
        EXPECT_EQ(vc->gestureRecognizerShouldReceiveTouch(*recognizer, *touch), c.receives) << c.name;
        window->touchCancelled(touch);
    }
}

// A settings page of ready-made rows.
class SettingsScreen : public MVStaticTableViewController {
public:
    // The rows are built once and then shown as they are, so the screen needs no cell or count
    // methods of its own; the base class answers from sections().
    void viewDidLoad() override {
        MVStaticTableViewController::viewDidLoad();
        Bar::qb_navigationItem(*this)->setTitle("设置");
        auto row = [](const std::string& text, double height) {
            auto cell = std::make_shared<QBTableViewCell>(ui::TableViewCellStyle::Default, "");
            cell->textLabel()->setText(text);
            cell->setCellHeight(height);
            return cell;
        };
        account = row("账号与安全", 50);
        // The screen owns this cell, so the block takes a plain this to avoid a cycle.
        account->setCellClickedBlock([this] { ++accountTaps; });
        about = row("关于我们", 50);
        cleared = row("清除缓存", 60);
        // An empty function replaces the block the cell was made with, while the second row keeps
        // its original one. Tapping has to cope with both.
        cleared->setCellClickedBlock({});
        sections().push_back({account, about});
        sections().push_back({cleared});
        // The sections were filled after the base class had set up the table, so the table must be
        // told to ask for its counts again.
        tableView()->reloadData();
    }
    // Shared with sections(), so a test can compare a row by identity and still hold the last cell
    // after its section has been removed.
    std::shared_ptr<QBTableViewCell> account, about, cleared;
    int accountTaps = 0;
};

// Guards against ownership cycles. The profile page stays as the root, the other four screens are
// pushed over it, and after the pop their weak pointers must have expired.
TEST_F(BaseScreensTest, ScreensGoWhenTheirStackLetsThemGo) {
    auto nav = show(window, std::make_shared<ProfileScreen>(), *driver);
    std::vector<std::weak_ptr<ui::ViewController>> gone;
    {
        // The inner scope drops the test's own strong pointers before the pop, so a screen that
        // survives is being held by something else.
        auto list = std::make_shared<LessonListScreen>();
        auto grid = std::make_shared<TileGridScreen>();
        auto form = std::make_shared<SignInForm>();
        auto settings = std::make_shared<SettingsScreen>();
        gone = {list, grid, form, settings};
        for (auto& vc : std::vector<std::shared_ptr<ui::ViewController>>{list, grid, form, settings}) {
            nav->pushViewController(vc, false);
            // Running after each push gives every screen the chance to load and appear, so that
            // cycles made in viewDidLoad would show up here.
            driver->runUntilIdle();
        }
        UIViewControllerLoad::setHintType(*list, QBHintTypeNoNetwork);
        std::weak_ptr<ui::ViewController> weak = list;
        // The list stores this block, so it captures a weak pointer; a strong one would make the
        // list keep itself alive. The hint and the load-more footer are switched on for the same
        // check, as both attach further objects to the screen.
        UIViewControllerLoad::setReloadBlock(*list, [weak] { (void)weak.lock(); });
        list->setEnableLoadMore(true);
        list->setHasMore(true);
    }
    nav->popToRootViewControllerAnimated(false);
    driver->runUntilIdle();
    for (auto& weak : gone)
        EXPECT_TRUE(weak.expired());
}

// Checks the rows through the table first, then calls the screen's data source methods directly
// with sections that no longer match what the table last loaded.
TEST_F(BaseScreensTest, AStaticTableShowsItsOwnCellsAndRunsTheirBlocks) {
    auto vc = std::make_shared<SettingsScreen>();
    show(window, vc, *driver);
    auto table = vc->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath(0, 1)), vc->about) << "the row is the cell itself";
    EXPECT_DOUBLE_EQ(vc->cleared->frame().size.height, 60);
    EXPECT_DOUBLE_EQ(vc->account->frame().size.height, 50);

    ASSERT_TRUE(driver->tap(vc->account));
    EXPECT_EQ(vc->accountTaps, 1);
    EXPECT_EQ(vc->account->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    // A row with the do-nothing block, and one whose block was cleared: nothing happens.
    EXPECT_TRUE(driver->tap(vc->about));
    EXPECT_TRUE(driver->tap(vc->cleared));
    EXPECT_EQ(vc->accountTaps, 1);

    // Sections changed without a reload answer nothing for places they no longer hold.
    vc->sections().pop_back();
    // Only section 0 is left, so index 1 is past the end. The row count must be 0, the cell null,
    // and the selection ignored; the last has no expectation of its own and passes by returning
    // normally.
    EXPECT_EQ(vc->numberOfRowsInSection(*table, 1), 0);
    EXPECT_FALSE(vc->cellForRowAtIndexPath(*table, ui::IndexPath(1, 0)));
    vc->didSelectRowAtIndexPath(*table, ui::IndexPath(1, 0));
    // Puts the section back before the screenshot, so that the table's last loaded counts and the
    // sections agree again when it draws.
    vc->sections().push_back({vc->cleared});
    EXPECT_FALSE(screenshot("base_static_table").empty());
}

// The holder gives a table to code that is not a list screen. It is the table's data source and
// delegate, yet the table must not own it, so whoever uses the table has to keep the holder too.
TEST_F(BaseScreensTest, ATableHolderStylesItsTableLikeTheListScreen) {
    std::weak_ptr<MVTableViewHolder> weak;
    std::shared_ptr<ui::TableView> table;
    {
        auto holder = MVTableViewHolder::create();
        weak = holder;
        table = holder->tableView();
        EXPECT_EQ(table->frame(), ui::Rect());
        EXPECT_EQ(table->contentInset(), ui::EdgeInsets(64, 0, 0, 0));
        EXPECT_EQ(table->scrollIndicatorInsets(), ui::EdgeInsets(64, 0, 0, 0));
        EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
        EXPECT_EQ(table->backgroundColor(), kViewBackground);
        EXPECT_EQ(table->autoresizingMask(), ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        EXPECT_EQ(table->dataSource(), holder);
        EXPECT_EQ(table->delegate(), holder);
        window->addSubview(table);
        // The holder's table starts with an empty frame, so its user places and sizes it before
        // the rows are loaded.
        table->setFrame(window->bounds());
        table->reloadData();
        table->layoutIfNeeded();
        EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    }
    // The table outlives the block through the outer pointer and the window. Its data source then
    // reads as null instead of dangling, which shows that the reference is weak.
    EXPECT_TRUE(weak.expired()) << "the table does not keep its holder";
    EXPECT_FALSE(table->dataSource());
}

} // namespace
