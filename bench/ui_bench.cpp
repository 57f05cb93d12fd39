#include "ui/Renderer.h"
#include "ui/Text.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace ui;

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
        auto surface = renderView(*window, options);
        benchmark::DoNotOptimize(surface.get());
    }
}
BENCHMARK(BM_RenderWindowOf200Views)->Unit(benchmark::kMillisecond);

void BM_Measure1000LabelTexts(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(i % 3 == 0 ? "今天的英语课第" + std::to_string(i) + "节，很有意思"
                                   : "Lesson " + std::to_string(i) + ": talking about the weather and the week");
    TextStyle style;
    style.font = Font::systemFontOfSize(15);
    style.numberOfLines = 0;
    for (auto _ : state) {
        double total = 0;
        for (const auto& text : texts)
            total += measureText(text, style, 300).size.height;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Measure1000LabelTexts)->Unit(benchmark::kMillisecond);

} // namespace
