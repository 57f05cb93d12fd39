#include "ui/Text.h"

#include "platform/Bundle.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <list>
#include <mutex>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <spdlog/spdlog.h>
#include <type_traits>
#include <unordered_map>

namespace ui {

namespace {

// Laid-out text by everything that shapes it (text, runs, font, width, wrapping and line settings), so a label
// is shaped once and then measured, drawn and hit-tested from the same layout. Least recently used entries go
// first; both the number of entries and the text they hold are bounded. Colours of the style and shadows only
// affect drawing and are not part of the key. Used under PangoState's mutex only.
class LayoutCache {
public:
    struct Entry {
        PangoLayout* layout = nullptr;
        TextMetrics metrics;
    };

    ~LayoutCache() { clear(); }

    Entry* find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        ++stats_.hits;
        lru_.splice(lru_.begin(), lru_, it->second);
        return &it->second->entry;
    }

    // Takes over the layout's reference. Text larger than a quarter of the budget is not kept: it would
    // push out everything else and is rarely laid out twice.
    Entry* insert(std::string key, PangoLayout* layout, const TextMetrics& metrics, size_t textBytes) {
        ++stats_.layoutsBuilt;
        if (auto old = index_.find(key); old != index_.end()) {
            lru_.splice(lru_.end(), lru_, old->second);
            evictLast();
        }
        if (capacity_ == 0 || textBytes > maxTextBytes_ / 4) {
            spare_.reset(layout);
            spareEntry_ = {layout, metrics};
            return &spareEntry_;
        }
        lru_.push_front(Node{std::move(key), {layout, metrics}, textBytes});
        index_[lru_.front().key] = lru_.begin();
        textBytes_ += textBytes;
        while (lru_.size() > capacity_ || textBytes_ > maxTextBytes_)
            evictLast();
        return &lru_.front().entry;
    }

    void clear() {
        while (!lru_.empty())
            evictLast();
        spare_.reset(nullptr);
    }

    void setLimits(size_t capacity, size_t maxTextBytes) {
        capacity_ = capacity;
        maxTextBytes_ = maxTextBytes;
        while (lru_.size() > capacity_ || textBytes_ > maxTextBytes_)
            evictLast();
    }

    TextLayoutCacheStats stats() const {
        TextLayoutCacheStats s = stats_;
        s.entries = lru_.size();
        return s;
    }
    void resetCounters() { stats_ = {}; }

private:
    struct Node {
        std::string key;
        Entry entry;
        size_t textBytes = 0;
    };
    // The last uncached layout lives until the next one, so the caller can still draw with it.
    struct Spare {
        PangoLayout* layout = nullptr;
        void reset(PangoLayout* next) {
            if (layout)
                g_object_unref(layout);
            layout = next;
        }
        ~Spare() { reset(nullptr); }
    };

    void evictLast() {
        Node& last = lru_.back();
        textBytes_ -= last.textBytes;
        g_object_unref(last.entry.layout);
        index_.erase(last.key);
        lru_.pop_back();
    }

    std::list<Node> lru_;
    std::unordered_map<std::string_view, std::list<Node>::iterator> index_;
    size_t capacity_ = kTextLayoutCacheCapacity;
    size_t maxTextBytes_ = kTextLayoutCacheTextBytes;
    size_t textBytes_ = 0;
    TextLayoutCacheStats stats_;
    Spare spare_;
    Entry spareEntry_;
};

// One font map at 72 dpi (a point is a unit) with hinting off, so layout never depends on the machine or the
// drawing scale. Pango objects are not thread-safe: every use holds the mutex.
struct PangoState {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::recursive_mutex mutex;
    std::unordered_map<std::string, double> lineHeights;
    std::string configFile;
    LayoutCache layouts;
    // The context's serial when the cached layouts and line heights were made: pango bumps it whenever the
    // font map changes, and everything measured with the old fonts goes.
    guint fontSerial = 0;

    // Drops what was measured with fonts that have since changed.
    void checkFonts() {
        guint serial = pango_context_get_serial(context);
        if (serial == fontSerial)
            return;
        fontSerial = serial;
        layouts.clear();
        lineHeights.clear();
    }

    PangoState() {
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
        useShippedFonts();
        context = makeContext();
    }

