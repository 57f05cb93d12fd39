#pragma once

#include "ui/CollectionView.h"
#include "ui/IndexPath.h"

// The strip of live tiles inside a table row; it knows the row that holds it.
class MVLiveEnterCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;

    ui::IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(ui::IndexPath indexPath) { indexPath_ = indexPath; }

private:
    ui::IndexPath indexPath_{};
};
