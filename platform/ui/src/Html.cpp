/*
 * Converts HTML into attributed text in one forward pass, and also decodes entities and extracts a
 * page's title. The entry point cuts the page to a byte limit and runs a Converter, which
 * alternates between stretches of text and markup. Start tags push a style onto a stack, end tags
 * pop it, and text is appended with the style on top. Collapsed blanks and block breaks are only
 * noted as pending and are written when later text arrives, so the order in which they are set,
 * flushed and cleared shapes the result. Helpers report the bytes they examine through a
 * thread-local pointer that is set only while a page is being converted.
 */
#include "ui/Html.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace ui {

namespace {

// The work counter of the read running on this thread, if it counts.
thread_local size_t* tlsWork = nullptr;

void countWork(size_t bytes) {
    if (tlsWork)
        *tlsWork += bytes;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Folds ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// unchanged and lengths stay the same, so an offset found in a folded copy also holds in the
// original.
char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    countWork(text.size());
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerChar);
    return result;
}

// Where needle (lower case) first appears in text at or after from, letters of text compared in either case.
size_t findFolded(std::string_view text, std::string_view needle, size_t from) {
    // Written as a sum because text.size() - needle.size() would wrap round when the needle is the
    // longer one.
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        countWork(1);
        size_t k = 0;
        while (k < needle.size() && lowerChar(text[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// The result is a view into the same bytes, so it lives only as long as the text passed in.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

void appendUtf8(std::string& out, uint32_t cp) {
    // Nothing a text may hold: NUL, surrogate halves, past the last plane.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    // The lead byte tells the length and each later byte carries six bits: U+00E9 becomes 0xC3
    // 0xA9, and U+2022 becomes 0xE2 0x80 0xA2.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity at text[at] ('&'), appended to out; returns the characters used, 0 when it is no entity we know
// (the '&' then stands for itself).
size_t decodeEntity(std::string_view text, size_t at, std::string& out) {
    // No entity we know is longer than this: the search for its ';' goes no further, however long the text.
    constexpr size_t kLongestEntity = 12;
    // Holds the '&' and up to twelve characters after it, the ';' included; substr shortens it at
    // the end of the text.
    std::string_view window = text.substr(at, kLongestEntity + 1);
    size_t found = window.find(';');
    countWork(found == std::string_view::npos ? window.size() : found + 1);
    if (found == std::string_view::npos)
        return 0;
    size_t semi = at + found;
    std::string_view name = text.substr(at + 1, semi - at - 1);
    // A bare "&#;" has a name of one character, so it skips this branch, matches no name below and
    // stays as text.
    if (name.size() > 1 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        uint32_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        // Every digit must be used, so "&#12a;" is no entity. A number too big for 32 bits still
        // consumes all its digits and passes this test; the error code then turns it into the
        // replacement character, as with "&#9999999999;".
        if (digits.empty() || end != digits.data() + digits.size())
            return 0;
        appendUtf8(out, error == std::errc() ? value : 0xFFFD);
        return semi - at + 1;
    }
    static constexpr std::pair<std::string_view, uint32_t> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    };
    // Names are compared exactly, so "&AMP;" stays as written.
    for (const auto& [entity, cp] : named)
        if (name == entity) {
            appendUtf8(out, cp);
            return semi - at + 1;
        }
    return 0;
}

// Tries the forms in turn: what Color::fromHexString accepts, then #rgb, rgb(...) and a short list
// of names. It works on a lower-case copy, so case does not matter, and returns nothing for other
// input, which leaves the caller's colour as it was.
std::optional<Color> parseColor(std::string_view value) {
    value = trim(value);
    std::string v = lower(value);
    if (auto hex = Color::fromHexString(v))
        return hex;
    // Each digit is doubled, so "#f80" is read as "#ff8800".
    if (v.size() == 4 && v[0] == '#') { // #rgb
        std::string wide = "#";
        for (size_t i = 1; i < 4; ++i)
            wide += std::string(2, v[i]);
        return Color::fromHexString(wide);
    }
    // The prefix ends in '(', so text that also ends in ')' has at least five characters and
    // size() - 5 below cannot wrap.
    if (v.rfind("rgb(", 0) == 0 && v.back() == ')') {
        int parts[3] = {0, 0, 0};
        std::string_view inner = std::string_view(v).substr(4, v.size() - 5);
        // The comma is dropped if present, so "rgb(255, 128, 0)" and "rgb(255 128 0)" read alike.
        // A part that is missing or outside 0 to 255 rejects the whole value.
        for (int& part : parts) {
            inner = trim(inner);
            auto [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), part);
            if (error != std::errc() || part < 0 || part > 255)
                return std::nullopt;
            inner.remove_prefix(static_cast<size_t>(end - inner.data()));
            inner = trim(inner);
            if (!inner.empty() && inner.front() == ',')
                inner.remove_prefix(1);
        }
        return Color::rgba(parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0);
    }
    static constexpr std::pair<std::string_view, uint32_t> named[] = {
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"green", 0x008000},  {"blue", 0x0000FF},
        {"gray", 0x808080},  {"grey", 0x808080},  {"orange", 0xFFA500}, {"yellow", 0xFFFF00}, {"purple", 0x800080},
    };
    for (const auto& [name, rgb] : named)
        if (v == name)
            return Color::fromHex(rgb);
    return std::nullopt;
}

// "12px", "12pt", "12": points (a pixel is a point here); nothing for other units or nonsense.
std::optional<double> parseLength(std::string_view value) {
    value = trim(value);
    double number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Written as !(number > 0) so that a NaN, which from_chars can read, is refused along with
    // zero and negatives; the upper limit also stops infinity.
    if (error != std::errc() || !(number > 0) || number > 500)
        return std::nullopt;
    // What follows the number is the unit, trimmed and folded, so "12 PX" passes while "2em" and
    // "50%" do not.
    std::string unit = lower(trim(value.substr(static_cast<size_t>(end - value.data()))));
    if (unit.empty() || unit == "px" || unit == "pt")
        return number;
    return std::nullopt;
}

// <font size="1".."7" | "+N" | "-N">, 3 being the text's own size.
std::optional<double> fontSizeStep(std::string_view value, double base) {
    value = trim(value);
    int step = 0;
    bool relative = !value.empty() && (value.front() == '+' || value.front() == '-');
    // from_chars takes a leading '-' but not a '+', so only the plus is stripped.
    std::string_view digits = value.substr(!value.empty() && value.front() == '+' ? 1 : 0);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), step);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // Relative sizes count from 3: "+2" becomes step 5 and scales by 1.5, "-1" becomes step 2 and
    // scales by 0.8125.
    if (relative)
        step += 3;
    static constexpr double scale[] = {0.625, 0.8125, 1.0, 1.125, 1.5, 2.0, 3.0};
    // Steps outside the table are held to its ends, so "9" gives the same size as "7".
    return base * scale[std::clamp(step, 1, 7) - 1];
}

