/*
 * Feeds small pages of markup to attributedStringFromHtml and htmlTitle and checks the text,
 * attributes, links and titles that come back, then how much work and sharing a large page costs.
 * Tables of cases run under SCOPED_TRACE, so a failure names its row. Attributes are read by index
 * through attributesAt, which folds the runs covering that index into one value; the indices hold
 * good only for the exact text expected beside them. An HtmlOptions object sets the base font,
 * colours, paragraph spacing and byte limit, and one test changes it midway, so the order of its
 * checks matters.
 */
#include "ui/Html.h"

#include "support/PlatformTest.h"

namespace {

using namespace ui;

// The attributes in force at a UTF-16 index: later runs win, as the text layer applies them.
TextAttributes attributesAt(const AttributedString& text, size_t index) {
    // An index that no run covers gives back this default value, with no font, colour or link.
    TextAttributes merged;
    for (const auto& run : text.runs()) {
        // The range is half open: a run at 3 with length 2 covers 3 and 4, not 5.
        if (index < run.location || index >= run.location + run.length)
            continue;
        const TextAttributes& a = run.attributes;
        // Font, colour and link may be unset; a later run without one leaves the earlier run's
        // value in force.
        if (a.font)
            merged.font = a.font;
        if (a.color)
            merged.color = a.color;
        // The three flags have no unset state, so a later run that covers the index also switches
        // off what an earlier one switched on.
        merged.italic = a.italic;
        merged.underline = a.underline;
        merged.strikethrough = a.strikethrough;
        if (a.link)
            merged.link = a.link;
    }
    return merged;
}

TEST(HtmlTest, TextOfTheSubset) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Malformed references stay as written, while numeric ones outside the range of characters
    // turn into U+FFFD: 1114112 is 0x110000, one past the last code point. An unclosed quote
    // inside a tag, or a script without an end, swallows the rest of the page, so those rows
    // expect empty text.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"  <div>\n  spaced   out \n</div>  ", "spaced out"},
        {"line<br>break<br/>again<BR />", "line\nbreak\nagain\n"},
        {"<b>bold</b> <i>italic</i>", "bold italic"},
        {"a<b>b</b>c", "abc"},
        {"&amp; &lt;tag&gt; &quot;q&quot; &apos;a&apos;", "& <tag> \"q\" 'a'"},
        {"&#20320;&#x597D;&#128512;", "你好😀"},
        {"a&nbsp;&nbsp;b", "a\u00A0\u00A0b"},
        {"&unknown; & &#xZZ; &#0; &#1114112;", "&unknown; & &#xZZ; \uFFFD \uFFFD"},
        {"1 < 2 > 0", "1 < 2 > 0"},
        {"<blink>kept</blink> <custom-tag a=1>too</custom-tag>", "kept too"},
        {"<script>alert('x<p>')</script>shown<style>p{color:red}</style>", "shown"},
        {"<SCRIPT type='text/javascript'>var a = '</p>';</SCRIPT>after", "after"},
        {"<title>Page</title><p>body</p>", "body"},
        {"<!-- hidden <b>x</b> -->seen<!DOCTYPE html>", "seen"},
        {"<ul><li>one</li><li>two</li></ul>", "• one\n• two"},
        {"</b>stray end</i>", "stray end"},
        {"cut off <b", "cut off"},
        {"<ul><li> spaced item </li></ul>", "• spaced item"},
        {"<a href=\"x\" title='unterminated>text", ""},
        {"<script>never closed", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(attributedStringFromHtml(c.html).string(), c.text);
    }
}

