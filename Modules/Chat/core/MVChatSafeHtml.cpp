/*
 * Turns a message's HTML into attributed text that keeps bold, italic, underline, color, size and
 * line breaks. The input is cut to a byte limit, mended to valid UTF-8 and rewritten by
 * boundedMarkup into style elements, br and text, with limits on depth and tag count. Only that
 * goes to the gumbo parser, whose tree is then walked, each run of text taking the style gathered
 * on the way down. The limits must be applied before the parse, since they bound the tree it
 * builds. The style names in kindOfTag and the cases of styleForElement must be kept in step.
 */
#include "Chat/MVChatSafeHtml.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Stands in for one bad byte and is three bytes long, so mended text can grow to three times its
// input.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The style in force at one point of the tree. An empty color or size means that no element set it
// and the caller's options apply. The flags are only ever turned on, so a nested element cannot
// undo an outer bold.
struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<ui::Color> color;
    std::optional<double> size;
};

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold for bytes from 0x80 up.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<ui::Color> parseColor(std::string_view value) {
    value = trim(value);
    // Names are tried only when the value is not read as hex. " Red " is trimmed, lower-cased to
    // "red" and gives 0xFF0000; an unknown name gives nothing, and the caller keeps the color it
    // had.
    if (auto color = ui::Color::fromHexString(value))
        return color;
    static const std::pair<std::string_view, uint32_t> kNamed[] = {
        {"black", 0x000000},  {"white", 0xFFFFFF},  {"red", 0xFF0000},    {"green", 0x008000},
        {"blue", 0x0000FF},   {"gray", 0x808080},   {"grey", 0x808080},   {"orange", 0xFFA500},
        {"yellow", 0xFFFF00}, {"purple", 0x800080}, {"silver", 0xC0C0C0},
    };
    const auto name = lower(value);
    for (const auto& [key, rgb] : kNamed)
        if (name == key)
            return ui::Color::fromHex(rgb);
    return std::nullopt;
}

std::optional<double> parseNumber(std::string_view text) {
    text = trim(text);
    double value = 0;
    // Reading stops at the first character that cannot belong to the number and the rest is
    // ignored: "12abc" gives 12, "abc" gives nothing. Unlike strtod, from_chars does not depend on
    // the locale.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The legacy font sizes 1 to 7 in points; "+1" and "-1" count from 3.
std::optional<double> fontTagSize(std::string_view value) {
    value = trim(value);
    int relative = 0;
    // The sign is taken off first because from_chars refuses a leading "+", and a "-" means steps
    // down from 3, not a negative size.
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        relative = value.front() == '+' ? 1 : -1;
        value.remove_prefix(1);
    }
    auto number = parseNumber(value);
    if (!number)
        return std::nullopt;
    int step = static_cast<int>(*number);
    if (relative)
        step = 3 + relative * step;
    // "+1" becomes step 4 and gives 18; "-5" becomes -2, is held at 1 and gives 10; a plain "9" is
    // held at 7 and gives 48. The clamp also keeps the index inside the table.
    static constexpr double kSizes[] = {10, 13, 16, 18, 24, 32, 48};
    return kSizes[std::clamp(step, 1, 7) - 1];
}

void applyStyleAttribute(std::string_view style, Style& into) {
    while (!style.empty()) {
        // Takes one declaration a round. "color: red; font-size: 14px" gives the color first and
        // leaves the rest for the next round; without a further ";" the rest becomes empty and the
        // loop ends. A property given twice ends with its last readable value.
        auto end = style.find(';');
        auto declaration = style.substr(0, end);
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
        auto colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto property = lower(trim(declaration.substr(0, colon)));
        const auto value = trim(declaration.substr(colon + 1));
        if (property == "color") {
            if (auto color = parseColor(value))
                into.color = color;
        } else if (property == "font-size") {
            // The unit is dropped without conversion, so "14px" and "14pt" both give 14. "200px"
            // is held at 72, and a value that is no number leaves the inherited size.
            auto number = value;
            if (number.ends_with("px") || number.ends_with("pt"))
                number.remove_suffix(2);
            if (auto size = parseNumber(number))
                into.size = std::clamp(*size, 1.0, 72.0);
        }
    }
}

