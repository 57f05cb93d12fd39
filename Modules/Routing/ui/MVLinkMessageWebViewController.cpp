/*
 * Shows a chat message's link as a web page and shares the link as it came in the message.
 */
#include "RoutingUI/MVLinkMessageWebViewController.h"

#include "Routing/MVRoutingHooks.h"

// The base class is initialised first and copies the link and title, so moving the message into
// the member afterwards is in order.
MVLinkMessageWebViewController::MVLinkMessageWebViewController(MVLinkMessage linkMessage)
    : MVActionWebViewController(linkMessage.linkUrl, linkMessage.linkTitle), linkMessage_(std::move(linkMessage)) {
    setShowShareButton(true);
}

void MVLinkMessageWebViewController::onShare() {
    MVRouteServices::shared()->shareLinkWithUrl(linkMessage_.linkUrl, linkMessage_.linkTitle, std::nullopt,
                                                std::nullopt);
}
