#pragma once

#include "Interface/Photos/QBLPhotoPageView.h"
#include "ui/CollectionViewCell.h"
#include "ui/GestureRecognizer.h"

#include <cstdint>
#include <memory>

class QBLPhotoPageCell;

class QBLPhotoPageCellDelegate {
public:
    virtual ~QBLPhotoPageCellDelegate() = default;
    virtual void tapPhotoPageCell(QBLPhotoPageCell& cell) = 0;
    virtual void longPressPhotoPageCell(QBLPhotoPageCell& cell) = 0;
};

// A page of the photo browser: the page view, as wide as the cell less the 10-point gap at its right, and the
// cell's own tap and long press. One tap is reported once, whichever view it landed on.
class QBLPhotoPageCell : public ui::CollectionViewCell,
                         public QBLPhotoPageViewDelegate,
                         public ui::GestureRecognizerDelegate {
public:
    static constexpr double kPageGap = 10;

    static std::shared_ptr<QBLPhotoPageCell> make();
    QBLPhotoPageCell();

    std::shared_ptr<QBLPhotoPageCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLPhotoPageCellDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<QBLPhotoPageView>& pageView() const { return pageView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressRecognizer() const { return longPress_; }

    // Bumped each time the cell is given a new page, so a picture that arrives late for an earlier page of a
    // reused cell is dropped.
    uint64_t pageGeneration() const { return pageGeneration_; }
    uint64_t beginNewPage() { return ++pageGeneration_; }

    void tapPhotoPageView(QBLPhotoPageView& pageView) override;
    void layoutSubviews() override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

private:
    void connect();
    void handleTap(ui::GestureRecognizer& recognizer);
    void handleLongPress(ui::GestureRecognizer& recognizer);

    std::shared_ptr<QBLPhotoPageView> pageView_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::weak_ptr<QBLPhotoPageCellDelegate> delegate_;
    uint64_t pageGeneration_ = 0;
};
