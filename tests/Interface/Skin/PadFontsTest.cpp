/*
 * Builds each text-bearing widget on a phone and again on a pad, and compares the point size it
 * shows. The table pairs a widget's phone size with a function that creates it and returns the
 * font from its label or button. The idiom is switched before those functions run, because the
 * size is settled when the widget asks for its font. A pad adds 3 points, so the segment view goes
 * from 18 to 21.
 */
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Segment/MVNavigationSegmentView.h"
#include "Interface/Segment/MVSegmentView.h"
#include "Interface/Segment/QBLSegmentView.h"
#include "Interface/Toast/QBToast.h"

#include "Interface/InterfaceTest.h"
#include "ui/Screen.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ui;

// MVSegmentView's constructor takes a delegate; this one ignores the taps, as nothing here is
// tapped.
struct NoTaps : MVSegmentViewDelegate {
    void segmentViewClickedAtIndex(MVSegmentView&, unsigned long) override {}
};

class PadFontsTest : public testing_support::InterfaceTest {};

// The widgets that ask the system font themselves show it 3 points larger on a pad, like everything else.
TEST_F(PadFontsTest, WidgetsThatAskTheSystemFontAreLargerOnAPad) {
    struct Widget {
        const char* name;
        double phoneSize;
        // Called once per idiom, so the widget is made afresh and cannot carry a font over from
        // the earlier round.
        std::function<Font()> shownFont;
    };
    const std::vector<Widget> widgets = {
        {"segment view", 18,
         [] {
             auto segment = View::create<QBLSegmentView>(Rect{0, 0, 300, 44});
             segment->setTitles({"推荐", "课程"});
             return segment->buttonAtIndex(1)->titleLabel()->font();
         }},
        {"navigation segment view", 17,
         [] {
             auto segment = MVNavigationSegmentView::segmentView();
             segment->setTitles({"推荐", "课程"});
             return segment->buttonAtIndex(1)->titleLabel()->font();
         }},
        {"detail segment view", 17,
         [] {
             auto segment =
                 View::create<MVSegmentView>(std::vector<std::string>{"资料", "评价"}, std::make_shared<NoTaps>());
             return segment->buttonAtIndex(1)->titleLabel()->font();
         }},
        {"action sheet button", 19,
         [] {
             auto helper = QBActionSheetHelper::actionSheetWithTitle(
                 "选择", {QBActionSheetItem::itemNormalWithTitle("拍照", nullptr),
                          QBActionSheetItem::itemCancelWithTitle("取消")});
             helper->show();
             return helper->actionSheet()->buttons().front()->titleLabel()->font();
         }},
        {"action sheet title", 13,
         [] {
             auto helper = QBActionSheetHelper::actionSheetWithTitle(
                 "选择", {QBActionSheetItem::itemNormalWithTitle("拍照", nullptr)});
             helper->show();
             return helper->actionSheet()->titleLabel()->font();
         }},
        {"toast", 15,
         [] {
             QBToast::showText(std::string("关注成功"));
             // The newest toast is the last one; a toast from the phone round may still be in the
             // list.
             return QBToast::visibleToasts().back()->textLabel()->font();
         }},
        {"progress overlay", 16,
         [] {
             // The overlay belongs to a shared manager, so the caption is read back through it
             // after showing.
             QBHub::showHudOnWindow(std::string("上传中"), nullptr, true, 0);
             return QBHub::sharedManager()->hud()->captionLabel()->font();
         }},
    };
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        Screen::main().setIdiom(idiom);
        // An absolute number of points, not a factor: 13 becomes 16 and 19 becomes 22.
        const double enlargement = idiom == UserInterfaceIdiom::Pad ? 3 : 0;
        for (const auto& widget : widgets) {
            SCOPED_TRACE(std::string(widget.name) + (enlargement > 0 ? " on a pad" : " on a phone"));
            EXPECT_EQ(widget.shownFont().pointSize(), widget.phoneSize + enlargement);
        }
    }
}

} // namespace
