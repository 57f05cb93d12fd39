/*
 * Times drawing and text measuring: a whole window rendered, 1,000 texts measured, and a scrolled
 * window drawn repeatedly onto one surface. Views and texts are built before each timed loop, so
 * their construction is left out. The measuring and scrolling benchmarks run as pairs that differ
 * in one bool, and the gap within a pair is the figure to read. The text layout cache outlives a
 * benchmark, so the one that changes its capacity resets it afterwards.
 */
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <string>
#include <vector>

namespace {

using namespace ui;

// Draws its text in drawRect with a style built anew at each call, so that cost is part of every
// rendered window.
class LabelLike : public View {
public:
    explicit LabelLike(std::string text) : text_(std::move(text)) {}
    void drawRect(cairo_t* cr, const Rect& rect) override {
        TextStyle style;
        style.font = Font::systemFontOfSize(15);
        drawText(cr, text_, style, rect);
    }

private:
    std::string text_;
};

// A phone-sized window of 200 views: rows of rounded cards, some with text.
std::shared_ptr<Window> makeScreen() {
    auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    window->setBackgroundColor(Color::whiteColor());
    for (int i = 0; i < 100; ++i) {
        // Four columns by 25 rows: card 99 starts at x 280, y 634 and ends at 364 by 656, inside
        // the 375 by 667 window, so every card is on screen.
        auto card = View::create(Rect{10.0 + (i % 4) * 90, 10.0 + (i / 4) * 26, 84, 22});
        card->setBackgroundColor(Color::fromHex(0xF5F5F5));
        card->layer().setCornerRadius(4);
        card->layer().setBorderWidth(0.5);
        card->layer().setBorderColor(Color::fromHex(0xDCDCDC));
        card->setClipsToBounds(true);
        window->addSubview(card);
        auto label = std::make_shared<LabelLike>(i % 2 ? "老师 " + std::to_string(i) : "Lesson " + std::to_string(i));
        label->setFrame({4, 2, 76, 18});
        card->addSubview(label);
    }
    return window;
}

void BM_RenderWindowOf200Views(benchmark::State& state) {
    auto window = makeScreen();
    RenderOptions options;
    options.scale = 2;
    for (auto _ : state) {
        // Each pass gets its own surface and releases it at the end of the pass, so that work is
        // timed along with the drawing.
        auto surface = renderView(*window, options);
        benchmark::DoNotOptimize(surface.get());
    }
}
BENCHMARK(BM_RenderWindowOf200Views)->Unit(benchmark::kMillisecond);

// Measuring a list's texts again (a reload, a relayout) finds their layouts kept; the first time shapes them.
void BM_Measure1000LabelTexts(benchmark::State& state, bool cached) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(i % 3 == 0 ? "今天的英语课第" + std::to_string(i) + "节，很有意思"
                                   : "Lesson " + std::to_string(i) + ": talking about the weather and the week");
    TextStyle style;
    style.font = Font::systemFontOfSize(15);
    style.numberOfLines = 0;
    // Capacity 0 keeps no layouts, so each pass shapes every text. The index in each text makes
    // all 1,000 distinct, so none can reuse another's layout.
    resetTextLayoutCache(cached ? kTextLayoutCacheCapacity : 0);
    for (auto _ : state) {
        double total = 0;
        for (const auto& text : texts)
            total += measureText(text, style, 300).size.height;
        benchmark::DoNotOptimize(total);
    }
    // Without this, the uncached run's capacity of 0 would carry over to benchmarks run later in
    // the process.
    resetTextLayoutCache();
}
BENCHMARK_CAPTURE(BM_Measure1000LabelTexts, cached, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Measure1000LabelTexts, uncached, false)->Unit(benchmark::kMillisecond);

// A phone screen showing a scroll view of 500 one-line labels (44 points apart, about 15 on screen), scrolled
// into the middle and drawn into a surface kept from frame to frame. The baseline holds only the labels on
// screen: the difference is what drawing the others costs (nothing, once the renderer skips what lies
// outside the clip).
void BM_ScrollViewOf500Labels(benchmark::State& state, bool onlyVisible) {
    constexpr double kWidth = 375, kHeight = 667, kScale = 2, kRow = 44;
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight});
    window->setBackgroundColor(Color::whiteColor());
    auto scroll = View::create<ScrollView>(window->bounds());
    scroll->setContentSize({kWidth, 500 * kRow});
    window->addSubview(scroll);
    Point offset{0, 200 * kRow};
    scroll->setContentOffset(offset);
    Rect shown{offset.x, offset.y, kWidth, kHeight};
    size_t labels = 0;
    for (int i = 0; i < 500; ++i) {
        Rect frame{15, i * kRow + 12, kWidth - 30, 20};
        // The view shows y 8,800 to 9,467 and label i spans 44i + 12 to 44i + 32, so labels 200 to
        // 214 stay, 15 in all. They keep their index and so their text, which makes both runs show
        // the same picture.
        if (onlyVisible && !frame.intersects(shown))
            continue;
        auto label = View::create<Label>(frame);
        label->setFont(Font::systemFontOfSize(15));
        label->setText(i % 3 == 0 ? "老师 " + std::to_string(i) + " 在线，可以预约试听课"
                                  : "Lesson " + std::to_string(i) + ": talking about the weather");
        scroll->addSubview(label);
        ++labels;
    }
    window->layoutIfNeeded();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale),
                                                          static_cast<int>(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        // Save and restore stop the scale from compounding, 2 and then 4, from frame to frame. The
        // surface is not cleared: the window's white background covers the previous frame.
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        drawViewHierarchy(cr, *window);
        cairo_restore(cr);
        cairo_surface_flush(surface);
    }
    state.counters["labels"] = static_cast<double>(labels);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK_CAPTURE(BM_ScrollViewOf500Labels, all_labels, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScrollViewOf500Labels, visible_labels_only, true)->Unit(benchmark::kMillisecond);

} // namespace
