#pragma once

#include "Interface/Skin/MVInterfaceStyle.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

class QBLSegmentView;

class QBLSegmentViewDelegate {
public:
    virtual ~QBLSegmentViewDelegate() = default;
    // A tap selected another segment.
    virtual void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) = 0;
};

// A row of equally wide title buttons with an indicator bar under the selected one, laid out by constraints.
// Besides a tap or a selection in code, the indicator can follow a paging scroll: setIndicatorPosition takes
// 0 on the first segment and 1 on the last, and can blend the titles of the two segments around it.
//
// Without titles it lays out nothing; with one title there is nothing to follow and the position stays 0.
class QBLSegmentView : public ui::View {
public:
    static constexpr double kSelectionAnimationDuration = 0.2;
    static constexpr double kDefaultFontSize = 18;

    QBLSegmentView();
    explicit QBLSegmentView(const ui::Rect& frame);

    void awakeFromNib() override;

    const std::vector<std::string>& titles() const { return titles_; }
    virtual void setTitles(std::vector<std::string> titles);
    // Changes the button's title only; the titles keep the old text.
    void setTitle(const std::string& title, unsigned long index);

    unsigned long selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(unsigned long index) { setSelectedSegmentIndex(index, false); }
    void setSelectedSegmentIndex(unsigned long index, bool animated);

    // None for an index past the last title.
    std::shared_ptr<ui::Button> buttonAtIndex(unsigned long index) const;
    // Made on first use: a black bar below the buttons.
    const std::shared_ptr<ui::View>& indicator();

    const ui::EdgeInsets& indicatorEdgeInsets() const { return indicatorEdgeInsets_; }
    void setIndicatorEdgeInsets(const ui::EdgeInsets& insets);
    double indicatorPosition() const { return indicatorPosition_; }
    // The scroll-following move (0 to 1, clamped); no animation, the caller's scrolling is the motion.
    // Does not change the selected index.
    void setIndicatorPosition(double position);
    // True: the indicator follows the position continuously and taps animate; false: it jumps to the
    // nearest segment.
    bool enableIndicatorAnimated() const { return enableIndicatorAnimated_; }
    void setEnableIndicatorAnimated(bool on) { enableIndicatorAnimated_ = on; }
    bool enableGradualColor() const { return enableGradualColor_; }
    void setEnableGradualColor(bool on) { enableGradualColor_ = on; }

    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& font);
    const ui::Color& normalColor() const { return normalColor_; }
    void setNormalColor(const ui::Color& color);
    const ui::Color& selectedColor() const { return selectedColor_; }
    void setSelectedColor(const ui::Color& color);

    std::shared_ptr<QBLSegmentViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLSegmentViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<ui::LayoutConstraint>& indicatorLeftConstraint() const { return indicatorLeftConstraint_; }

    // Each component moves from the starting colour towards the target by the progress, clamped to 0..1.
    static ui::Color gradualColorWithProgress(double progress, const ui::Color& fromColor, const ui::Color& toColor);

    static long tagAtIndex(unsigned long index) { return static_cast<long>(index) + 1; }
    static unsigned long indexAtTag(long tag) { return static_cast<unsigned long>(tag - 1); }

protected:
    void onClicked(ui::Control& button);

private:
    void pri_init();
    std::shared_ptr<ui::Button> creatButtonIfNeededAtIndex(unsigned long index);
    void addButtonsConstraints();
    void updateIndicatorConstraints();
    void colorButton(ui::Button& button, const ui::Color& color);
    // The width of one segment.
    double segmentWidth() const;

    std::vector<std::string> titles_;
    std::shared_ptr<ui::View> indicator_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> indicatorConstraints_;
    std::shared_ptr<ui::LayoutConstraint> indicatorLeftConstraint_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> buttonConstraints_;
    std::weak_ptr<QBLSegmentViewDelegate> delegate_;
    unsigned long selectedSegmentIndex_ = 0;
    ui::EdgeInsets indicatorEdgeInsets_;
    double indicatorPosition_ = 0;
    bool enableIndicatorAnimated_ = true;
    bool enableGradualColor_ = false;
    ui::Font font_ = ui::Font::systemFontOfSize(kDefaultFontSize);
    ui::Color normalColor_ = ui::Color::blackColor();
    ui::Color selectedColor_ = MVInterfaceStyle::kSegmentSelected;
};
