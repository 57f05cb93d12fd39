#pragma once

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

// Numbered as the platform numbers them.
enum class LineBreakMode { WordWrap = 0, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left = 0, Center, Right, Justified, Natural };

// Attributes of a run of text; unset ones fall back to the paragraph's.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    // Slanted (the shipped face has no italic of its own).
    bool italic = false;
    bool strikethrough = false;
    std::optional<Color> strikethroughColor;
    bool underline = false;
    std::optional<Color> backgroundColor;
    // The address a run links to; the text only carries it, the view decides what a tap does.
    std::optional<std::string> link;

    bool operator==(const TextAttributes&) const = default;
};

// A shadow drawn under the text: the whole block's silhouette (emoji included) in one colour, moved by the
// offset.
struct TextShadow {
    Color color = Color::blackColor().withAlpha(1.0 / 3.0);
    Size offset{0, -1};
};

// Text with attributed runs; ranges count UTF-16 units, as the platform counts text. Later runs win where
// they overlap. Appending costs the appended text only; an appended run that looks like the run it follows
// joins it. A run keeps only its range and which attributes it has: runs that look alike share one set, so a
// page of many short runs in a few styles costs a few words per run, not a set of attributes each.
class AttributedString {
public:
    // A run as it is read; the attributes live in the string and stay valid as long as it does.
    struct Run {
        size_t location;
        size_t length;
        const TextAttributes& attributes;
    };
    // The runs in order, read in place.
    class Runs {
    public:
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Run;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Run;

            Iterator() = default;
            Iterator(const AttributedString* text, size_t index) : text_(text), index_(index) {}
            Run operator*() const { return text_->runAt(index_); }
            Iterator& operator++() {
                ++index_;
                return *this;
            }
            Iterator operator++(int) {
                auto before = *this;
                ++index_;
                return before;
            }
            bool operator==(const Iterator& other) const { return index_ == other.index_; }

        private:
            const AttributedString* text_ = nullptr;
            size_t index_ = 0;
        };

        explicit Runs(const AttributedString& text) : text_(&text) {}
        size_t size() const { return text_->runs_.size(); }
        bool empty() const { return text_->runs_.empty(); }
        Run operator[](size_t index) const { return text_->runAt(index); }
        Run front() const { return text_->runAt(0); }
        Run back() const { return text_->runAt(size() - 1); }
        Iterator begin() const { return {text_, 0}; }
        Iterator end() const { return {text_, size()}; }

    private:
        const AttributedString* text_;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    size_t length() const; // UTF-16 units
    void append(const std::string& text, TextAttributes attributes = {});
    void addAttributes(size_t location, size_t length, const TextAttributes& attributes);
    Runs runs() const { return Runs(*this); }
    // The link of the character at the index (the last run that sets one); nothing when none does.
    std::optional<std::string> linkAtIndex(size_t index) const;
    // Sets the link attribute on the range.
    void addLink(size_t location, size_t length, const std::string& url);

private:
    struct StoredRun {
        size_t location;
        size_t length;
        uint32_t attributes; // index into attributes_
    };

    Run runAt(size_t index) const {
        const auto& run = runs_[index];
        return {run.location, run.length, *attributes_[run.attributes]};
    }
    // The index of a set equal to the attributes among the recent ones, a new one otherwise.
    uint32_t shared(TextAttributes attributes);

    std::string text_;
    size_t length_ = 0; // UTF-16 units of text_, kept as it grows
    std::vector<StoredRun> runs_;
    // Distinct sets, never changed once made (copies of the string share them).
    std::vector<std::shared_ptr<const TextAttributes>> attributes_;
};

// How a block of text is laid out. numberOfLines 0 means no limit. width: the wrapping width; infinite means
// one line per paragraph.
struct TextStyle {
    Font font = Font::systemFontOfSize(17);
    Color color = Color::blackColor();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    int numberOfLines = 0;
    double lineSpacing = 0; // extra points between lines
    std::optional<TextShadow> shadow;
};

inline constexpr double kTextUnlimited = std::numeric_limits<double>::infinity();

// The measured block: the laid-out size (fractional points), the number of lines shown and whether any text
// was cut off by the line limit.
struct TextMetrics {
    Size size;
    int lineCount = 0;
    bool truncated = false;
};

// Measures in points with pango through one font map at a fixed resolution, without hinting, so results are
// the same on every machine and at every scale. Main run loop (or one thread at a time).
TextMetrics measureText(const std::string& text, const TextStyle& style, double width = kTextUnlimited);
TextMetrics measureText(const AttributedString& text, const TextStyle& style, double width = kTextUnlimited);
// The size of the text in the font, wrapped at the width (unlimited lines).
Size sizeOfText(const std::string& text, const Font& font, double width = kTextUnlimited);

// Draws the text laid out in the rectangle's width from its top left, clipped to nothing.
void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Rect& rect);
void drawText(cairo_t* cr, const AttributedString& text, const TextStyle& style, const Rect& rect);

// The UTF-16 index of the character under the point, the text laid out as drawText lays it out in the
// rectangle; nothing when the point is on no character (outside the lines or past a line's end).
std::optional<size_t> characterIndexAtPoint(const AttributedString& text, const TextStyle& style, const Rect& rect,
                                            Point point);
// The link under the point, laid out the same way.
std::optional<std::string> linkAtPoint(const AttributedString& text, const TextStyle& style, const Rect& rect,
                                       Point point);

// Laid-out text is kept for measuring, drawing and hit-testing again (the least recently used goes first, within
// a number of layouts and a total of text bytes). Counters since the last reset, for tests and benchmarks.
struct TextLayoutCacheStats {
    size_t layoutsBuilt = 0;
    size_t hits = 0;
    size_t entries = 0;
};
inline constexpr size_t kTextLayoutCacheCapacity = 2048;
inline constexpr size_t kTextLayoutCacheTextBytes = 1 << 20;
TextLayoutCacheStats textLayoutCacheStats();
// Empties the cache, zeroes the counters and sets the limits (0 layouts: nothing is kept).
void resetTextLayoutCache(size_t capacity = kTextLayoutCacheCapacity, size_t maxTextBytes = kTextLayoutCacheTextBytes);
// Tells the text layer the fonts changed: everything measured with the old ones is laid out again.
void fontsChanged();

// The font configuration the text layer loaded at start ("fonts/fonts.conf" of the resources): only the
// fonts the application ships. Empty when it was not found; the machine's own fonts are used then.
std::string fontConfigurationFile();

} // namespace ui
