#pragma once

#include "Interface/PopView/QBPopView.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Writes what a pop-up tells its delegate into a shared log; answers only the operations it is told to.
class RecordingPopViewDelegate : public QBPopViewDelegate {
public:
    explicit RecordingPopViewDelegate(std::vector<std::string>& log) : log_(log) {}

    bool respondsToSelector(std::string_view selector) const override {
        if (selector == kBackdropDidClickedSelector)
            return answersBackdrop;
        if (selector == kViewDidHideSelector)
            return answersHide;
        return true;
    }
    void backdropDidClicked(QBPopView& popView) override {
        log_.push_back(popView.superview() ? "backdrop" : "backdrop (not in host)");
    }
    // Told just before the pop-up leaves its host.
    void viewDidHide(QBPopView& popView) override { log_.push_back(popView.superview() ? "hide" : "hide (gone)"); }

    bool answersBackdrop = true;
    bool answersHide = true;

private:
    std::vector<std::string>& log_;
};

// A plain screen under the pop-ups in pictures: a green title bar and a few rows of text.
inline void addSampleScreen(ui::View& root) {
    const double width = root.bounds().size.width;
    auto bar = ui::View::create(ui::Rect{0, 0, width, 64});
    bar->setBackgroundColor(ui::Color::fromHex(0x02BD00));
    auto title = ui::View::create<ui::Label>(ui::Rect{0, 20, width, 44});
    title->setText("我的课程");
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(title);
    root.addSubview(bar);
    const char* rows[] = {"Lesson 1: Colours and shapes", "Lesson 2: Animals",    "Lesson 3: My family",
                          "Lesson 4: Numbers to 100",     "Lesson 5: At the zoo", "Lesson 6: Weather"};
    double y = 64;
    for (const char* text : rows) {
        auto row = ui::View::create<ui::Label>(ui::Rect{15, y, width - 30, 60});
        row->setText(text);
        row->setTextColor(ui::Color::fromHex(0x222222));
        root.addSubview(row);
        auto line = ui::View::create(ui::Rect{15, y + 59.5, width - 15, 0.5});
        line->setBackgroundColor(ui::Color::fromHex(0xE5E5E5));
        root.addSubview(line);
        y += 60;
    }
}

} // namespace testing_support
