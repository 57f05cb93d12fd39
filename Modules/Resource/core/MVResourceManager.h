#pragma once

#include "Resource/MVResourceModel.h"

#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include "platform/NotificationCenter.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

inline constexpr char kMVResourceManagerUpdatedNotification[] = "MVResourceManagerUpdatedNotification";

// Keeps the resource files the server configuration names (today the country table) under documents/Resource,
// each named by its MD5, and fetches a file when the configuration names one that is not there yet. Checks at
// creation, after every configuration fetch and on every activation. Never saved. Main run loop only.
class MVResourceManager : public QBModelOf<MVResourceManager, QBModel, "MVResourceManager"> {
public:
    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        std::optional<std::string> saveKey() const override { return std::nullopt; }
    };

    // Created on first call: reads the configured resource, checks the download and starts observing.
    static std::shared_ptr<MVResourceManager> sharedManager();

    // The country-table resource of the current configuration; never null.
    const std::shared_ptr<MVResourceModel>& countryResource() const { return countryResource_; }

    // Reads the resource from the stored configuration again.
    void loadResourceUrl();
    // Gives up every queued or running download, then fetches the resource unless its file is in place. The
    // bytes are put in place only when their MD5 is the configured one; anything else is dropped and fetched
    // again at the next check.
    void downloadResourceIfNeeded();

    // Downloads queued or running, the cancelled ones until they have reported.
    size_t queuedDownloadCount() const { return queue_.size(); }

    void setDefaultValues() override;

private:
    void didCreate();
    // One download at a time: starts the first waiting one when none runs.
    void startNextDownload();
    void downloadDidEnd(const std::shared_ptr<QBRequestHandle>& handle);
    void storeDownloadedData(const MVResourceModel& resource, const std::string& bytes);

    std::shared_ptr<MVResourceModel> countryResource_;
    std::deque<std::shared_ptr<QBRequestHandle>> queue_;
    platform::NotificationToken configToken_;
    platform::NotificationToken activeToken_;
};
