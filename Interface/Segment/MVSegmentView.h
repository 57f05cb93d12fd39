#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

class MVSegmentView;

class MVSegmentViewDelegate {
public:
    virtual ~MVSegmentViewDelegate() = default;
    // The index changed, by a tap or in code.
    virtual void segmentViewClickedAtIndex(MVSegmentView& segmentView, unsigned long index) = 0;
};

// The detail screens' segment row, laid out by frames: equally wide 17-point titles, grey and green when
// selected, a 2-point green bar under the selected one and a hairline along the bottom. Unlike QBLSegmentView
// it tells its delegate of every change of the index, also one made in code. Without titles it lays out
// nothing.
class MVSegmentView : public ui::View {
public:
    static constexpr double kFontSize = 17;
    static constexpr ui::Color kTitleColor = MVPalette::kTextBody;
    static constexpr ui::Color kSelectedColor = MVPalette::kGreen;
    static constexpr ui::Color kSeparatorColor = MVPalette::kSeparator;
    static constexpr double kIndicatorHeight = 2;
    static constexpr double kSeparatorHeight = 0.5;

    MVSegmentView(std::vector<std::string> titles, const std::shared_ptr<MVSegmentViewDelegate>& delegate);

    const std::vector<std::string>& titles() const { return titles_; }
    void setTitle(const std::string& title, unsigned long index);
    // The button tagged index + 1, made when missing (for any index).
    std::shared_ptr<ui::Button> buttonAtIndex(unsigned long index);

    unsigned long selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(unsigned long index);

    const std::shared_ptr<ui::View>& indicator() const { return indicator_; }
    const std::shared_ptr<ui::View>& separator() const { return separator_; }
    std::shared_ptr<MVSegmentViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVSegmentViewDelegate>& delegate) { delegate_ = delegate; }

    void layoutSubviews() override;

protected:
    void onClicked(ui::Control& button);

private:
    std::vector<std::string> titles_;
    std::shared_ptr<ui::View> indicator_;
    std::shared_ptr<ui::View> separator_;
    std::weak_ptr<MVSegmentViewDelegate> delegate_;
    unsigned long selectedSegmentIndex_ = 0;
};