    // Only the fonts we ship, through a configuration of our own: the machine's fonts.conf and whatever
    // else it has installed must not change a measure or a picture.
    void useShippedFonts() {
        if (!PANGO_IS_FC_FONT_MAP(fontMap))
            return;
        auto path = platform::Bundle::main().resourcePath("fonts/fonts.conf");
        if (!path) {
            spdlog::warn("text: no fonts/fonts.conf in the resources; measuring with the machine's fonts");
            return;
        }
        FcConfig* config = FcConfigCreate();
        if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path->c_str()), FcTrue) ||
            !FcConfigBuildFonts(config)) {
            spdlog::warn("text: cannot load the font configuration {}", path->string());
            FcConfigDestroy(config);
            return;
        }
        // The font map keeps its own reference.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        FcConfigDestroy(config);
        configFile = path->string();
    }

    PangoContext* makeContext() const {
        PangoContext* ctx = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        pango_context_set_language(ctx, pango_language_from_string("zh-cn"));
        return ctx;
    }
};

PangoState* g_pango = nullptr;

// Drops our font map at exit. fontconfig's own caches stay: FcFini asserts when any other user (a font
// map the renderer made, a layout still alive) holds them, and the leak checker's suppressions cover them.
void releasePango() {
    if (!g_pango)
        return;
    std::lock_guard lock(g_pango->mutex);
    g_pango->layouts.clear();
    g_object_unref(g_pango->context);
    g_object_unref(g_pango->fontMap);
    g_pango->context = nullptr;
    g_pango->fontMap = nullptr;
}

PangoState& pangoState() {
    static PangoState* state = [] {
        g_pango = new PangoState();
        std::atexit(releasePango);
        return g_pango;
    }();
    return *state;
}

struct FontDescription {
    explicit FontDescription(const Font& font) : desc(pango_font_description_new()) {
        pango_font_description_set_family(desc, font.familyName().c_str());
        pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    }
    ~FontDescription() { pango_font_description_free(desc); }
    FontDescription(const FontDescription&) = delete;
    FontDescription& operator=(const FontDescription&) = delete;
    PangoFontDescription* desc;
};

struct LayoutHandle {
    explicit LayoutHandle(PangoContext* ctx) : layout(pango_layout_new(ctx)) {}
    ~LayoutHandle() { g_object_unref(layout); }
    LayoutHandle(const LayoutHandle&) = delete;
    LayoutHandle& operator=(const LayoutHandle&) = delete;
    PangoLayout* layout;
};

// Pango refuses invalid UTF-8; each bad sequence becomes U+FFFD.
std::string validUtf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(fixed);
    g_free(fixed);
    return result;
}

guint16 channel(double v) {
    return static_cast<guint16>(std::lround(std::fmin(1, std::fmax(0, v)) * 65535));
}

void insert(PangoAttrList* list, PangoAttribute* attr, guint start, guint end) {
    attr->start_index = start;
    attr->end_index = end;
    pango_attr_list_insert(list, attr);
}

// UTF-16 unit indexes to byte offsets, walking on from the last answer while asked in order (appended runs
// are), from the start otherwise: a text of many runs costs one pass, not one per run.
class UnitCursor {
public:
    explicit UnitCursor(std::string_view text) : text_(text) {}

    size_t byteOffset(size_t unitIndex) {
        if (unitIndex < units_)
            units_ = offset_ = 0;
        size_t ahead = platform::utf16::unitIndexToByteOffset(text_.substr(offset_), unitIndex - units_);
        units_ += platform::utf16::length(text_.substr(offset_, ahead));
        offset_ += ahead;
        return offset_;
    }

private:
    std::string_view text_;
    size_t units_ = 0; // at offset_, a character's start
    size_t offset_ = 0;
};

PangoAttrList* attributesFor(const AttributedString& text) {
    PangoAttrList* list = pango_attr_list_new();
    UnitCursor cursor(text.string());
    for (const auto& run : text.runs()) {
        auto start = static_cast<guint>(cursor.byteOffset(run.location));
        auto end = static_cast<guint>(cursor.byteOffset(run.location + run.length));
        if (end <= start)
            continue;
        const TextAttributes& a = run.attributes;
        if (a.font) {
            FontDescription desc(*a.font);
            insert(list, pango_attr_font_desc_new(desc.desc), start, end);
        }
        if (a.color) {
            insert(list,
                   pango_attr_foreground_new(channel(a.color->red), channel(a.color->green), channel(a.color->blue)),
                   start, end);
            insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(a.color->alpha))), start, end);
        }
        if (a.italic)
            insert(list, pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
        if (a.strikethrough) {
            insert(list, pango_attr_strikethrough_new(TRUE), start, end);
            if (a.strikethroughColor)
                insert(list,
                       pango_attr_strikethrough_color_new(channel(a.strikethroughColor->red),
                                                          channel(a.strikethroughColor->green),
                                                          channel(a.strikethroughColor->blue)),
                       start, end);
        }
        if (a.underline)
            insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        if (a.backgroundColor)
            insert(list,
                   pango_attr_background_new(channel(a.backgroundColor->red), channel(a.backgroundColor->green),
                                             channel(a.backgroundColor->blue)),
                   start, end);
    }
    return list;
}

