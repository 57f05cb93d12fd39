#pragma once

#include "Funtion/Photos/QBLAsset.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Lists the library's photos and finds the photo an assets-library address names. Keeps no state.
class QBAssetsHelper {
public:
    using ListSuccess = std::function<void(const std::vector<std::shared_ptr<QBLAsset>>& assets)>;
    // Never called: a library without access lists nothing.
    using ListFailure = std::function<void(const std::string& error)>;

    static std::shared_ptr<QBAssetsHelper> sharedInstance();

    // Returns at once; later, on the main run loop, the success block gets the still images, newest first.
    void getSavedPhotoList(ListSuccess success, ListFailure error);
    // A wrapper, never none; empty when nothing matches.
    std::shared_ptr<QBLAsset> getAssetFromURL(const std::string& url) const;
};
