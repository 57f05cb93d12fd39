/*
 * Builds failure callbacks that close the hud and show the error as a toast, and passes the
 * template's spinner calls on to QBHub.
 */
#include "Interface/Hub/MVRequestWithHud.h"

#include "Interface/Hub/QBHub.h"
#include "Interface/Toast/QBToast.h"

MVErrorFailure MVRequestWithHud::failure(MVErrorFailure also, Wording wording) {
    MV_CHECK_MAIN_LOOP();
    // The callback owns the extra step, so it can run after this call has returned.
    return [also = std::move(also), wording](const QBError& error) {
        QBHub::hideHud();
        if (wording)
            QBToast::showText(wording(error.errMessage));
        else
            QBToast::showText(error.errMessage);
        if (also)
            also(error);
    };
}

void MVRequestWithHud::showSpinner() {
    QBHub::showHubOnWindow();
}

void MVRequestWithHud::hideSpinner() {
    QBHub::hideHud();
}