// The wrapping width in pango units; -1 (no wrapping) for an infinite or empty width.
int pangoWidth(double width) {
    return std::isfinite(width) && width > 0 ? static_cast<int>(std::floor(width * PANGO_SCALE)) : -1;
}

void configure(PangoLayout* layout, const std::string& text, const AttributedString* attributed, const TextStyle& style,
               double width) {
    FontDescription desc(style.font);
    pango_layout_set_font_description(layout, desc.desc);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoAttrList* list = attributed ? attributesFor(*attributed) : pango_attr_list_new();
    // A word broken because it does not fit the width gets no hyphen: the platform never adds one.
    PangoAttribute* noHyphens = pango_attr_insert_hyphens_new(FALSE);
    noHyphens->start_index = 0;
    noHyphens->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
    pango_attr_list_insert_before(list, noHyphens);
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
    int wrapWidth = pangoWidth(width);
    bool wraps = wrapWidth >= 0;
    pango_layout_set_width(layout, wrapWidth);
    pango_layout_set_spacing(layout, static_cast<int>(std::lround(style.lineSpacing * PANGO_SCALE)));
    switch (style.alignment) {
    case TextAlignment::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
    case TextAlignment::Right:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
    case TextAlignment::Justified:
        pango_layout_set_justify(layout, TRUE);
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    default:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    }
    pango_layout_set_wrap(layout,
                          style.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (style.lineBreakMode == LineBreakMode::TruncateHead)
        ellipsize = PANGO_ELLIPSIZE_START;
    else if (style.lineBreakMode == LineBreakMode::TruncateMiddle)
        ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    else if (style.lineBreakMode == LineBreakMode::TruncateTail)
        ellipsize = PANGO_ELLIPSIZE_END;
    // Pango ellipsizes only a limited number of lines; an unlimited label wraps without truncating.
    if (ellipsize != PANGO_ELLIPSIZE_NONE && wraps && style.numberOfLines > 0) {
        pango_layout_set_ellipsize(layout, ellipsize);
        pango_layout_set_height(layout, -style.numberOfLines);
    }
}

// Extents of the lines shown: the first numberOfLines lines (all when 0).
TextMetrics metricsOf(PangoLayout* layout, const TextStyle& style) {
    TextMetrics metrics;
    int total = pango_layout_get_line_count(layout);
    int shown = style.numberOfLines > 0 ? std::min(total, style.numberOfLines) : total;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int top = 0, bottom = 0, width = 0;
    int index = 0;
    do {
        if (index >= shown)
            break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        if (index == 0)
            top = logical.y;
        bottom = logical.y + logical.height;
        width = std::max(width, logical.width);
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    metrics.size = {static_cast<double>(width) / PANGO_SCALE, static_cast<double>(bottom - top) / PANGO_SCALE};
    metrics.lineCount = shown;
    metrics.truncated = shown < total || pango_layout_is_ellipsized(layout);
    return metrics;
}

template <class T> void appendBytes(std::string& key, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

void appendFont(std::string& key, const Font& font) {
    appendBytes(key, font.familyName().size());
    key += font.familyName();
    appendBytes(key, font.pointSize());
    appendBytes(key, font.weight());
}

void appendColor(std::string& key, const std::optional<Color>& color) {
    appendBytes(key, color.has_value());
    if (color)
        for (double c : {color->red, color->green, color->blue, color->alpha})
            appendBytes(key, channel(c));
}

// Everything configure() hands to pango and metricsOf() reads, in a form where equal layouts give equal keys:
// the width as pango gets it, the runs without their links (a link only marks the text).
std::string layoutKey(const std::string& text, const AttributedString* attributed, const TextStyle& style,
                      double width) {
    std::string key;
    key.reserve(text.size() + 64);
    appendBytes(key, text.size());
    key += text;
    appendFont(key, style.font);
    appendBytes(key, style.alignment);
    appendBytes(key, style.lineBreakMode);
    appendBytes(key, style.numberOfLines);
    appendBytes(key, static_cast<int>(std::lround(style.lineSpacing * PANGO_SCALE)));
    appendBytes(key, pangoWidth(width));
    if (!attributed)
        return key;
    for (const auto& run : attributed->runs()) {
        const TextAttributes& a = run.attributes;
        if (!a.font && !a.color && !a.italic && !a.strikethrough && !a.underline && !a.backgroundColor)
            continue; // nothing pango sees
        appendBytes(key, run.location);
        appendBytes(key, run.length);
        appendBytes(key, a.font.has_value());
        if (a.font)
            appendFont(key, *a.font);
        appendColor(key, a.color);
        appendBytes(key, a.italic);
        appendBytes(key, a.strikethrough);
        appendColor(key, a.strikethroughColor);
        appendBytes(key, a.underline);
        appendColor(key, a.backgroundColor);
    }
    return key;
}

// The layout of the text from the cache, laid out now when it is not there. The caller holds the mutex; the
// entry lives until the next call.
LayoutCache::Entry* layoutFor(PangoState& state, const std::string& text, const AttributedString* attributed,
                              const TextStyle& style, double width) {
    state.checkFonts();
    std::string key = layoutKey(text, attributed, style, width);
    if (auto* entry = state.layouts.find(key))
        return entry;
    PangoLayout* layout = pango_layout_new(state.context);
    configure(layout, text, attributed, style, width);
    TextMetrics metrics = metricsOf(layout, style);
    return state.layouts.insert(std::move(key), layout, metrics, text.size());
}

TextMetrics measure(const std::string& rawText, const AttributedString* attributed, const TextStyle& style,
                    double width) {
    if (rawText.empty())
        return {};
    std::string text = attributed ? rawText : validUtf8(rawText);
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    return layoutFor(state, text, attributed, style, width)->metrics;
}

void draw(cairo_t* cr, const std::string& rawText, const AttributedString* attributed, const TextStyle& style,
          const Rect& rect) {
    if (!cr || rawText.empty())
        return;
    std::string text = attributed ? rawText : validUtf8(rawText);
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    // Hinting is off, so a layout made for measuring draws the same at any scale and on any surface.
    const auto* entry = layoutFor(state, text, attributed, style, rect.size.width);
    PangoLayout* layout = entry->layout;
    const TextMetrics& metrics = entry->metrics;
    cairo_save(cr);
    // Lines past the limit are not drawn.
    if (metrics.truncated && !pango_layout_is_ellipsized(layout)) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, std::max(rect.size.width, metrics.size.width),
                        metrics.size.height);
        cairo_clip(cr);
    }
    if (style.shadow) {
        // The text's own coverage (coloured runs and emoji alike) painted in the shadow colour.
        cairo_push_group(cr);
        cairo_move_to(cr, rect.origin.x + style.shadow->offset.width, rect.origin.y + style.shadow->offset.height);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        pango_cairo_show_layout(cr, layout);
        cairo_pattern_t* silhouette = cairo_pop_group(cr);
        const Color& c = style.shadow->color;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_mask(cr, silhouette);
        cairo_pattern_destroy(silhouette);
    }
    cairo_move_to(cr, rect.origin.x, rect.origin.y);
    cairo_set_source_rgba(cr, style.color.red, style.color.green, style.color.blue, style.color.alpha);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

std::optional<size_t> indexAt(const AttributedString& text, const TextStyle& style, const Rect& rect, Point point) {
    if (text.string().empty())
        return std::nullopt;
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    const auto* entry = layoutFor(state, text.string(), &text, style, rect.size.width);
    double x = point.x - rect.origin.x;
    double y = point.y - rect.origin.y;
    if (y < 0 || y >= entry->metrics.size.height)
        return std::nullopt; // above the text or on a line not shown
    int byteIndex = 0, trailing = 0;
    if (!pango_layout_xy_to_index(entry->layout, static_cast<int>(std::lround(x * PANGO_SCALE)),
                                  static_cast<int>(std::lround(y * PANGO_SCALE)), &byteIndex, &trailing))
        return std::nullopt; // beside a line
    return platform::utf16::length(std::string_view(text.string()).substr(0, static_cast<size_t>(byteIndex)));
}

double fontLineMetric(const Font& font, int which) {
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    state.checkFonts();
    std::string key = font.description() + "#" + std::to_string(which);
    if (auto it = state.lineHeights.find(key); it != state.lineHeights.end())
        return it->second;
    FontDescription desc(font);
    double value = 0;
    if (which == 0) {
        LayoutHandle handle(state.context);
        pango_layout_set_font_description(handle.layout, desc.desc);
        pango_layout_set_text(handle.layout, "A", 1);
        PangoRectangle logical;
        pango_layout_get_extents(handle.layout, nullptr, &logical);
        value = static_cast<double>(logical.height) / PANGO_SCALE;
    } else {
        PangoFontMetrics* metrics = pango_context_get_metrics(state.context, desc.desc, nullptr);
        value = which == 1 ? static_cast<double>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE
                           : -static_cast<double>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
    }
    state.lineHeights[key] = value;
    return value;
}

} // namespace

// --- Font ---

double Font::lineHeight() const {
    return fontLineMetric(*this, 0);
}
double Font::ascender() const {
    return fontLineMetric(*this, 1);
}
double Font::descender() const {
    return fontLineMetric(*this, 2);
}

std::string Font::description() const {
    FontDescription desc(*this);
    char* text = pango_font_description_to_string(desc.desc);
    std::string result(text);
    g_free(text);
    return result;
}

// --- AttributedString ---

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    append(std::move(text), std::move(attributes));
}