TEST(HtmlTest, AttributesOfTheSubset) {
    HtmlOptions options;
    // These are the values that plain text must show; elements below either change them or fall
    // back to them.
    options.font = Font::systemFontOfSize(16);
    options.color = Color::fromHex(0x333333);
    // Each element holds a single letter, so an index names an element: n 0, B 1, I 2, F 3, S 4, L
    // 5, H 7, U 9, D 10, X 11. The line breaks around the heading take 6 and 8.
    AttributedString text = attributedStringFromHtml(
        "n<b>B</b><i>I</i><font color=\"#FF0000\" size=\"5\">F</font><span style=\"color: rgb(0, 128, 0); "
        "font-size: 20px; font-weight: bold; font-style: italic\">S</span><a href=\" https://example.test/a \">L</a>"
        "<h1>H</h1><u>U</u><del>D</del><font color=nonsense size=big>X</font>",
        options);
    // Fatal on failure, because a shifted text would make the index checks below look at the wrong
    // letters.
    ASSERT_EQ(text.string(), "nBIFSL\nH\nUDX");
    struct Case {
        size_t index;
        double size;
        bool bold;
        bool italic;
        uint32_t color;
    };
    // With the base at 16, font size 5 gives 24 and h1 gives 32, while the span's 20px is taken as
    // it stands. Index 11 has an unreadable colour and size, and so keeps the base values.
    const Case cases[] = {
        {0, 16, false, false, 0x333333}, {1, 16, true, false, 0x333333},   {2, 16, false, true, 0x333333},
        {3, 24, false, false, 0xFF0000}, {4, 20, true, true, 0x008000},    {5, 16, false, false, 0x333333},
        {7, 32, true, false, 0x333333},  {11, 16, false, false, 0x333333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TextAttributes a = attributesAt(text, c.index);
        // Both are dereferenced below, so the test has to stop here if either is unset.
        ASSERT_TRUE(a.font && a.color);
        EXPECT_DOUBLE_EQ(a.font->pointSize(), c.size);
        EXPECT_EQ(a.font->isBold(), c.bold);
        EXPECT_EQ(a.italic, c.italic);
        EXPECT_EQ(a.color->hexRGB(), c.color);
    }
    // The href was written with a blank at both ends; the link comes back without them.
    EXPECT_EQ(text.linkAtIndex(5), "https://example.test/a");
    EXPECT_EQ(text.linkAtIndex(4), std::nullopt);
    EXPECT_TRUE(attributesAt(text, 9).underline);
    EXPECT_TRUE(attributesAt(text, 10).strikethrough);
    EXPECT_FALSE(attributesAt(text, 5).underline); // no link colour asked for: links look like text

    // Setting a link colour brings the underline with it. The first link takes the blue, the
    // second keeps the red of the font element around it.
    options.linkColor = Color::fromHex(0x0000FF);
    AttributedString styled =
        attributedStringFromHtml("<a href=x>a</a><font color=red><a href=y>b</a></font>", options);
    EXPECT_EQ(attributesAt(styled, 0).color->hexRGB(), 0x0000FFu);
    EXPECT_TRUE(attributesAt(styled, 0).underline);
    EXPECT_EQ(attributesAt(styled, 1).color->hexRGB(), 0xFF0000u); // the page's own colour wins
    // The blank before a link is the text's, not the link's.
    AttributedString spaced = attributedStringFromHtml("See the <a href=x>rules</a> or", options);
    EXPECT_EQ(spaced.string(), "See the rules or");
    // "See the " fills 0 to 7 and "rules" 8 to 12, so 7 and 13 are the blanks on either side of
    // the link.
    for (size_t blank : {7u, 13u}) {
        EXPECT_EQ(spaced.linkAtIndex(blank), std::nullopt);
        EXPECT_FALSE(attributesAt(spaced, blank).underline);
    }
    EXPECT_EQ(spaced.linkAtIndex(8), "x");
}

TEST(HtmlTest, DeepNestingAndParagraphSpacing) {
    // This opens 10000 elements before the first letter, so a reader that called itself once per
    // element would go that deep.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<b><span>";
    deep += "deep";
    for (int i = 0; i < 5000; ++i)
        deep += "</span></b>";
    AttributedString text = attributedStringFromHtml(deep + "<p>after</p>");
    EXPECT_EQ(text.string(), "deep\nafter");
    EXPECT_TRUE(attributesAt(text, 0).font->isBold());
    // "deep" and its line break take 0 to 4, so 5 is the first letter of "after".
    EXPECT_FALSE(attributesAt(text, 5).font->isBold()); // every element closed again

    HtmlOptions page;
    page.blankLineBetweenParagraphs = true;
    // Bare text between two blocks counts as a paragraph of its own, and the br before the next p
    // adds no further blank line.
    EXPECT_EQ(attributedStringFromHtml("<h2>Title</h2><p>one</p>two<br><p>three</p><div>four</div>", page).string(),
              "Title\n\none\n\ntwo\n\nthree\n\nfour");
}

TEST(HtmlTest, Title) {
    struct Case {
        const char* html;
        const char* title;
    };
    // A tag that merely starts with the word, as titlebar does, must not match. Entities are
    // decoded and inner white space shrinks to one blank, as in the text.
    const Case cases[] = {
        {"<html><head><TITLE> Page A </TITLE></head></html>", "Page A"},
        {"<title>Tom &amp; Jerry\n  &#x4F60;好</title>", "Tom & Jerry 你好"},
        {"<titlebar>no</titlebar><title lang=en>yes</title>", "yes"},
        {"<title>unclosed", ""},
        {"no title", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(htmlTitle(c.html), c.title);
    }
}

// Whatever shape a page has, twice the page may cost the reader about twice the work, never more.
TEST(HtmlTest, WorkGrowsInStepWithThePage) {
    struct Case {
        const char* shape;
        const char* unit;
    };
    // The units repeat constructs that tempt a reader to search ahead again and again: an
    // ampersand without a semicolon, an end tag in other letter case, elements that are never
    // closed.
    const Case cases[] = {
        {"paragraphs", "<p>a</p>"},
        {"titles", "<title>t</title>x"},
        {"scripts", "<SCRIPT>s</script>"},
        {"styles", "<style>p{}</STYLE>"},
        {"ampersands", "&&&&&&&&"},
        {"entities", "&amp;&#x41;&nbsp;"},
        {"comments", "<!--c-->x"},
        {"bold runs", "<b>a</b>a"},
        {"quoted attributes", "<a href='x' title=\"&amp;y\">z</a>"},
        {"deep", "<span><b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // Returns the bytes the reader looked at for a page of this many units. Counting bytes
        // instead of time keeps the result independent of the machine.
        auto workFor = [&](size_t repeats) {
            std::string page;
            for (size_t i = 0; i < repeats; ++i)
                page += c.unit;
            HtmlReadStats stats;
            attributedStringFromHtml(page, {}, &stats);
            // A fixed ceiling per byte as well: the "deep" unit has 9 bytes, so 2000 of them allow
            // 288000 examined bytes.
            EXPECT_LE(stats.bytesExamined, 16 * page.size());
            return static_cast<double>(stats.bytesExamined);
        };
        const double once = workFor(2000);
        const double twice = workFor(4000);
        // Linear work gives a ratio of 2, and 2.2 leaves a tenth for fixed costs; quadratic work
        // would come near 4.
        EXPECT_LE(twice, 2.2 * once) << once << " then " << twice;
    }
}

TEST(HtmlTest, APageOfManyShortRunsInAFewStylesSharesTheirAttributes) {
    std::string page;
    for (int i = 0; i < 5000; ++i)
        page += "<b>a</b><i>b</i>";
    auto text = attributedStringFromHtml(page);
    ASSERT_EQ(text.runs().size(), 10000u);
    // Addresses are compared, not values, so equal copies would fail. Even runs are the bold ones
    // and odd runs the italic ones.
    EXPECT_EQ(&text.runs()[0].attributes, &text.runs()[9998].attributes);
    EXPECT_EQ(&text.runs()[1].attributes, &text.runs()[9999].attributes);
    EXPECT_TRUE(attributesAt(text, 9998).font->isBold());
    EXPECT_TRUE(attributesAt(text, 9999).italic);
}

TEST(HtmlTest, ReadsAPageOnlyUpToItsLimit) {
    HtmlOptions options;
    // The limit counts bytes of the page, not characters, and markup uses it up too.
    options.maxBytes = 1000;
    std::string latin(1500, 'a');
    EXPECT_EQ(attributedStringFromHtml(latin, options).string(), std::string(1000, 'a'));
    // Cut at a character's start, never through it.
    std::string chinese;
    for (int i = 0; i < 500; ++i)
        chinese += "好";
    std::string cut = attributedStringFromHtml(chinese, options).string();
    // The character takes three bytes in UTF-8, so 333 whole ones fit in 1000 and the last byte
    // stays unused.
    EXPECT_EQ(cut.size(), 999u);
    EXPECT_EQ(cut.find("\uFFFD"), std::string::npos);
    // A tag the limit cuts through is dropped like any tag left open at the end.
    EXPECT_EQ(attributedStringFromHtml(std::string(998, 'a') + "<b>bold</b>", options).string(), std::string(998, 'a'));
}

} // namespace
