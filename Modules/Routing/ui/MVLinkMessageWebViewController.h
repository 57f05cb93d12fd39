#pragma once

#include "RoutingUI/MVActionWebViewController.h"

#include <optional>
#include <string>

// What the page needs of a chat link message.
struct MVLinkMessage {
    std::string linkUrl;
    std::optional<std::string> linkTitle;
};

// The page of a chat link message: an action web page with its share button on instead of the browser one.
class MVLinkMessageWebViewController : public MVActionWebViewController {
public:
    explicit MVLinkMessageWebViewController(MVLinkMessage linkMessage);

    const MVLinkMessage& linkMessage() const { return linkMessage_; }

    // Shares the link, with a completion that does nothing.
    void onShare() override;

private:
    MVLinkMessage linkMessage_;
};
