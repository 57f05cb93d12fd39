#include "platform/RunLoop.h"
#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <string>

namespace {

using namespace ui;

class Rows : public TableViewDataSource {
public:
    long numberOfRowsInSection(TableView&, long) override { return 1000; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier("Row", indexPath);
        cell->textLabel()->setText(indexPath.row % 3 == 0 ? "老师 " + std::to_string(indexPath.row) + " 在线"
                                                         : "Lesson " + std::to_string(indexPath.row));
        return cell;
    }
};

// One frame of a scroll through a long list: the offset moves a screen, the table swaps its visible cells
// (only those), and the window is drawn into a surface kept from frame to frame, as a display loop would.
void BM_ScrolledFrameOf1000RowTable(benchmark::State& state) {
    constexpr double kWidth = 375, kHeight = 667, kScale = 2;
    Screen::main().setSize({kWidth, kHeight});
    Screen::main().setScale(kScale);
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight});
    window->setBackgroundColor(Color::whiteColor());
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier<TableViewCell>("Row");
    table->setDataSource(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale),
                                                          static_cast<int>(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    double maxOffset = table->maximumContentOffset().y;
    double offset = 0;
    size_t cells = 0;
    for (auto _ : state) {
        offset += kHeight;
        if (offset > maxOffset)
            offset = 0;
        table->setContentOffset({0, offset});
        window->layoutIfNeeded();
        // Work the table posts (layout passes, reuse) runs as it would between frames.
        platform::RunLoop::main().runUntilIdle();
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        drawViewHierarchy(cr, *window);
        cairo_restore(cr);
        cairo_surface_flush(surface);
        cells += table->visibleCells().size();
    }
    state.counters["cells/frame"] = benchmark::Counter(static_cast<double>(cells) / static_cast<double>(state.iterations()));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_ScrolledFrameOf1000RowTable)->Unit(benchmark::kMillisecond);

} // namespace
