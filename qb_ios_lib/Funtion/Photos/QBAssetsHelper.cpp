#include "Funtion/Photos/QBAssetsHelper.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

#include <utility>

std::shared_ptr<QBAssetsHelper> QBAssetsHelper::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBAssetsHelper>::get();
}

void QBAssetsHelper::getSavedPhotoList(ListSuccess success, ListFailure /*error*/) {
    MV_CHECK_MAIN_LOOP();
    platform::PhotoFetchOptions options;
    options.mediaType = platform::PhotoMediaType::Image;
    options.sort = platform::PhotoFetchOptions::Sort::CreationDateDescending;
    // Read on the library's worker, so files it has not seen (their EXIF read) never hold up the main loop;
    // always answered later on the main loop, also when asked on it.
    platform::PhotoLibrary::shared()->fetchAssetsAsync(
        options, [success = std::move(success)](std::vector<platform::PhotoAssetRef> assets) {
            std::vector<std::shared_ptr<QBLAsset>> list;
            list.reserve(assets.size());
            for (const auto& asset : assets)
                list.push_back(QBLAsset::initWithAsset(asset));
            if (success)
                success(list);
        });
}

std::shared_ptr<QBLAsset> QBAssetsHelper::getAssetFromURL(const std::string& url) const {
    MV_CHECK_MAIN_LOOP();
    auto assets = platform::PhotoLibrary::shared()->fetchAssetsWithALAssetURLs({url});
    return QBLAsset::initWithAsset(assets.empty() ? nullptr : assets.front());
}
