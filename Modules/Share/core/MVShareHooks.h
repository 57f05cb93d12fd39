#pragma once

#include "Share/MVShareContent.h"
#include "Share/MVSharePlatform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the share core asks of the share screens above it, which install it.

// How a share ended: whether it went out, to which platform, and the kit's error text when it did not.
using MVShareFinish =
    std::function<void(bool success, MVSharePlatformType platform, const std::optional<std::string>& error)>;

// The header of a full-page sheet, shown after something was published, created or bought.
struct MVSharePageHeader {
    enum class Kind { Default, CheckIn, Live };
    Kind kind = Kind::Default;
    // Interface texts (string-table keys).
    std::string navigationTitle;
    std::string tip;
    std::string separator;
    // The live kind's picture and rules page.
    std::string imageUrl;
    std::string rulesUrl;
};

// One share asked of the share controller.
struct MVShareRequest {
    std::shared_ptr<const MVShareContent> content;
    // Whether the sheet offers the in-application chat first.
    bool offersChat = true;
    // Set for the full-page sheet, else the popup.
    std::optional<MVSharePageHeader> page;
    MVShareFinish finish;
};

// Shows a share's sheet; the share controller installs it (MVShareViewHelper::installPresenter).
using MVSharePresenter = std::function<void(const MVShareRequest& request)>;