// Null when the element lacks the attribute. The text belongs to the parser's tree and must not be
// used after the output is destroyed.
const char* attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    return found ? found->value : nullptr;
}

// Elements whose content is never text to show.
bool isSilent(GumboTag tag) {
    // A second check behind boundedMarkup, which passes none of these tags on. The parser still
    // adds a head element of its own to the tree.
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
        return true;
    default:
        return false;
    }
}

// The style comes in by value: the result is for the element's children, and the caller's copy
// stays as it was for the siblings.
Style styleForElement(const GumboElement& element, Style style) {
    switch (element.tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        style.bold = true;
        break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
        style.italic = true;
        break;
    case GUMBO_TAG_U:
        style.underline = true;
        break;
    case GUMBO_TAG_FONT:
        if (const char* color = attribute(element, "color"))
            if (auto parsed = parseColor(color))
                style.color = parsed;
        if (const char* size = attribute(element, "size"))
            if (auto parsed = fontTagSize(size))
                style.size = parsed;
        // Applied last so that it wins over the older attributes: size="2" together with
        // style="font-size:20px" gives 20, not 13.
        if (const char* css = attribute(element, "style"))
            applyStyleAttribute(css, style);
        break;
    case GUMBO_TAG_SPAN:
        if (const char* css = attribute(element, "style"))
            applyStyleAttribute(css, style);
        break;
    default:
        break;
    }
    return style;
}

// ---- the markup the parser is given

bool isHtmlSpace(char c) {
    // Narrower than std::isspace, which also accepts the vertical tab. The tags must be split here
    // just where the parser would split them.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so lowerName must already be in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerName) {
    return text.size() == lowerName.size() &&
           std::equal(text.begin(), text.end(), lowerName.begin(), [](char a, char b) { return asciiLower(a) == b; });
}

enum class TagKind {
    Style,     // becomes style: passed on within the bounds
    Break,     // br
    RawSilent, // its content is raw text that shows nothing (script, style, ...)
    Silent,    // its content shows nothing (svg, select, ...)
    Other,     // its text only
};

// Names are compared exactly and must be lower-cased, as readTag leaves them. A name in no list
// loses its tags and keeps its text: a p element around "hi" leaves "hi".
TagKind kindOfTag(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kStyle = {"b", "strong", "i", "em", "u", "font", "span"};
    static constexpr std::array<std::string_view, 10> kRawSilent = {
        "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext"};
    static constexpr std::array<std::string_view, 6> kSilent = {"head", "template", "object", "svg", "math", "select"};
    if (std::ranges::find(kStyle, name) != kStyle.end())
        return TagKind::Style;
    if (name == "br")
        return TagKind::Break;
    if (std::ranges::find(kRawSilent, name) != kRawSilent.end())
        return TagKind::RawSilent;
    if (std::ranges::find(kSilent, name) != kSilent.end())
        return TagKind::Silent;
    return TagKind::Other;
}

// The attributes that become style; every other attribute is dropped as it is read.
bool isStyleAttribute(std::string_view name) {
    return name == "color" || name == "size" || name == "style";
}

struct Tag {
    std::string name; // lower-cased
    bool isEnd = false;
    std::vector<std::pair<std::string, std::string>> attributes; // the first of each kept name
    size_t end = 0;                                              // just past the '>'
};

