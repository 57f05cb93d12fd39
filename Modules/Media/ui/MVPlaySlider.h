#pragma once

#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <memory>

// What a slider tells its host; each is optional.
class MVPlaySliderDelegate {
public:
    virtual ~MVPlaySliderDelegate() = default;
    // A drag step, or the answer to a programmatic progress.
    virtual void progressChanging(double /*progress*/) {}
    // The end of a drag.
    virtual void progressChanged(double /*progress*/) {}
};

// A draggable progress bar: a thumb on a track, its left offset running from minleftGap to maxleftGap. While the
// user drags the thumb, progress the host sets is stored but neither moves the thumb nor is echoed back.
class MVPlaySlider : public ui::View {
public:
    using ui::View::View;
    static constexpr const char* kNibName = "MVPlaySlider";
    static constexpr const char* kThumbImage = "icon_play_slider_thumb";
    static constexpr double kThumbSide = 30;
    static constexpr double kMinLeftGap = -13;
    // The thumb's image overhangs the track's end by this much.
    static constexpr double kRightOverhang = 3;

    // The last view of the layout named after the class, placed at the frame.
    static std::shared_ptr<MVPlaySlider> playerSliderWithFrame(const ui::Rect& frame);
    static void registerNib();

    double progress() const { return progress_; }
    // Clamped to 0..1; a value that is not a number counts as the end.
    void setProgress(double progress);
    bool canDrag() const { return canDrag_; }
    void setCanDrag(bool canDrag) { canDrag_ = canDrag; }
    bool isDragging() const { return isDragging_; }
    double minleftGap() const { return minleftGap_; }
    double maxleftGap() const { return maxleftGap_; }

    void handlePanGestures(ui::PanGestureRecognizer& pan);

    std::shared_ptr<MVPlaySliderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVPlaySliderDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::Button>& bnProgress() const { return bnProgress_; }
    const ui::LayoutConstraintRef& bnProgressLeftGapCt() const { return bnProgressLeftGapCt_; }
    const std::shared_ptr<ui::View>& trackView() const { return trackView_; }
    const std::shared_ptr<ui::View>& playedView() const { return playedView_; }
    // Accessories a host may hang on the slider; the slider itself never reads them.
    std::shared_ptr<ui::View> leftView() const { return leftView_.lock(); }
    void setLeftView(const std::shared_ptr<ui::View>& view) { leftView_ = view; }
    std::shared_ptr<ui::View> rightView() const { return rightView_.lock(); }
    void setRightView(const std::shared_ptr<ui::View>& view) { rightView_ = view; }

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    friend struct MVPlaySliderParts;
    void updateGaps();
    void moveThumb(double offset);
    double offsetForProgress(double progress) const;
    double progressForOffset(double offset) const;

    double progress_ = 0;
    bool canDrag_ = true;
    bool isDragging_ = false;
    double minleftGap_ = kMinLeftGap;
    double maxleftGap_ = kMinLeftGap;
    std::shared_ptr<ui::Button> bnProgress_;
    ui::LayoutConstraintRef bnProgressLeftGapCt_;
    std::shared_ptr<ui::View> trackView_;
    std::shared_ptr<ui::View> playedView_;
    std::weak_ptr<ui::View> leftView_;
    std::weak_ptr<ui::View> rightView_;
    std::weak_ptr<MVPlaySliderDelegate> delegate_;
};