struct Tag {
    std::string name; // lower case
    bool closing = false;
    bool selfClosing = false;
    std::vector<std::pair<std::string, std::string>> attributes; // names lower case, values decoded

    std::optional<std::string> attribute(std::string_view key) const {
        // When a tag repeats an attribute, the first one wins.
        for (const auto& [k, v] : attributes)
            if (k == key)
                return v;
        return std::nullopt;
    }
};

// Reads the tag that starts at html[at] ('<'); returns the index after it, or npos when no tag ends.
size_t readTag(std::string_view html, size_t at, Tag& tag) {
    size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    size_t nameStart = i;
    // Stopping at '/' lets "<br/>" give the name "br".
    while (i < html.size() && !isBlank(html[i]) && html[i] != '>' && html[i] != '/')
        ++i;
    tag.name = lower(html.substr(nameStart, i - nameStart));
    while (i < html.size()) {
        while (i < html.size() && isBlank(html[i]))
            ++i;
        if (i >= html.size())
            break;
        if (html[i] == '>')
            return i + 1;
        // A slash between attributes marks the tag as self-closing. One inside an unquoted value
        // is not seen here, because that loop runs on to a blank or '>', which keeps href=/a/b
        // whole.
        if (html[i] == '/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        size_t keyStart = i;
        while (i < html.size() && !isBlank(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
            ++i;
        std::string key = lower(html.substr(keyStart, i - keyStart));
        // Only a stray '=' can leave the key empty here. It has to be stepped over, or the loop
        // would stay on it for ever.
        if (key.empty()) {
            ++i;
            continue;
        }
        // An attribute without '=' is still stored, with an empty value.
        while (i < html.size() && isBlank(html[i]))
            ++i;
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && isBlank(html[i]))
                ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                // Searching for the matching quote lets a value contain '>'. With no closing quote
                // the tag has no end, and markup() then ends the reading there.
                size_t close = html.find(quote, i);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                value = decodeHtmlEntities(std::string(html.substr(i, close - i)));
                i = close + 1;
            } else {
                size_t valueStart = i;
                while (i < html.size() && !isBlank(html[i]) && html[i] != '>')
                    ++i;
                value = decodeHtmlEntities(std::string(html.substr(valueStart, i - valueStart)));
            }
        }
        tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    return std::string_view::npos;
}

// Elements that take no end tag. open() must not push them, since nothing would pop their entry
// and later siblings would inherit its style.
bool isVoid(const std::string& name) {
    return name == "br" || name == "img" || name == "hr" || name == "meta" || name == "link" || name == "input" ||
           name == "wbr" || name == "base" || name == "col" || name == "area" || name == "source";
}

// Elements whose start and end each ask for a line break; names not listed here flow inline.
bool isBlock(const std::string& name) {
    static constexpr std::string_view blocks[] = {
        "p",  "div", "h1",    "h2",         "h3",      "h4",      "h5",     "h6",     "li",      "ul",
        "ol", "tr",  "table", "blockquote", "section", "article", "header", "footer", "nav",     "pre",
        "hr", "dl",  "dt",    "dd",         "form",    "main",    "aside",  "figure", "address", "body",
    };
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
}

// The blocks that may get a blank line around them instead of a plain break. It is asked only
// about names isBlock() has accepted, so a name added here has to be listed there too.
bool isParagraph(const std::string& name) {
    return name == "p" || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') ||
           name == "blockquote" || name == "ul" || name == "ol" || name == "table" || name == "pre";
}

// The look one open element gives its text; each nested element starts from a copy of its
// parent's. An unset color means no element chose one, which attributes() needs to know to let the
// link colour apply.
struct Style {
    double size = 17;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<Color> color;
    std::optional<std::string> link;
};

// Converts one page. It keeps a view of the HTML and a reference to the options, so both must
// outlive it, and run() moves the result out, so an instance serves for a single run.
class Converter {
public:
    Converter(std::string_view html, const HtmlOptions& options) : html_(html), options_(options) {
        Style base;
        base.size = options.font.pointSize();
        base.bold = options.font.isBold();
        // The nameless bottom entry holds the default style. close() never removes it, so
        // stack_.back() is valid throughout.
        stack_.push_back({"", base});
    }

    AttributedString run() {
        size_t i = 0;
        while (i < html_.size()) {
            size_t lt = html_.find('<', i);
            size_t textEnd = lt == std::string_view::npos ? html_.size() : lt;
            countWork(textEnd - i);
            if (textEnd > i)
                addText(html_.substr(i, textEnd - i));
            if (lt == std::string_view::npos)
                break;
            // markup() returns an index beyond lt in every case, which is what makes the loop end.
            i = markup(lt);
        }
        return std::move(out_);
    }

private:
    struct Element {
        std::string name;
        Style style;
    };

    // Handles the markup at html_[at] ('<'); returns where the text goes on.
    size_t markup(size_t at) {
        std::string_view rest = html_.substr(at);
        if (rest.rfind("<!--", 0) == 0) {
            // The search starts after the opening "<!--" so that its own dashes cannot end the
            // comment. One that is never closed swallows the rest of the page.
            size_t end = html_.find("-->", at + 4);
            size_t next = end == std::string_view::npos ? html_.size() : end + 3;
            countWork(next - at);
            return next;
        }
        // Declarations such as a doctype, and processing instructions, are skipped up to the next
        // '>'.
        if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
            size_t end = html_.find('>', at);
            size_t next = end == std::string_view::npos ? html_.size() : end + 1;
            countWork(next - at);
            return next;
        }
        // A '<' that opens no tag ("a < b") is text.
        if (rest.size() < 2 || !(std::isalpha(static_cast<unsigned char>(rest[1])) || rest[1] == '/')) {
            // Only the '<' is consumed; run() reads what follows as ordinary text.
            addText("<");
            return at + 1;
        }
        Tag tag;
        size_t after = readTag(html_, at, tag);
        countWork((after == std::string_view::npos ? html_.size() : after) - at);
        if (after == std::string_view::npos)
            return html_.size(); // a cut-off tag at the end: dropped
        if (!tag.closing && (tag.name == "script" || tag.name == "style" || tag.name == "title")) {
            // Raw contents up to the matching end tag, never shown. Searched in place: a page of many such tags
            // must not cost a copy of the rest of the page for each.
            size_t end = findFolded(html_, "</" + tag.name, after);
            // Without an end tag, everything that follows counts as raw contents and is dropped.
            if (end == std::string_view::npos)
                return html_.size();
            // Goes on to the '>' so that blanks inside the end tag, as in "</script >", do not
            // leak into the text.
            size_t close = html_.find('>', end);
            size_t next = close == std::string_view::npos ? html_.size() : close + 1;
            countWork(next - end);
            return next;
        }
        if (tag.closing)
            close(tag.name);
        else
            open(tag);
        return after;
    }

    void open(const Tag& tag) {
        const std::string& name = tag.name;
        if (name == "br") {
            lineBreak();
            return;
        }
        // The break is noted before the bullet is written, which puts the bullet on the new line.
        // The item's own entry is not pushed yet, so the bullet takes the parent's style.
        if (isBlock(name))
            blockBoundary(isParagraph(name));
        if (name == "li")
            addVisible("• ");
        // Such a tag has had its break or bullet by now, but holds no text and so needs no style
        // entry.
        if (isVoid(name) || tag.selfClosing)
            return;
        // The bottom entry is included in the size, so at most maxDepth elements are open at once.
        if (static_cast<int>(stack_.size()) > options_.maxDepth)
            return; // too deep: the tag counts for nothing, its text stays
        Style style = stack_.back().style;
        if (name == "b" || name == "strong")
            style.bold = true;
        else if (name == "i" || name == "em" || name == "cite")
            style.italic = true;
        else if (name == "u" || name == "ins")
            style.underline = true;
        else if (name == "s" || name == "strike" || name == "del")
            style.strike = true;
        else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            static constexpr double scale[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
            // Scaled from the options' font and not from the parent's size, so nested headings do
            // not compound. With a 17 point font, h2 gives 25.5.
            style.size = options_.font.pointSize() * scale[name[1] - '1'];
            style.bold = true;
        } else if (name == "a") {
            // A missing or blank href leaves any link inherited from an outer element in place.
            if (auto href = tag.attribute("href"); href && !trim(*href).empty())
                style.link = std::string(trim(*href));
        } else if (name == "font") {
            if (auto color = tag.attribute("color"))
                if (auto c = parseColor(*color))
                    style.color = c;
            if (auto size = tag.attribute("size"))
                if (auto points = fontSizeStep(*size, options_.font.pointSize()))
                    style.size = *points;
        }
        // Applied last so that it overrides what the element itself implies: a b element with
        // font-weight: normal is not bold.
        if (auto css = tag.attribute("style"))
            applyCss(*css, style);
        stack_.push_back({name, style});
    }

    void close(const std::string& name) {
        // Closes the nearest open element of that name and any left open inside it; a stray end tag does
        // nothing.
        for (size_t i = stack_.size(); i-- > 1;) {
            if (stack_[i].name == name) {
                // Cuts off entry i and everything above it, so "</b>" after "<b><i>" ends both.
                stack_.resize(i);
                break;
            }
        }
        // Runs even when no open element matched, so a stray "</p>" still asks for a break.
        if (isBlock(name))
            blockBoundary(isParagraph(name));
    }

    void applyCss(std::string_view css, Style& style) {
        while (!css.empty()) {
            size_t semi = css.find(';');
            std::string_view declaration = css.substr(0, semi);
            // With no further ';' the view becomes empty, which ends the loop after this
            // declaration.
            css = semi == std::string_view::npos ? std::string_view() : css.substr(semi + 1);
            size_t colon = declaration.find(':');
            if (colon == std::string_view::npos)
                continue;
            std::string property = lower(trim(declaration.substr(0, colon)));
            std::string_view value = trim(declaration.substr(colon + 1));
            std::string folded = lower(value);
            if (property == "color") {
                if (auto c = parseColor(value))
                    style.color = c;
            } else if (property == "font-size") {
                if (auto points = parseLength(value))
                    style.size = *points;
            } else if (property == "font-weight") {
                // Any other value, "normal" and "500" among them, turns inherited bold off.
                style.bold = folded == "bold" || folded == "bolder" || folded == "600" || folded == "700" ||
                             folded == "800" || folded == "900";
            } else if (property == "font-style") {
                style.italic = folded == "italic" || folded == "oblique";
            } else if (property == "text-decoration") {
                // The value may name several lines at once, hence the search. One that names
                // neither, such as "none", clears both flags, even inherited ones.
                style.underline = folded.find("underline") != std::string::npos;
                style.strike = folded.find("line-through") != std::string::npos;
            }
        }
    }

    TextAttributes attributes() const {
        const Style& s = stack_.back().style;
        TextAttributes a;
        a.font = Font(options_.font.familyName(), s.size, s.bold ? FontWeight::Bold : FontWeight::Regular);
        a.color = s.color ? *s.color : options_.color;
        a.italic = s.italic;
        a.underline = s.underline;
        a.strikethrough = s.strike;
        if (s.link) {
            a.link = s.link;
            // A link gets its colour and underline only when the options give a link colour. A
            // colour set by an element wins over it, but the underline is added regardless of the
            // style.
            if (options_.linkColor) {
                if (!s.color)
                    a.color = options_.linkColor;
                a.underline = true;
            }
        }
        return a;
    }

    // Text between tags: entities decoded, blanks collapsed.
    void addText(std::string_view raw) {
        // A blank may be held over from an earlier call through pendingSpace_. For "a <b> b</b>"
        // the blank after "a" is noted with the plain style, the one inside the bold element is
        // absorbed, and the result is "a b" with a plain space.
        std::string collapsed;
        for (size_t i = 0; i < raw.size();) {
            char c = raw[i];
            if (isBlank(c)) {
                // Blanks before the first visible text are dropped, and later ones in the same
                // stretch merge into the first.
                if (!pendingSpace_ && (!collapsed.empty() || hasVisible())) {
                    pendingSpace_ = true;
                    spaceAttributes_ = attributes();
                }
                ++i;
                continue;
            }
            if (pendingSpace_ && !collapsed.empty()) {
                collapsed += ' ';
            } else if (pendingSpace_ && collapsed.empty()) {
                // A blank between elements takes the style where it stood (a link's underline neither
                // leads nor trails it).
                flushBreaks();
                // Must be tested after the breaks are flushed: in "</p> text" the output then ends
                // in a newline, so the blank vanishes and does not indent the line.
                if (!endsWithBlank())
                    out_.append(" ", spaceAttributes_);
            }
            pendingSpace_ = false;
            if (c == '&') {
                // A decoded character goes straight into the text and skips the blank test above,
                // so "&nbsp;" and "&#32;" are never collapsed.
                size_t used = decodeEntity(raw, i, collapsed);
                if (used > 0) {
                    i += used;
                    continue;
                }
            }
            collapsed += c;
            ++i;
        }
        if (!collapsed.empty())
            addVisible(collapsed);
    }

    bool hasVisible() const { return !out_.string().empty(); }
    // At a line's start or after a blank: a collapsed blank adds nothing.
    bool endsWithBlank() const {
        const std::string& s = out_.string();
        return s.empty() || s.back() == '\n' || s.back() == ' ';
    }

    void addVisible(const std::string& text) {
        // Pending breaks belong between the earlier text and this one, so they must go out before
        // the append.
        flushBreaks();
        out_.append(text, attributes());
    }

    // Block edges become line breaks only when text follows, so none lead or trail.
    void blockBoundary(bool paragraph) {
        // A collapsed blank next to a block edge is dropped, so it neither trails the old line nor
        // leads the new one.
        pendingSpace_ = false;
        int wanted = paragraph && options_.blankLineBetweenParagraphs ? 2 : 1;
        // Takes the larger request and does not add them up: "</p><p>" asks for two breaks twice
        // and gets two, and a run of closing divs gets one.
        pendingBreaks_ = std::max(pendingBreaks_, wanted);
    }

    void flushBreaks() {
        if (pendingBreaks_ == 0)
            return;
        // Before any visible text the request is dropped, which keeps breaks from leading the
        // result.
        if (hasVisible()) {
            const std::string& s = out_.string();
            int have = 0;
            // Newlines already at the end count towards the request. After a br, a paragraph edge
            // that wants two finds one and adds one.
            for (auto it = s.rbegin(); it != s.rend() && *it == '\n' && have < pendingBreaks_; ++it)
                ++have;
            if (pendingBreaks_ > have)
                out_.append(std::string(static_cast<size_t>(pendingBreaks_ - have), '\n'), attributes());
        }
        pendingBreaks_ = 0;
    }

    void lineBreak() {
        // Unlike a block edge, a br is written at once, so two in a row leave an empty line.
        // Breaks owed by an earlier block go first, and a blank waiting before the br is dropped.
        flushBreaks();
        pendingSpace_ = false;
        out_.append("\n", attributes());
    }

    std::string_view html_;
    const HtmlOptions& options_;
    // The innermost open element is last; its style applies to the text being read.
    std::vector<Element> stack_;
    AttributedString out_;
    // Style in force where the pending blank was met; meaningful only while pendingSpace_ is set.
    TextAttributes spaceAttributes_;
    bool pendingSpace_ = false;
    // Newlines owed before the next visible text: 0 for none, 1 for a new line, 2 for a blank line
    // between.
    int pendingBreaks_ = 0;
};

} // namespace

