// The tag cloud's wrapping, line count and height; the teacher page's folded tags row; the online-status
// explanation pop-up.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "PeopleUI/MVTeacherLabelsCell.h"
#include "PeopleUI/MVTeacherStatusExplainView.h"
#include "PeopleUI/MVUserLabelsView.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Labels = MVUserLabelsView::Labels;

// Sets only the two fields these tests look at. Each call makes a new model, so two tags with the
// same text are still different objects.
std::shared_ptr<MVUserLabelModel> tag(const std::string& name, const std::string& id) {
    auto label = MVUserLabelModel::create();
    label->name = name;
    label->labelID = id;
    return label;
}

// Ids count up from 100 in list order, so the third tag gets "102". Lists built by separate calls
// share no models, which matters where a test compares labels by pointer.
Labels tags(const std::vector<std::string>& names) {
    Labels labels;
    for (size_t i = 0; i < names.size(); ++i)
        labels.push_back(tag(names[i], std::to_string(100 + i)));
    return labels;
}

// Must be wider than the room a 375 view leaves for one tag (345), so that the layout has to cut
// it and it fills a line alone.
const std::string kWide(60, 'W');

// Serves as the delegate of both the cloud and the cell and records into one list, so a test can
// compare the order of tag taps and marker taps in a single vector.
class RecordingLabelsDelegate : public MVUserLabelsViewDelegate, public MVTeacherLabelsCellDelegate {
public:
    // The name is optional: a label without one is recorded as an empty entry instead of being
    // lost from the count.
    void labelClickedAtView(MVUserLabelsView&, const std::shared_ptr<MVUserLabelModel>& label) override {
        taps.push_back(label->name.value_or(""));
    }
    void labelClickedAtCell(MVTeacherLabelsCell&, const std::shared_ptr<MVUserLabelModel>& label) override {
        taps.push_back(label->name.value_or(""));
    }
    void showAllClickedAtCell(MVTeacherLabelsCell&) override { taps.push_back("show all"); }
    std::vector<std::string> taps;
};

// Gives each test a phone window with a plain controller at its root. Views that must be tapped or
// drawn are added to the controller's view; the others are measured without a window.
class TagViewsTest : public ShellTest {
protected:
    // The base set-up runs first, and the driver comes after the window because it is built on it.
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        screen = std::make_shared<MVViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        delegate = std::make_shared<RecordingLabelsDelegate>();
    }

    // Undoes SetUp backwards: the driver goes before the window it was built on, and the base
    // class comes last.
    void TearDown() override {
        driver.reset();
        window.reset();
        screen.reset();
        ShellTest::TearDown();
    }

    // The cloud keeps buttons it no longer needs and hides them, so only the visible ones stand
    // for tags. Their order is the order of the labels, which lets a caller compare each frame
    // with the one before.
    static std::vector<ui::Rect> visibleFrames(const MVUserLabelsView& view) {
        std::vector<ui::Rect> frames;
        for (const auto& button : view.buttons())
            if (!button->isHidden())
                frames.push_back(button->frame());
        return frames;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> screen;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<RecordingLabelsDelegate> delegate;
};

} // namespace

// Lays out each list in a real view, checks every frame against its predecessor, then checks that
// the static line count and height, which need no view, come to the same result.
TEST_F(TagViewsTest, TagsWrapWithinTheMarginsAndTheCountsAgreeWithTheLayout) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        double width;
        // Zero turns the fixed expectation off. "many short" uses it because its count depends on
        // the text widths; the count must still match the rows seen.
        int lines;
    };
    const std::vector<Case> cases = {
        {"no tags", {}, 375, 0},
        {"one short", {"耐心"}, 375, 1},
        {"one too wide is cut and stays on the first line", {kWide}, 375, 1},
        {"a later wide tag always starts a line", {"耐心", kWide, kWide}, 375, 3},
        {"many short",
         {"耐心细致", "幽默风趣", "自然拼读", "少儿口语", "英文绘本", "剑桥少儿英语", "互动性强"},
         375,
         0},
        {"narrow view", {"耐心细致", "幽默风趣", "自然拼读"}, 120, 3},
    };
    auto view = ui::View::create<MVUserLabelsView>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto labels = tags(c.names);
        // One view serves all the cases, so the last one goes from seven tags to three and also
        // covers buttons left over from a longer list.
        view->setViewWithLabels(labels, c.width);
        const auto frames = visibleFrames(*view);
        ASSERT_EQ(frames.size(), labels.size());
        // Tags of one line share exactly the same y, so the number of distinct values is the
        // number of lines.
        std::set<double> rows;
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& f = frames[i];
            rows.insert(f.origin.y);
            // A margin of 15 on either side bounds a tag's width: 345 in a 375 view, 90 in a 120
            // view.
            EXPECT_LE(f.size.width, c.width - 30);
            // The tolerance absorbs rounding, since the right edge is a sum of widths and gaps.
            EXPECT_LE(f.origin.x + f.size.width, c.width - 15 + 1e-9);
            if (i == 0 || f.origin.y != frames[i - 1].origin.y) {
                EXPECT_EQ(f.origin.x, 15);
            } else {
                EXPECT_DOUBLE_EQ(f.origin.x, frames[i - 1].origin.x + frames[i - 1].size.width + 10);
            }
            if (i > 0 && f.origin.y != frames[i - 1].origin.y) {
                // Lines are one button height plus 10 apart. Using this button's height for the
                // line above works because the buttons are equally high.
                EXPECT_DOUBLE_EQ(f.origin.y, frames[i - 1].origin.y + f.size.height + 10);
            }
        }
        const int lines = MVUserLabelsView::numberOfLinesWithLabels(labels, c.width);
        EXPECT_EQ(lines, static_cast<int>(rows.size()));
        if (c.lines > 0) {
            EXPECT_EQ(lines, c.lines);
        }
        // Three lines make 3h + 20: the gaps of 10 lie only between lines. With no tags both terms
        // must be 0, hence the guard against a gap count of -1.
        const double h = frames.empty() ? 0 : frames.front().size.height;
        EXPECT_DOUBLE_EQ(MVUserLabelsView::viewHeightWithLabels(labels, c.width),
                         lines * h + (lines > 0 ? lines - 1 : 0) * 10);
    }
    // The wide tag is cut to the view less 30.
    view->setViewWithLabels(tags({kWide}), 375);
    EXPECT_DOUBLE_EQ(view->lableButtonWithIndex(0)->frame().size.width, 345);
}

