/*
 * Checks that a label's links can be tapped and that web addresses are found in plain text. The
 * fixture nests a label in a row in a window, so a touch the label leaves alone ends up at the
 * row, which counts it. A recorder collects the addresses sent to the delegate, and the tests set
 * that list against the row's count after driving touches at points measured from the text.
 */
#include "ui/LinkLabel.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/PlatformTest.h"

namespace {

using namespace ui;

struct LinkRecorder : LinkLabelDelegate {
    std::vector<std::string> taps;
    void linkLabelDidTapLink(LinkLabel&, const std::string& url) override { taps.push_back(url); }
};

// Counts the touches that reach the label's superview.
class Row : public View {
public:
    using View::View;
    int touchesReceived = 0;
    void touchesEnded(const std::vector<Touch*>&, const Event&) override { ++touchesReceived; }
};

class LinkLabelTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Screen::main().setSize({320, 480});
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
        row = View::create<Row>(Rect{0, 100, 320, 80});
        window->addSubview(row);
        label = View::create<LinkLabel>(Rect{10, 10, 300, 60});
        label->setNumberOfLines(0);
        label->setFont(Font::systemFontOfSize(18));
        label->setDelegate(recorder);
        row->addSubview(label);
    }

    // The window point over the label's character at the index, on the first line.
    Point over(const std::string& before) const {
        // The character meant is the one that follows the given text: the width of that text plus
        // 2 points falls just inside it, and 5 points below the text's top stays on the first
        // line.
        Rect text = label->textRectForBounds(label->bounds(), 0);
        return label->convertPointTo({sizeOfText(before, label->font()).width + 2, text.minY() + 5}, nullptr);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Row> row;
    std::shared_ptr<LinkLabel> label;
    std::shared_ptr<LinkRecorder> recorder = std::make_shared<LinkRecorder>();
    TestDriver driver;
};

TEST_F(LinkLabelTest, TapsOnLinksReachTheDelegateOthersTheRow) {
    AttributedString text("同意《用户协议》和《隐私政策》");
    // Link ranges are start and length in characters, brackets included: 2 to 7 is the first
    // bracketed title and 9 to 14 the second, which leaves 0, 1 and 8 as plain text.
    text.addLink(2, 6, "https://example.test/terms");
    text.addLink(9, 6, "https://example.test/privacy");
    label->setAttributedText(text);
    std::vector<std::string> handled;
    label->setLinkTapHandler([&](const std::string& url) { handled.push_back(url); });

    EXPECT_TRUE(driver.tap(over("同意《用")));
    EXPECT_TRUE(driver.tap(over("同意《用户协议》和《隐")));
    EXPECT_EQ(recorder->taps, (std::vector<std::string>{"https://example.test/terms", "https://example.test/privacy"}));
    // The handler block and the delegate are both told of a tap, in the same order; neither
    // replaces the other.
    EXPECT_EQ(handled, recorder->taps);
    EXPECT_EQ(row->touchesReceived, 0);

    // Off the links the touch goes on to the row; down on one link and up on another is no tap.
    EXPECT_TRUE(driver.tap(over("同")));
    EXPECT_EQ(row->touchesReceived, 1);
    // The touch begins on the first link and ends on the second. Neither list nor row count grows,
    // so a touch that began on a link is not handed to the row afterwards.
    EXPECT_TRUE(driver.touchDown(over("同意《用")));
    EXPECT_TRUE(driver.touchMove(over("同意《用户协议》和《隐")));
    EXPECT_TRUE(driver.touchUp());
    EXPECT_EQ(recorder->taps.size(), 2u);
    EXPECT_EQ(row->touchesReceived, 1);
}

TEST_F(LinkLabelTest, DetectsWebAddressesInPlainText) {
    struct Case {
        const char* text;
        std::vector<std::pair<size_t, std::string>> links; // UTF-16 start, address
    };
    const Case cases[] = {
        {"no links here", {}},
        {"看 https://example.test/a?b=1&c=2。", {{2, "https://example.test/a?b=1&c=2"}}},
        {"(see http://example.test/x).", {{5, "http://example.test/x"}}},
        {"www.example.test, then HTTPS://EXAMPLE.TEST", {{0, "http://www.example.test"}, {23, "HTTPS://EXAMPLE.TEST"}}},
        {"😀https://a.test", {{2, "https://a.test"}}},
        {"bare https:// and awww.example.test", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto found = LinkLabel::detectLinks(c.text);
        // Stops here on a count mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(found.size(), c.links.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].location, c.links[i].first);
            EXPECT_EQ(found[i].url, c.links[i].second);
        }
    }

    label->setText("课程链接 www.example.test/course 点击");
    ASSERT_TRUE(label->attributedText());
    EXPECT_TRUE(driver.tap(over("课程链接 www.exa")));
    EXPECT_EQ(recorder->taps, std::vector<std::string>{"http://www.example.test/course"});
    // Detection is switched off before the text is set, so the same kind of address now stays
    // plain and leaves no attributed text.
    label->setDetectsLinks(false);
    label->setText("www.example.test");
    EXPECT_FALSE(label->attributedText());
}

} // namespace
