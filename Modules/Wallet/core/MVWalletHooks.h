#pragma once

#include <functional>
#include <string>

// What the wallet core asks of the wallet screens above it, which install it.

// The PayPal approval page: shown by the screens' layer as the in-app web page titled "PayPal" in a navigation
// controller of its own over the top-most screen; closed runs once when that navigation controller goes. Answers
// false when it could show nothing. Installed through MVPayHelper::setApprovalPagePresenter.
using MVPayApprovalPagePresenter =
    std::function<bool(const std::string& url, const std::string& title, std::function<void()> closed)>;