// Fills the view with eight tags and then three, to show that buttons are reused and that a reused
// button reports its new tag.
TEST_F(TagViewsTest, AShorterListHidesTheSpareButtonsAndTapsReportTheirTag) {
    auto view = ui::View::create<MVUserLabelsView>();
    view->setFrame({0, 100, 375, 200});
    screen->view()->addSubview(view);
    view->setDelegate(delegate);
    view->setViewWithLabels(tags({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}), 375);
    view->setViewWithLabels(tags({"耐心细致", "幽默风趣", "自然拼读"}), 375);
    // The count stays at eight: the shorter list hides five buttons but removes none, and they
    // remain subviews with tags numbered from 1.
    ASSERT_EQ(view->buttons().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(view->buttons()[i]->isHidden(), i >= 3) << i;
        EXPECT_EQ(view->buttons()[i]->superview().get(), view.get());
        EXPECT_EQ(view->buttons()[i]->tag(), static_cast<long>(i + 1));
    }
    // A hidden button still exists at index 3, but the lookup answers only for tags in use.
    EXPECT_EQ(view->lableButtonWithIndex(3), nullptr);
    const auto button = view->lableButtonWithIndex(1);
    EXPECT_EQ(button->currentTitle(), "幽默风趣");
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal),
              QBSkin::sharedManager()->imageForKey("icon_label_background"));
    // This button showed "a2" before, so the tap proves that it reports the label from the second
    // list.
    ASSERT_TRUE(driver->tap(button));
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"幽默风趣"});
}

// Compares the folded list with the cloud's own line counter: it must fill exactly two lines, and
// one more tag must overflow them.
TEST_F(TagViewsTest, TagsRowFoldsToTwoLinesWithTheMarker) {
    auto cell = MVTeacherLabelsCell::cell();
    const auto few = tags({"耐心细致", "幽默风趣", "自然拼读"});
    const auto many = tags({"耐心细致", "幽默风趣", "自然拼读", "少儿口语", "英文绘本", "剑桥少儿英语", "互动性强",
                            "发音标准", "课堂活跃", "因材施教", "雅思备考", "商务英语"});
    // The folding checks mean nothing unless the full list needs more than two lines at this
    // width.
    ASSERT_GT(MVUserLabelsView::numberOfLinesWithLabels(many, 375), 2);
    for (bool showAll : {false, true}) {
        cell->setCellWithLabels(few, delegate, showAll);
        EXPECT_EQ(cell->currectLabels().size(), few.size());
    }
    cell->setCellWithLabels(many, delegate, false);
    // Used only until the next setCellWithLabels, because a reference into the cell would then
    // show the new list.
    const auto& shown = cell->currectLabels();
    ASSERT_GE(shown.size(), 2u);
    ASSERT_LT(shown.size(), many.size());
    EXPECT_EQ(shown.back()->name, " \u00b7\u00b7\u00b7 ");
    EXPECT_EQ(shown.back()->labelID, "");
    // Stops one short of the end to leave out the marker. The comparison is by pointer: the folded
    // list shares the caller's models.
    for (size_t i = 0; i + 1 < shown.size(); ++i)
        EXPECT_EQ(shown[i], many[i]) << "a head of the list";
    EXPECT_EQ(MVUserLabelsView::numberOfLinesWithLabels(shown, 375), 2);
    // The longest head: one more tag before the marker would not fit in two lines.
    Labels longer(many.begin(), many.begin() + static_cast<long>(shown.size()));
    // If six tags and the marker are shown, shown.size() is 7, so this list has seven tags and the
    // marker: exactly one tag more.
    longer.push_back(MVTeacherLabelsCell::moreLabel());
    EXPECT_GT(MVUserLabelsView::numberOfLinesWithLabels(longer, 375), 2);
    EXPECT_DOUBLE_EQ(MVTeacherLabelsCell::cellHeightWithLabels(many, false),
                     MVUserLabelsView::viewHeightWithLabels(shown, 375) + 30);

    cell->setCellWithLabels(many, delegate, true);
    EXPECT_EQ(cell->currectLabels().size(), many.size());
    EXPECT_GT(MVTeacherLabelsCell::cellHeightWithLabels(many, true),
              MVTeacherLabelsCell::cellHeightWithLabels(many, false));
    EXPECT_EQ(cell->labels().size(), many.size());

    // Three tags, each a full line: the first stays with the marker.
    const auto wide = tags({kWide, kWide, kWide});
    // Two wide tags would fill both lines and push the marker to a third, so one tag and the
    // marker remain.
    EXPECT_EQ(MVTeacherLabelsCell::shownLabels(wide, false).size(), 2u);
}

