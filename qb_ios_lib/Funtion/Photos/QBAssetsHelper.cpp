#include "Funtion/Photos/QBAssetsHelper.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

#include <utility>

std::shared_ptr<QBAssetsHelper> QBAssetsHelper::sharedInstance() {
    return platform::Shared<QBAssetsHelper>::get();
}

void QBAssetsHelper::getSavedPhotoList(ListSuccess success, ListFailure /*error*/) {
    // Always later, also when asked on the main run loop.
    platform::postToMain([success = std::move(success)] {
        platform::PhotoFetchOptions options;
        options.mediaType = platform::PhotoMediaType::Image;
        options.sort = platform::PhotoFetchOptions::Sort::CreationDateDescending;
        const auto assets = platform::PhotoLibrary::shared()->fetchAssets(options);
        std::vector<std::shared_ptr<QBLAsset>> list;
        list.reserve(assets.size());
        for (const auto& asset : assets)
            list.push_back(QBLAsset::initWithAsset(asset));
        if (success)
            success(list);
    });
}

std::shared_ptr<QBLAsset> QBAssetsHelper::getAssetFromURL(const std::string& url) const {
    auto assets = platform::PhotoLibrary::shared()->fetchAssetsWithALAssetURLs({url});
    return QBLAsset::initWithAsset(assets.empty() ? nullptr : assets.front());
}
