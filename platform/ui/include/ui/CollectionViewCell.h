#pragma once

#include "ui/View.h"

#include <memory>
#include <string>

namespace ui {

struct CollectionViewLayoutAttributes;

// A view the collection view places from layout attributes and keeps for reuse under its identifier.
class CollectionReusableView : public View {
public:
    CollectionReusableView();
    explicit CollectionReusableView(const Rect& frame);

    // Set when the view is first dequeued; empty for views the data source built without dequeuing.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Runs when a recycled view is handed out again, before the data source fills it.
    virtual void prepareForReuse() {}
    // Places the view as the layout says.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

// The content goes into contentView; the background views fill the cell behind it. The selected background
// shows while the cell is selected or highlighted.
class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isHighlighted() const { return highlighted_; }
    // The collection view calls these on touch down and up and as its selection changes.
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void updateBackgrounds();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool highlighted_ = false;
    bool selected_ = false;
};

using CollectionViewCellRef = std::shared_ptr<CollectionViewCell>;

} // namespace ui
