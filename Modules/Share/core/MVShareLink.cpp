/*
 * Holds a ready-made link as a share content, and gives the default type for any content that
 * names none.
 */
#include "Share/MVShareLink.h"

#include <utility>

int64_t MVShareContentTypeOf(const MVShareContent& content) {
    // A type the content does give is returned as it is, without a check against the enum.
    return content.shareContentType().value_or(MVShareContentTypeLink);
}

MVShareLink::MVShareLink(std::string url, std::string title, std::string description, ui::ImageRef thumb,
                         std::optional<std::string> thumbUrlString)
    : url(std::move(url)), title(std::move(title)), desc(std::move(description)), thumbUrl(std::move(thumbUrlString)),
      image(std::move(thumb)) {}

std::shared_ptr<MVShareLink> MVShareLink::initWithUrl(std::string url, std::string title, std::string description,
                                                      ui::ImageRef thumb, std::optional<std::string> thumbUrlString) {
    return std::make_shared<MVShareLink>(std::move(url), std::move(title), std::move(description), std::move(thumb),
                                         std::move(thumbUrlString));
}

// The address was complete when the link was made, so the base address is ignored and nothing is
// appended.
std::string MVShareLink::shareUrlWithBaseUrl(const std::string& /*baseUrl*/) const {
    return url;
}
