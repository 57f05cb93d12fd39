/*
 * Keeps a local copy of the country resource named by the application's configuration. The
 * configuration gives an address and an MD5 digest; when no file for it exists, a download is
 * queued, checked against the digest, stored and announced, and the country table reloads on that
 * notification. Configuration updates re-read the address and digest, while activations just check
 * again, which retries a failed download. Downloads run one at a time, each end starting the next.
 */
#include "Resource/MVResourceManager.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Hexadecimal digests may come in either letter case, so "AB" equals "ab". Texts of different
// length are never equal.
bool sameDigest(const std::string& a, const std::string& b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::shared_ptr<MVResourceManager> MVResourceManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVResourceManager>::get([] {
        auto manager = MVResourceManager::create();
        manager->didCreate();
        return manager;
    });
}

void MVResourceManager::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    // Together with loadResourceUrl() this keeps countryResource_ from being null; the other
    // methods and the country manager use it without a check.
    countryResource_ = MVResourceModel::create();
}

void MVResourceManager::didCreate() {
    // Must come before the download check, which reads the address and digest set here.
    loadResourceUrl();
    downloadResourceIfNeeded();
    auto weakSelf = weakFrom(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    configToken_ = center.addObserver(kMVAppConfigManagerUpdatedNotification, nullptr,
                                      platform::weakCall(weakSelf, [](MVResourceManager& self, const auto&) {
                                          self.loadResourceUrl();
                                          self.downloadResourceIfNeeded();
                                      }));
    activeToken_ = center.addObserver(
        platform::Application::DidBecomeActiveNotification, nullptr,
        platform::weakCall(weakSelf, [](MVResourceManager& self, const auto&) { self.downloadResourceIfNeeded(); }));
}

void MVResourceManager::loadResourceUrl() {
    MV_CHECK_MAIN_LOOP();
    const auto resources = MVAppConfigManager::sharedManager()->resourceDic();
    auto resource = MVResourceModel::modelFromResponseJSONDictionary(dictionaryValueForKey(resources, "country"));
    // A configuration without a usable entry puts a new model in place of the old one, so the
    // previous address is not kept.
    countryResource_ = resource ? resource : MVResourceModel::create();
}

void MVResourceManager::downloadResourceIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    if (countryResource_->url.empty() || countryResource_->md5.empty())
        return;
    // A download for an older configuration is given up even when this one needs none.
    for (const auto& handle : queue_)
        handle->cancel();
    auto path = countryResource_->loaclPath();
    if (!path) {
        spdlog::warn("resource: ignoring a resource whose digest is not 32 hexadecimal digits");
        return;
    }
    std::error_code error;
    // An existing file is taken as it is, without hashing it again: storeDownloadedData() writes a
    // file there only after its digest matched.
    if (std::filesystem::exists(*path, error))
        return;

    auto weakSelf = weakFrom(this);
    // The download is checked against the digest it was made for, whatever the configuration says by then.
    auto resource = std::static_pointer_cast<MVResourceModel>(countryResource_->copy());
    auto handle = MVHttpRequest::downloadFileWithURL(
        resource->url,
        [weakSelf, resource](const std::shared_ptr<QBRequestHandle>& handle, const std::string& bytes) {
            if (auto self = weakSelf.lock()) {
                // Storing comes first, so the file is in place and announced before the next
                // download starts.
                self->storeDownloadedData(*resource, bytes);
                self->downloadDidEnd(handle);
            }
        },
        [weakSelf](const std::shared_ptr<QBRequestHandle>& handle, const QBTransportError& error) {
            if (auto self = weakSelf.lock()) {
                // Cancelling is the normal end of an outdated download and is not worth a warning.
                if (error.code != QBTransportError::kCancelled)
                    spdlog::warn("resource: download failed ({} {})", error.code, error.message);
                self->downloadDidEnd(handle);
            }
        });
    if (!handle)
        return;
    // The handle is queued before anything is started, because startNextDownload() finds its work
    // in queue_ alone.
    queue_.push_back(handle);
    startNextDownload();
}

void MVResourceManager::startNextDownload() {
    // The first pass looks for a running download and leaves if there is one; the second starts
    // the oldest that is waiting. Cancelled entries count as neither, so one still in the queue
    // does not hold up those behind it.
    for (const auto& handle : queue_) {
        auto operation = handle->operation();
        if (operation && operation->isStarted() && !operation->isCancelled() && !operation->isFinished())
            return;
    }
    for (const auto& handle : queue_) {
        auto operation = handle->operation();
        if (operation && !operation->isStarted() && !operation->isCancelled()) {
            operation->start();
            return;
        }
    }
}

void MVResourceManager::downloadDidEnd(const std::shared_ptr<QBRequestHandle>& handle) {
    auto operation = handle ? handle->operation() : nullptr;
    // Entries are matched by their operation, not by the handle's own address. The ended one has
    // to leave the queue before the next is chosen.
    std::erase_if(queue_,
                  [&](const std::shared_ptr<QBRequestHandle>& queued) { return queued->operation() == operation; });
    startNextDownload();
}

void MVResourceManager::storeDownloadedData(const MVResourceModel& resource, const std::string& bytes) {
    // The path and digest come from the copy made when the download began, so a configuration
    // change in between cannot file these bytes under another resource.
    auto path = resource.loaclPath();
    if (!path)
        return;
    // A cut or altered download must never stand in for the resource: without a file it is fetched again at
    // the next check.
    if (!sameDigest(platform::md5Hex(bytes), resource.md5)) {
        spdlog::warn("resource: downloaded data do not match their digest; dropped");
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(MVResourceModel::resourceFolder(), error);
    if (error) {
        spdlog::error("resource: cannot create the resource folder ({})", error.message());
        return;
    }
    auto temporary = *path;
    // Appending to the path keeps the temporary file in the same folder: "x" becomes "x.tmp",
    // where the / operator would have made it a child of "x".
    temporary += ".tmp";
    if (!platform::replaceFile(*path, temporary, bytes)) {
        spdlog::error("resource: cannot store the downloaded file ({})", std::strerror(errno));
        return;
    }
    // Posted only once the file is in place, since the country manager reads it in response. The
    // failure exits above post nothing, so the table in use stays.
    platform::NotificationCenter::defaultCenter().post(kMVResourceManagerUpdatedNotification);
}
