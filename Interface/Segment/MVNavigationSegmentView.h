#pragma once

#include "Interface/Segment/QBLSegmentView.h"
#include "Interface/Skin/MVPalette.h"

// The application's segment view for a navigation bar's title above a page view: 17-point titles in dark
// grey, the selected one green, over a 2-point green bar three quarters of a segment wide.
class MVNavigationSegmentView : public QBLSegmentView {
public:
    static constexpr double kHeight = 44;
    static constexpr double kFontSize = 17;
    static constexpr ui::Color kNormalColor = MVPalette::kTextBlack;
    static constexpr ui::Color kSelectedColor = MVPalette::kGreen;
    static constexpr double kIndicatorHeight = 2;

    using QBLSegmentView::QBLSegmentView;

    // 200/320 of the screen's width (rounded up), 44 high.
    static std::shared_ptr<MVNavigationSegmentView> segmentView();

    void setTitles(std::vector<std::string> titles) override;
};
