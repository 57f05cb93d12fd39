/*
 * Holds a link's address, texts and thumbnail in const fields and answers the MVShareContent
 * getters straight from them, so what a sheet reads cannot change after construction.
 */
#pragma once

#include "Share/MVShareContent.h"

#include <memory>
#include <optional>
#include <string>

// A free link built by its caller: shares its own address whatever the share base address.
class MVShareLink : public MVShareContent {
public:
    MVShareLink(std::string url, std::string title, std::string description, ui::ImageRef thumb,
                std::optional<std::string> thumbUrlString);
    static std::shared_ptr<MVShareLink> initWithUrl(std::string url, std::string title, std::string description,
                                                    ui::ImageRef thumb, std::optional<std::string> thumbUrlString);

    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override;
    std::string shareTitle() const override { return title; }
    std::string shareDescription() const override { return desc; }
    std::optional<std::string> shareThumbnailUrl() const override { return thumbUrl; }
    ui::ImageRef shareImage() const override { return image; }

    // Const members rule out assignment: to share a different address or title, build another
    // link.
    const std::string url;
    const std::string title;
    const std::string desc;
    // Handed back as it is: a link without a thumbnail address answers nullopt, even when it has
    // an image.
    const std::optional<std::string> thumbUrl;
    const ui::ImageRef image;
};
