/*
 * Tests the avatar row on its own and inside a course page. The first tests build a cell directly,
 * give it users and check how many avatars fit, where they and their status marks sit, and which
 * views are reused. The page test puts such rows in a table under a navigation controller and taps
 * through the driver, settling after each tap before it checks results. Taps on avatars reach a
 * page maker that is installed for the whole process, so PageMakerScope keeps it in place just as
 * long as a test needs it. Screen idiom and size are shared state too, and are set before the
 * cells that depend on them.
 */
#include "Interface/Rows/MVBriefTableViewCell.h"
#include "Interface/Rows/MVTitleAvatarDetailTableViewCell.h"
#include "Interface/Rows/MVTitleBriefTableViewCell.h"
#include "Interface/Rows/MVUserPageRoute.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/RowsFixtures.h"

#include <cmath>
#include <vector>

namespace {

using rows_test::students;
using rows_test::teachers;
using rows_test::userIdOf;

// Installs a page maker that records whom it was asked for, and removes it afterwards.
class PageMakerScope {
public:
    // The lambda captures this, so the installed maker is valid only while this object lives;
    // declare the scope before the taps and let it outlast them.
    PageMakerScope() {
        MVUserPageRoute::setUserDetailControllerMaker([this](const std::shared_ptr<QBModel>& user) {
            askedFor.push_back(userIdOf(user));
            auto page = std::make_shared<ui::ViewController>();
            page->setTitle("page " + std::to_string(userIdOf(user)));
            return page;
        });
    }
    // Without this reset the route would keep a callable that points at a destroyed object, and
    // the next avatar tap in another test would run it.
    ~PageMakerScope() { MVUserPageRoute::setUserDetailControllerMaker(nullptr); }
    // One id per request, in the order asked. The fixtures number students from 100 and teachers
    // from 200, so an id tells which list and position was tapped; a null user is recorded as 0.
    std::vector<int64_t> askedFor;
};

class AvatarRowTest : public testing_support::InterfaceTest {
protected:
    // The idiom lives on the shared main screen, so a test that switches to Pad must not leave it
    // for the next one.
    void TearDown() override {
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        InterfaceTest::TearDown();
    }
};

TEST_F(AvatarRowTest, LoadsWithItsLookAndHeight) {
    auto cell = MVTitleAvatarDetailTableViewCell::cell();
    ASSERT_TRUE(cell && cell->titleLabel() && cell->detailLabel() && cell->titleLabelWidthCt());
    EXPECT_TRUE(cell->separatorTopHidden() && cell->separatorMiddleHidden() && cell->separatorBottomHidden());
    // The cell observes from the moment it is loaded; a later test relies on a changed detail text
    // alone being enough to refit the avatars.
    EXPECT_TRUE(cell->isObserving());
    EXPECT_TRUE(cell->avatarImageViews().empty() && cell->avatarImageViewsCache().empty());
    EXPECT_EQ(MVTitleAvatarDetailTableViewCell::classCellHeight(), 48);
    // The height follows the idiom at the time of the call, so the same static method now answers
    // 68 instead of 48.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    EXPECT_EQ(MVTitleAvatarDetailTableViewCell::classCellHeight(), 68);
}

TEST_F(AvatarRowTest, PlacesAsManyAvatarsAsFitWithTeacherMarks) {
    struct Case {
        const char* name;
        ui::UserInterfaceIdiom idiom;
        double screenWidth;
        std::vector<std::shared_ptr<QBModel>> users;
        std::string detail;
        // The number of avatars expected, or 0 when the users do not all fit and the test must
        // work the count out from the room left.
        size_t shown;
        bool marks;
    };
    // The list that mixes kinds starts with a student and expects no marks, even though its second
    // user is a teacher. The official teachers check that a subclass of the teacher model still
    // gets marks.
    const Case cases[] = {
        {"three teachers", ui::UserInterfaceIdiom::Phone, 375, teachers({1, 2, 3}), "", 3, true},
        {"ten teachers, little room", ui::UserInterfaceIdiom::Phone, 320, teachers({1, 2, 3, 0, 1, 2, 3, 0, 1, 2}),
         "共10位", 0, true},
        {"a kind of teacher", ui::UserInterfaceIdiom::Phone, 375, teachers<rows_test::RowOfficialTeacher>({1, 1}), "",
         2, true},
        {"students", ui::UserInterfaceIdiom::Phone, 375, students(4), "", 4, false},
        {"a student first", ui::UserInterfaceIdiom::Phone, 375,
         [] {
             auto users = students(1);
             auto more = teachers({1});
             users.insert(users.end(), more.begin(), more.end());
             return users;
         }(),
         "", 2, false},
        {"pad", ui::UserInterfaceIdiom::Pad, 768, teachers({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}), "查看全部",
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Idiom, screen size, frame and detail text are all in place before the users are set,
        // because each of them affects the sizes or the room the expected count is built on.
        ui::Screen::main().setIdiom(c.idiom);
        ui::Screen::main().setSize({c.screenWidth, 667});
        auto cell = MVTitleAvatarDetailTableViewCell::cell();
        cell->setFrame({0, 0, c.screenWidth, MVTitleAvatarDetailTableViewCell::classCellHeight()});
        cell->detailLabel()->setText(c.detail);
        cell->setCellWithUsers(c.users);

        const bool pad = c.idiom == ui::UserInterfaceIdiom::Pad;
        // The pitch is the avatar side plus a 15-point gap: 27 + 15 = 42 on a phone, 36 + 15 = 51
        // on a pad.
        const double side = pad ? 36 : 27, pitch = pad ? 51 : 42, mark = pad ? 13 : 10;
        // This is half the avatar side times the cosine of 45 degrees: 18 × 0.7071 = 12.728 on a
        // pad, 13.5 × 0.7071 = 9.546 on a phone. Added to both x and y, it centres the mark on the
        // edge of the circle inscribed in the avatar, halfway between its right and bottom points.
        const double offset = pad ? 12.727922061357857 : 9.545941546018392;
        const double x0 = 60 + 30;
        // On the 320-point phone this is 320 - 33 - 90 = 197 points before the detail text is
        // taken off, so at most 4 of the ten avatars fit at a pitch of 42.
        const double room = c.screenWidth - 33 - cell->detailLabel()->frame().width() - x0;
        // The cast rounds down, so an avatar that would fit only in part is not counted.
        size_t expected = c.shown ? c.shown : std::min(c.users.size(), static_cast<size_t>(room / pitch));
        if (!c.shown) {
            // Guards the case itself: if all users fitted, the computed count would no longer test
            // the cut-off.
            EXPECT_LT(expected, c.users.size()) << "the case should run out of room";
            EXPECT_GT(cell->detailLabel()->frame().width(), 0) << "the detail text was sized";
        }
        ASSERT_EQ(cell->avatarImageViews().size(), expected);
        EXPECT_EQ(cell->isTeacher(), c.marks);
        EXPECT_EQ(cell->statusViews().size(), c.marks ? expected : 0);
        for (size_t i = 0; i < expected; ++i) {
            const auto& avatar = cell->avatarImageViews()[i];
            EXPECT_EQ(avatar->superview(), cell->contentView());
            // The tag is the index into the user list, which is how a tapped avatar is matched to
            // its user.
            EXPECT_EQ(avatar->tag(), static_cast<long>(i));
            EXPECT_DOUBLE_EQ(avatar->frame().minX(), x0 + static_cast<double>(i) * pitch);
            // Centred vertically: (48 - 27) / 2 = 10.5 on a phone and (68 - 36) / 2 = 16 on a pad.
            EXPECT_DOUBLE_EQ(avatar->frame().minY(), ((pad ? 68 : 48) - side) / 2);
            EXPECT_DOUBLE_EQ(avatar->frame().width(), side);
            if (!c.marks)
                continue;
            const auto& status = cell->statusViews()[i];
            EXPECT_NEAR(status->center().x, avatar->center().x + offset, 1e-9);
            EXPECT_NEAR(status->center().y, avatar->center().y + offset, 1e-9);
            EXPECT_DOUBLE_EQ(status->bounds().width(), mark);
            // Compares with the user at the same index, so marks that were shifted or swapped
            // among avatars would fail here.
            EXPECT_EQ(status->status(), int64ValueForKey(*c.users[i]->propertyJSONDictionary(), "status"));
        }
    }
}

TEST_F(AvatarRowTest, ReusesItsViewsAndKeepsThemForAnEmptyList) {
    auto cell = MVTitleAvatarDetailTableViewCell::cell();
    cell->setCellWithUsers(teachers({1, 2, 3}));
    // These are copies of the lists, so they still hold the original views after the cell
    // rearranges its own.
    auto first = cell->avatarImageViews();
    auto marks = cell->statusViews();

    cell->setCellWithUsers({});
    EXPECT_EQ(cell->avatarImageViews(), first) << "an empty list keeps what is shown";

    cell->setCellWithUsers(students(2));
    ASSERT_EQ(cell->avatarImageViews().size(), 2u);
    EXPECT_TRUE(cell->statusViews().empty());
    for (const auto& avatar : cell->avatarImageViews())
        EXPECT_NE(std::find(first.begin(), first.end(), avatar), first.end()) << "taken from the reuse list";
    // Three avatars less the two in use leaves one in the cache. Students take no marks, so all
    // three marks go back and must also be out of the view tree.
    EXPECT_EQ(cell->avatarImageViewsCache().size(), 1u);
    EXPECT_EQ(cell->statusViewsCache().size(), 3u);
    for (const auto& mark : marks)
        EXPECT_EQ(mark->superview(), nullptr);

    // A longer detail text takes room from the avatars at once.
    cell->setCellWithUsers(teachers({1, 1, 1, 1, 1, 1}));
    ASSERT_EQ(cell->avatarImageViews().size(), 6u);
    // No new setCellWithUsers call follows: the text change alone must drop avatars, and their
    // marks with them.
    cell->detailLabel()->setText("共有六位老师可以预约上课");
    EXPECT_LT(cell->avatarImageViews().size(), 6u);
    EXPECT_EQ(cell->statusViews().size(), cell->avatarImageViews().size());
}

// A course page with the rows of this kind, in a navigation stack.
class CoursePageScreen : public MVCustomTableViewController {
public:
    void viewDidLoad() override {
        MVCustomTableViewController::viewDidLoad();
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle("课程详情");
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(rows.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override {
        // The cells are ready-made and the same object is returned at every reload, so a row keeps
        // its expanded or collapsed state.
        return rows[static_cast<size_t>(indexPath.row)];
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override {
        auto& row = rows[static_cast<size_t>(indexPath.row)];
        // A row that reports no height of its own, 0 or less, gets the fixed avatar row height.
        return row->cellHeight() > 0 ? row->cellHeight() : MVTitleAvatarDetailTableViewCell::classCellHeight();
    }
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override {
        table.deselectRowAtIndexPath(indexPath, false);
        // The collapsible rows change height, so the table reloads after the toggle.
        auto& row = rows[static_cast<size_t>(indexPath.row)];
        // The concrete type decides: an avatar row matches neither cast, so selecting it changes
        // nothing but still reloads the table.
        if (auto brief = std::dynamic_pointer_cast<MVBriefTableViewCell>(row))
            brief->toggleShowAll();
        else if (auto titled = std::dynamic_pointer_cast<MVTitleBriefTableViewCell>(row))
            titled->toggleShowAll();
        table.reloadData();
    }
    std::vector<std::shared_ptr<QBTableViewCell>> rows;
};

TEST_F(AvatarRowTest, CoursePageRowsAreTappedThroughTheDriver) {
    PageMakerScope pages;
    auto screen = std::make_shared<CoursePageScreen>();

    auto teacherRow = MVTitleAvatarDetailTableViewCell::cell();
    teacherRow->titleLabel()->setText("授课老师");
    teacherRow->detailLabel()->setText("共5位");
    teacherRow->setCellWithUsers(teachers({1, 2, 3, 0, 1}));
    teacherRow->setEnableAvatarClick(true);
    teacherRow->setEnableAvatarClick(true);
    for (const auto& avatar : teacherRow->avatarImageViews())
        EXPECT_EQ(avatar->gestureRecognizers().size(), 1u) << "one tap action however often it is enabled";

    auto studentRow = MVTitleAvatarDetailTableViewCell::cell();
    studentRow->titleLabel()->setText("已报名");
    studentRow->detailLabel()->setText("32人");
    studentRow->setCellWithUsers(students(3));

    auto introduction = MVTitleBriefTableViewCell::cell();
    introduction->titleLabel()->setText("简介");
    // The sentence is repeated six times so that it wraps past the five-line limit; the check on
    // its show-all label below depends on that.
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "本课程面向六到十二岁的孩子，由外教一对一带读绘本，练习日常会话。";
    introduction->setCellWithBrief(text);

    auto target = MVBriefTableViewCell::cell();
    target->setCellWithBrief(rows_test::linesOfText(7));

    screen->rows = {teacherRow, studentRow, introduction, target};
    auto navigation = std::make_shared<MVNavigationController>(screen);
    window->setRootViewController(navigation);
    driver->settle();

    // Both collapsible rows start collapsed; a tap on the last one expands it to its seven lines.
    ASSERT_FALSE(introduction->showAllLabel()->isHidden());
    ASSERT_FALSE(target->showAllLabel()->isHidden());
    // Read before the tap, as the toggle changes the cell's height in place.
    const double collapsed = target->cellHeight();
    ASSERT_TRUE(driver->tap(target->briefLabel())) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(target->isShowAll());
    EXPECT_GT(target->cellHeight(), collapsed);
    EXPECT_EQ(target->frame().height(), target->cellHeight()) << "the table took the new height";
    EXPECT_FALSE(introduction->isShowAll());

    // Status marks sit on the teachers' avatars only.
    EXPECT_EQ(teacherRow->statusViews().size(), 5u);
    EXPECT_TRUE(studentRow->statusViews().empty());
    EXPECT_FALSE(screenshot("rows_course_page").empty());

    // Student avatars were never made tappable: the tap goes to the row.
    ASSERT_TRUE(driver->tap(studentRow->avatarImageViews()[1]));
    driver->settle();
    EXPECT_TRUE(pages.askedFor.empty());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // A teacher's avatar pushes that teacher's page, once per tap even after enabling twice.
    ASSERT_TRUE(driver->tap(teacherRow->avatarImageViews()[2])) << driver->lastError();
    driver->settle();
    // The teachers are numbered from 200, so the avatar at index 2 belongs to user 202.
    EXPECT_EQ(pages.askedFor, (std::vector<int64_t>{202}));
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController()->title(), "page 202");
    // Back to the course page, so that its avatars are on screen again for the last tap.
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // Turned off: the avatars no longer take the tap.
    teacherRow->setEnableAvatarClick(false);
    // The list still holds the one request from the earlier tap, so a size of 1 below means this
    // tap added none.
    driver->tap(teacherRow->avatarImageViews()[0]);
    driver->settle();
    EXPECT_EQ(pages.askedFor.size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(AvatarRowTest, AvatarTapsNeedAUserAPageAndANavigationStack) {
    auto cell = MVTitleAvatarDetailTableViewCell::cell();
    cell->setCellWithUsers(teachers({1}));
    cell->setEnableAvatarClick(true);
    auto avatar = cell->avatarImageViews().front();
    ASSERT_EQ(avatar->gestureRecognizers().size(), 1u);
    // The handler is called directly with the avatar's own recognizer, since this cell is in no
    // window the driver could tap.
    auto& recognizer = *avatar->gestureRecognizers().front();

    // No routing maker installed: no page, nothing happens.
    cell->avatarImageViewClicked(recognizer);
    {
        PageMakerScope pages;
        // No navigation controller in view: the page is made but goes nowhere.
        cell->avatarImageViewClicked(recognizer);
        EXPECT_EQ(pages.askedFor.size(), 1u);
        // A tag past the users (a view kept from a longer list) opens nothing.
        avatar->setTag(5);
        // The cell has one user, so index 5 must be rejected before the maker is asked; the count
        // stays at 1.
        cell->avatarImageViewClicked(recognizer);
        EXPECT_EQ(pages.askedFor.size(), 1u);
    }
}

} // namespace