// The tag at `at` ("<" and a letter, or "</" and a letter), read as the HTML tokenizer reads it; nothing when the
// input ends inside it, as a browser then drops it.
std::optional<Tag> readTag(std::string_view in, size_t at) {
    Tag tag;
    // The character after "<" is read without a bounds check; boundedMarkup calls this only after
    // finding a letter there, or a slash and a letter.
    size_t i = at + 1;
    if (in[i] == '/') {
        tag.isEnd = true;
        ++i;
    }
    while (i < in.size() && !isHtmlSpace(in[i]) && in[i] != '/' && in[i] != '>')
        tag.name += asciiLower(in[i++]);
    while (true) {
        // A slash between attributes counts as a space, so "<br/>" is read as a plain br.
        while (i < in.size() && (isHtmlSpace(in[i]) || in[i] == '/'))
            ++i;
        if (i >= in.size())
            return std::nullopt;
        if (in[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        // Taken without a test, so each round moves forward whatever the character is.
        std::string name(1, asciiLower(in[i++])); // a name may start with "="
        while (i < in.size() && !isHtmlSpace(in[i]) && in[i] != '/' && in[i] != '>' && in[i] != '=')
            name += asciiLower(in[i++]);
        while (i < in.size() && isHtmlSpace(in[i]))
            ++i;
        std::string_view value;
        if (i < in.size() && in[i] == '=') {
            ++i;
            while (i < in.size() && isHtmlSpace(in[i]))
                ++i;
            if (i >= in.size())
                return std::nullopt;
            if (in[i] == '"' || in[i] == '\'') {
                // A quoted value runs to the next quote of the same kind, so a ">" inside it does
                // not end the tag.
                const size_t close = in.find(in[i], i + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                value = in.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                // An unquoted value may contain slashes, and is empty when ">" follows the "="
                // directly.
                const size_t start = i;
                while (i < in.size() && !isHtmlSpace(in[i]) && in[i] != '>')
                    ++i;
                value = in.substr(start, i - start);
            }
        }
        // The first of a repeated name wins, as in HTML: color=red color=blue keeps red. With
        // three names accepted and repeats refused, a tag holds at most three attributes however
        // many it was written with.
        if (isStyleAttribute(name) &&
            std::ranges::none_of(tag.attributes, [&](const auto& kept) { return kept.first == name; }))
            tag.attributes.emplace_back(std::move(name), std::string(value));
    }
}

// Past a comment, a doctype or another bogus comment starting at `at`.
size_t endOfComment(std::string_view in, size_t at) {
    if (in.substr(at, 4) == "<!--") {
        // "<!-->" and "<!--->" are complete comments in HTML, so both are tested before the search
        // for closing dashes.
        const size_t body = at + 4;
        if (in.substr(body, 1) == ">")
            return body + 1;
        if (in.substr(body, 2) == "->")
            return body + 2;
        // The search restarts one character on, not two, so that "--->" closes: the first pair of
        // dashes is followed by a third, the second pair by ">".
        for (size_t dashes = in.find("--", body); dashes != std::string_view::npos;
             dashes = in.find("--", dashes + 1)) {
            if (in.substr(dashes + 2, 1) == ">")
                return dashes + 3;
            if (in.substr(dashes + 2, 2) == "!>")
                return dashes + 4;
        }
        return in.size();
    }
    const size_t close = in.find('>', at + 2);
    return close == std::string_view::npos ? in.size() : close + 1;
}

// Past the end tag that closes the raw text of the element, from `from`; the whole rest when there is none.
size_t endOfRawText(std::string_view in, size_t from, std::string_view name) {
    // The name must end where the tag's name ends: inside a script, "</scripts>" closes nothing
    // and the search goes on.
    for (size_t at = in.find("</", from); at != std::string_view::npos; at = in.find("</", at + 2)) {
        const size_t after = at + 2 + name.size();
        if (after > in.size() || !equalsIgnoringCase(in.substr(at + 2, name.size()), name))
            continue;
        if (after == in.size() || isHtmlSpace(in[after]) || in[after] == '/' || in[after] == '>') {
            const size_t close = in.find('>', after);
            return close == std::string_view::npos ? in.size() : close + 1;
        }
    }
    return in.size();
}

void appendStartTag(std::string& out, const Tag& tag) {
    out += '<';
    out += tag.name;
    // Only font and span take style from their attributes.
    if (tag.name != "font" && tag.name != "span") {
        out += '>';
        return;
    }
    for (const auto& [name, value] : tag.attributes) {
        if (tag.name == "span" && name != "style")
            continue;
        out += ' ';
        out += name;
        out += "=\"";
        // The value is written between double quotes, so a double quote, possible when the source
        // used single ones, is the one character that could end it early. "&" stays as it is, so
        // character references in the value still reach the parser.
        for (char c : value) {
            if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
        out += '"';
    }
    out += '>';
}

struct GumboDeleter {
    // Has to name the same options as the parse, because gumbo frees the tree through the
    // deallocator they hold.
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

} // namespace

std::string MVChatSafeHtml::mendUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char c = data[i];
        // The lead byte's high bits give the length: 0xE4 shifted right by 4 is 0xE, so 3 bytes. A
        // continuation byte, or one from 0xF8 up, gives 0 and is invalid.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        uint32_t code = 0;
        if (valid) {
            // The mask strips the length bits from the lead byte. For C3 A9 it is 0x1F, leaving 3;
            // shifted left by 6 and joined with 0x29, that is 0xE9.
            code = length == 1 ? c : c & (0x7F >> length);
            for (size_t k = 1; k < length && valid; ++k) {
                valid = (data[i + k] & 0xC0) == 0x80;
                code = (code << 6) | (data[i + k] & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // C0 80 decodes to 0, below the two-byte minimum of 0x80, and so is refused as
            // overlong.
            valid = valid && code >= kMin[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        }
        if (valid) {
            out.append(bytes, i, length);
            i += length;
        } else {
            // Steps over one byte only, so that what follows a broken sequence is kept: E4 BD 41
            // gives two replacements and then "A".
            out.append(kReplacement);
            ++i;
        }
    }
    return out;
}

std::string MVChatSafeHtml::boundedMarkup(const std::string& html) {
    const std::string_view in(html);
    std::string out;
    out.reserve(in.size());
    std::vector<std::string> open;         // style elements passed on and still open, outermost first
    std::map<std::string, size_t> dropped; // style elements dropped while open, by name
    size_t tags = 0;                       // tags passed on
    std::string skipping;                  // a silent element whose content is being left out
    size_t skipDepth = 0;

    // The second parameter is the main loop's read position, already just past the tag; the raw
    // text case moves it further.
    const auto handle = [&](const Tag& tag, size_t& next) {
        switch (kindOfTag(tag.name)) {
        case TagKind::Style:
            if (!tag.isEnd) {
                // Past either limit the start tag is left out while its text still goes through,
                // with the style around it.
                if (open.size() < kMaxDepth && tags < kMaxTags) {
                    ++tags;
                    appendStartTag(out, tag);
                    open.push_back(tag.name);
                } else {
                    ++dropped[tag.name];
                }
            } else if (auto d = dropped.find(tag.name); d != dropped.end() && d->second > 0) {
                // An end tag is charged to a dropped start before an open one. Otherwise, at full
                // depth, the end of a dropped b would close an outer b too early.
                --d->second;
            } else if (auto it = std::find(open.rbegin(), open.rend(), tag.name); it != open.rend()) {
                out += "</" + tag.name + ">";
                // The base of a reverse iterator lies one past its element, hence the prev. With
                // b, i and u open, the end of i removes i and u and leaves b. An end tag that
                // matches nothing is dropped.
                open.erase(std::prev(it.base()), open.end());
            }
            break;
        case TagKind::Break:
            // "</br>" breaks the line too, as it does in a browser.
            if (tags < kMaxTags) {
                ++tags;
                out += "<br>";
            } else {
                // Once the tag limit is reached the break becomes a plain newline in the text,
                // which needs no element.
                out += '\n';
            }
            break;
        case TagKind::RawSilent:
            // Markup inside raw text is not markup, so the whole content is jumped over rather
            // than read tag by tag. A plaintext element has no end tag and takes the rest of the
            // input.
            if (!tag.isEnd)
                next = tag.name == "plaintext" ? in.size() : endOfRawText(in, next, tag.name);
            break;
        case TagKind::Silent:
            if (!tag.isEnd) {
                skipping = tag.name;
                skipDepth = 1;
            }
            break;
        case TagKind::Other:
            break;
        }
    };

    size_t i = 0;
    while (i < in.size()) {
        // Text up to the next "<" is copied unchanged, so character references are left for the
        // parser to decode.
        const size_t lt = in.find('<', i);
        if (skipping.empty())
            out.append(in.substr(i, (lt == std::string_view::npos ? in.size() : lt) - i));
        if (lt == std::string_view::npos)
            break;
        i = lt;
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        if (isAsciiAlpha(next) || (next == '/' && i + 2 < in.size() && isAsciiAlpha(in[i + 2]))) {
            auto tag = readTag(in, i);
            if (!tag)
                break;
            i = tag->end;
            if (skipping.empty()) {
                handle(*tag, i);
            } else if (tag->name == skipping) {
                // Only tags with the skipped element's own name count. Two nested svg elements
                // take the depth from 1 to 2, back to 1 and then to 0, where text shows again; if
                // the end never comes, the rest stays hidden.
                if (!tag->isEnd)
                    ++skipDepth;
                else if (--skipDepth == 0)
                    skipping.clear();
            }
        } else if (next == '!' || next == '?' || next == '/') {
            // HTML treats "<?", and "</" without a letter after it, as comments, so nothing of
            // them is shown.
            i = endOfComment(in, i);
        } else {
            // A "<" that starts no tag is text; written as a reference so that nothing here can start one.
            if (skipping.empty())
                out += "&lt;";
            ++i;
        }
    }
    return out;
}

ui::AttributedString MVChatSafeHtml::attributedStringFromHtml(const std::string& html, const Options& options) {
    std::string input = html.size() > kMaxBytes ? html.substr(0, kMaxBytes) : html;
    // Cut at a character's start: drop the trailing bytes of a sequence the cut split.
    if (html.size() > kMaxBytes)
        while (!input.empty() && (static_cast<unsigned char>(input.back()) & 0xC0) == 0x80)
            input.pop_back();
    // Mending comes first, so the markup is read from valid UTF-8, and the text in the tree is
    // valid too.
    input = boundedMarkup(mendUtf8(input));

    ui::AttributedString result;
    // The tree also holds pointers into input, which is declared earlier and so outlives it.
    std::unique_ptr<GumboOutput, GumboDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, input.data(), input.size()));
    if (!output || !output->root)
        return result;

    const auto append = [&](std::string_view text, const Style& style) {
        if (text.empty())
            return;
        ui::TextAttributes attributes;
        const double size = style.size.value_or(options.font.pointSize());
        // A fixed font overrides both bold and size. Otherwise bold without a size takes the point
        // size of the options' font, and text with neither uses that font itself.
        attributes.font = options.fixedFont ? *options.fixedFont
                          : style.bold      ? ui::Font::boldSystemFontOfSize(size)
                          : style.size      ? ui::Font::systemFontOfSize(size)
                                            : options.font;
        attributes.color = style.color.value_or(options.color);
        attributes.italic = style.italic;
        attributes.underline = style.underline;
        result.append(std::string(text), attributes);
    };

    // Walked with a stack of its own: a line nested ten thousand deep must not exhaust the thread's stack.
    struct Frame {
        const GumboNode* node;
        Style style;
    };
    std::vector<Frame> stack{{output->root, Style{}}};
    while (!stack.empty()) {
        // Copied out before the pop, since a reference to the top frame would dangle after it.
        auto [node, style] = stack.back();
        stack.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            append(node->v.text.text ? std::string_view(node->v.text.text) : std::string_view(), style);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = node->v.element;
            if (element.tag == GUMBO_TAG_BR) {
                append("\n", style);
                break;
            }
            if (isSilent(element.tag))
                break;
            // Each child frame carries its own copy of this style, so nothing has to be undone
            // when the element ends.
            const Style inner = styleForElement(element, style);
            // Children go on in reverse so the first is read first.
            for (unsigned i = element.children.length; i > 0; --i)
                stack.push_back({static_cast<const GumboNode*>(element.children.data[i - 1]), inner});
            break;
        }
        default: // comments and the document node's own kinds carry no text
            if (node->type == GUMBO_NODE_DOCUMENT)
                for (unsigned i = node->v.document.children.length; i > 0; --i)
                    stack.push_back({static_cast<const GumboNode*>(node->v.document.children.data[i - 1]), style});
            break;
        }
    }
    return result;
}
