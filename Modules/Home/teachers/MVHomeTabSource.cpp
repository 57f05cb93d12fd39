#include "Discovery/MVHomeTabSource.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

namespace {

constexpr const char* kEmptyCellIdentifier = "MVHomeTabEmptyCell";

} // namespace

std::shared_ptr<ui::CollectionViewCell> MVHomeTabSource::targetCell(ui::CollectionView& collectionView,
                                                                    ui::IndexPath indexPath, Action) {
    MV_CHECK_MAIN_LOOP();
    collectionView.registerClassForCellWithReuseIdentifier([] { return ui::View::create<ui::CollectionViewCell>(); },
                                                           kEmptyCellIdentifier);
    return collectionView.dequeueReusableCellWithReuseIdentifier(kEmptyCellIdentifier, indexPath);
}

std::shared_ptr<MVHomeTabSource> MVHomeTabSource::shared() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVHomeTabSource>::get([] { return std::make_shared<MVHomeTabSource>(); });
}

void MVHomeTabSource::setShared(std::shared_ptr<MVHomeTabSource> source) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<MVHomeTabSource>::set(std::move(source));
}

MVForwardingHomeTabSource::MVForwardingHomeTabSource(std::shared_ptr<MVHomeTabSource> inner)
    : inner_(inner ? std::move(inner) : std::make_shared<MVHomeTabSource>()) {}