// Calls the cell's delegate method directly with entries of its shown list, so neither a window
// nor a tap is needed.
TEST_F(TagViewsTest, TagsRowTellsATagFromTheMarker) {
    auto cell = MVTeacherLabelsCell::cell();
    cell->setFrame({0, 0, 375, 120});
    cell->setCellWithLabels(tags({"耐心细致", "幽默风趣", "自然拼读", "少儿口语", "英文绘本", "剑桥少儿英语",
                                  "互动性强", "发音标准", "课堂活跃", "因材施教", "雅思备考", "商务英语"}),
                            delegate, false);
    const auto& view = *cell->labelsView();
    // When folded, the last shown entry is the marker.
    const size_t last = cell->currectLabels().size() - 1;
    cell->labelClickedAtView(*cell->labelsView(), cell->currectLabels()[0]);
    cell->labelClickedAtView(*cell->labelsView(), cell->currectLabels()[last]);
    EXPECT_EQ(delegate->taps, (std::vector<std::string>{"耐心细致", "show all"}));
    // The cloud is given the folded list, marker included, not the full one.
    EXPECT_EQ(view.labels().size(), last + 1);
    // Nobody to tell: nothing happens.
    delegate.reset();
    // There is nothing to assert: the test passes if the call returns normally.
    cell->labelClickedAtView(*cell->labelsView(), cell->currectLabels()[0]);
}

// Checks that status 2 gets the busy picture and 0 the offline one, and that pressing the button
// takes the pop-up out of its parent view.
TEST_F(TagViewsTest, StatusExplanationShowsTheDotAndClosesOnItsButton) {
    auto pop = QBPopView::create<MVTeacherStatusExplainView>(std::nullopt, 2);
    ASSERT_TRUE(pop->statusView() && pop->button());
    EXPECT_EQ(pop->statusView()->status(), 2);
    EXPECT_EQ(pop->statusView()->image(), QBSkin::sharedManager()->imageForKey("icon_online_status_busy"));
    EXPECT_EQ(pop->onlineLabel()->text(), "有空");
    EXPECT_EQ(pop->busyLabel()->text(), "通话中");
    EXPECT_EQ(pop->offlineLabel()->text(), "离线");
    EXPECT_EQ(pop->button()->currentTitle(), "我知道了");
    EXPECT_DOUBLE_EQ(pop->lineHeightCt()->constant(), 0.5);
    EXPECT_DOUBLE_EQ(pop->backgroundView()->layer().cornerRadius(), 4);
    pop->show();
    // The pop-up must have come to rest before its picture is taken and its button is tapped.
    driver->settle();
    EXPECT_TRUE(pop->isShown());
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_status_explain.png")));
    ASSERT_TRUE(driver->tap(pop->button()));
    driver->settle();
    EXPECT_EQ(pop->superview(), nullptr);

    auto offline = QBPopView::create<MVTeacherStatusExplainView>(std::nullopt, 0);
    EXPECT_EQ(offline->statusView()->image(), QBSkin::sharedManager()->imageForKey("icon_online_status_offline"));
}

// Draws the folded row above the open cloud. Both heights come from the static functions, so a
// height that disagrees with the layout would show in the picture.
TEST_F(TagViewsTest, TagCloudPicture) {
    auto cell = MVTeacherLabelsCell::cell();
    const auto many = tags({"耐心细致", "幽默风趣", "自然拼读", "少儿口语", "英文绘本", "剑桥少儿英语", "互动性强",
                            "发音标准", "课堂活跃", "因材施教", "雅思备考", "商务英语"});
    cell->setCellWithLabels(many, delegate, false);
    cell->setFrame({0, 80, 375, MVTeacherLabelsCell::cellHeightWithLabels(many, false)});
    screen->view()->addSubview(cell);
    auto open = ui::View::create<MVUserLabelsView>();
    open->setViewWithLabels(many, 375);
    open->setFrame({0, 220, 375, MVUserLabelsView::viewHeightWithLabels(many, 375)});
    open->setBackgroundColor(ui::Color::whiteColor());
    screen->view()->addSubview(open);
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("tag_cloud.png")));
}