size_t AttributedString::length() const {
    return length_;
}

void AttributedString::append(const std::string& text, TextAttributes attributes) {
    std::string valid = validUtf8(text);
    size_t added = platform::utf16::length(valid);
    if (added == 0)
        return;
    size_t start = length_;
    text_ += valid;
    length_ += added;
    if (!runs_.empty() && runs_.back().location + runs_.back().length == start &&
        *attributes_[runs_.back().attributes] == attributes)
        runs_.back().length += added;
    else
        runs_.push_back({start, added, shared(std::move(attributes))});
}

uint32_t AttributedString::shared(TextAttributes attributes) {
    // A text mixes a few styles, the ones in use lately: an equal set is looked for among the last few only, so
    // that a text of many styles costs no more than one set per run.
    constexpr size_t kLookBack = 8;
    const size_t count = attributes_.size();
    for (size_t back = 0; back < std::min(count, kLookBack); ++back)
        if (*attributes_[count - 1 - back] == attributes)
            return static_cast<uint32_t>(count - 1 - back);
    attributes_.push_back(std::make_shared<const TextAttributes>(std::move(attributes)));
    return static_cast<uint32_t>(count);
}

std::optional<std::string> AttributedString::linkAtIndex(size_t index) const {
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
        const auto& link = attributes_[run->attributes]->link;
        if (link && index >= run->location && index < run->location + run->length)
            return link;
    }
    return std::nullopt;
}