// Decodes in a single pass and does not read its own output again, so "&amp;lt;" gives "&lt;" and
// not "<". An '&' that starts no known entity is copied as it is.
std::string decodeHtmlEntities(const std::string& text) {
    std::string out;
    // Enough for the whole result, since no entity decodes to more bytes than it takes up: "&#0;"
    // has four characters and gives three bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            size_t used = decodeEntity(text, i, out);
            if (used > 0) {
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

AttributedString attributedStringFromHtml(const std::string& html, const HtmlOptions& options, HtmlReadStats* stats) {
    std::string_view page = html;
    if (page.size() > options.maxBytes) {
        // The cut moves back over UTF-8 continuation bytes, of which a character has at most
        // three. With a limit of 2, "a" followed by a two-byte character is cut to 1, leaving just
        // "a".
        size_t cut = options.maxBytes;
        // Back to the start of the character the limit falls in.
        for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(page[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        page = page.substr(0, cut);
    }
    size_t work = 0;
    // Until the pointer is cleared below, helpers on this thread add to the local counter, whether
    // or not the caller asked for stats.
    tlsWork = &work;
    AttributedString text = Converter(page, options).run();
    tlsWork = nullptr;
    if (stats)
        stats->bytesExamined = work;
    return text;
}

std::string htmlTitle(const std::string& html) {
    // Tags are searched for in the folded copy, while the title is taken from html at the same
    // offsets and so keeps its case.
    std::string folded = lower(html);
    size_t open = folded.find("<title");
    // The name has to end right after "<title", so a longer one such as "<titlebar>" is passed
    // over.
    while (open != std::string::npos && open + 6 < folded.size() && folded[open + 6] != '>' &&
           !isBlank(folded[open + 6]))
        open = folded.find("<title", open + 6);
    if (open == std::string::npos)
        return {};
    size_t start = folded.find('>', open);
    if (start == std::string::npos)
        return {};
    size_t end = folded.find("</title", start);
    if (end == std::string::npos)
        return {};
    // Decoded before blanks are collapsed, so a newline written as "&#10;" collapses too, while a
    // no-break space stays.
    std::string decoded = decodeHtmlEntities(html.substr(start + 1, end - start - 1));
    std::string collapsed;
    bool space = false;
    for (char c : decoded) {
        if (isBlank(c)) {
            // A blank is only noted here and written ahead of the next character, so blanks at
            // either end of the title are never written.
            space = !collapsed.empty();
            continue;
        }
        if (space)
            collapsed += ' ';
        space = false;
        collapsed += c;
    }
    return collapsed;
}

} // namespace ui
