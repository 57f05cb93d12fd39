#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "platform/MainLoopChecker.h"

#include <optional>
#include <string>
#include <utility>

// The spinner over the window while a request runs: shown before it starts, hidden on either answer, and a
// failure shows the error's message. Main run loop only.
class MVRequestWithHud {
public:
    MVRequestWithHud() = delete;

    // Shows the spinner and starts the request: `request` is handed the success and the failure to give the
    // request. Either answer hides the spinner first; then the success runs `success` with the answer's values,
    // and the failure shows the error's message and runs `alsoOnFailure` (a screen's own step) when there is one.
    //
    //     MVRequestWithHud::run([&](auto done, auto failed) { MVOrderRequest::cancel(orderId, done, failed); },
    //                           [] { QBToast::showText(localized("已取消")); });
    template <class Request, class Success>
    static void run(Request&& request, Success success, MVErrorFailure alsoOnFailure = nullptr) {
        MV_CHECK_MAIN_LOOP();
        showSpinner();
        std::forward<Request>(request)(
            [success = std::move(success)](auto&&... values) mutable {
                hideSpinner();
                success(std::forward<decltype(values)>(values)...);
            },
            failure(std::move(alsoOnFailure)));
    }

    // How a screen words an error's message for the user (a text of its own when the service gave none).
    using Wording = std::string (*)(const std::optional<std::string>& message);

    // The failure of a round: hides the spinner, shows the error's message (as `wording` words it, when given),
    // then runs `also` when there is one.
    static MVErrorFailure failure(MVErrorFailure also = nullptr, Wording wording = nullptr);

private:
    static void showSpinner();
    static void hideSpinner();
};