void AttributedString::addLink(size_t location, size_t length, const std::string& url) {
    TextAttributes attributes;
    attributes.link = url;
    addAttributes(location, length, attributes);
}

void AttributedString::addAttributes(size_t location, size_t length, const TextAttributes& attributes) {
    size_t total = this->length();
    if (location >= total || length == 0)
        return;
    runs_.push_back({location, std::min(length, total - location), shared(attributes)});
}

// --- measuring and drawing ---

TextMetrics measureText(const std::string& text, const TextStyle& style, double width) {
    return measure(text, nullptr, style, width);
}

TextMetrics measureText(const AttributedString& text, const TextStyle& style, double width) {
    return measure(text.string(), &text, style, width);
}

Size sizeOfText(const std::string& text, const Font& font, double width) {
    TextStyle style;
    style.font = font;
    return measureText(text, style, width).size;
}

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Rect& rect) {
    draw(cr, text, nullptr, style, rect);
}

void drawText(cairo_t* cr, const AttributedString& text, const TextStyle& style, const Rect& rect) {
    draw(cr, text.string(), &text, style, rect);
}

std::optional<size_t> characterIndexAtPoint(const AttributedString& text, const TextStyle& style, const Rect& rect,
                                            Point point) {
    return indexAt(text, style, rect, point);
}

std::optional<std::string> linkAtPoint(const AttributedString& text, const TextStyle& style, const Rect& rect,
                                       Point point) {
    auto index = indexAt(text, style, rect, point);
    return index ? text.linkAtIndex(*index) : std::nullopt;
}

TextLayoutCacheStats textLayoutCacheStats() {
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    return state.layouts.stats();
}

void resetTextLayoutCache(size_t capacity, size_t maxTextBytes) {
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    state.layouts.clear();
    state.layouts.resetCounters();
    state.layouts.setLimits(capacity, maxTextBytes);
}

void fontsChanged() {
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    // The font map drops its fonts and bumps its serial, which empties the caches on their next use.
    if (PANGO_IS_FC_FONT_MAP(state.fontMap))
        pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(state.fontMap));
    else
        pango_font_map_changed(state.fontMap);
}

std::string fontConfigurationFile() {
    auto& state = pangoState();
    std::lock_guard lock(state.mutex);
    return state.configFile;
}

} // namespace ui
