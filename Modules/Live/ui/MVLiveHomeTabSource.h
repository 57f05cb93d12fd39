#pragma once

#include "Live/MVLiveModel.h"
#include "Live/MVLiveRecommendListModel.h"

#include "Discovery/MVHomeTabSource.h"

#include <memory>

// The home tabs' source with the recommended lives added: the student tab's lives title and tiles over the
// recommended list (kept on disk, so the last lives show until the first reply), and the screens their taps open.
// Everything else goes to the source installed before it. Main run loop only.
class MVLiveHomeTabSource : public MVForwardingHomeTabSource {
public:
    explicit MVLiveHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once.
    static void install();

    // The lives part.
    int64_t livesCount() override;
    long loadedLives() override;
    // The first page; a reply is saved before done runs, a failure is silent.
    void fetchLives(Done done) override;
    void registerLiveCells(ui::CollectionView& collectionView) override;
    // "推荐直播(%@)" in the title section, else the tile of the live at the item.
    std::shared_ptr<ui::CollectionViewCell> liveCell(ui::CollectionView& collectionView,
                                                     ui::IndexPath indexPath) override;
    ui::Size liveCellSize(bool title) override;
    double liveCellSpacing() override;
    std::shared_ptr<ui::ViewController> allLivesScreen() override;
    // The viewer's room of a live that is broadcasting (for its owner too), else its detail page.
    std::shared_ptr<ui::ViewController> liveScreen(long index) override;

    // The recommended lives, read from disk when first asked for.
    const std::shared_ptr<MVLiveRecommendListModel>& liveRecommendListModel();
    std::shared_ptr<MVLiveModel> liveAtIndex(long index);

private:
    std::shared_ptr<MVLiveRecommendListModel> lives_;
};
