/*
 * Passes texts, the spinner and alerts on to the presenter kept in a shared instance. Each call
 * tests just the member it needs, so a partly filled presenter still works for what it has.
 */
#include "Base/Services/QBNotice.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace {

// Dropped between tests with the other shared instances, so a test's recorder never outlives it.
QBNoticePresenter& presenter() {
    return *platform::Shared<QBNoticePresenter>::get();
}

} // namespace

// Replaces the whole presenter: members left empty in the new one do not keep their earlier
// functions. The parameter hides the function of the same name, hence the :: below.
void QBNotice::install(QBNoticePresenter presenter) {
    MV_CHECK_MAIN_LOOP();
    ::presenter() = std::move(presenter);
}

bool QBNotice::isInstalled() {
    MV_CHECK_MAIN_LOOP();
    const auto& installed = presenter();
    return installed.showText && installed.showSpinner && installed.hideSpinner && installed.showAlert;
}

void QBNotice::showText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    if (text.empty())
        return;
    // A copy: the presenter may install another while it shows.
    if (auto show = presenter().showText)
        show(text);
    else
        spdlog::info("notice: no presenter shows the text \"{}\"", text);
}

void QBNotice::showSpinner() {
    MV_CHECK_MAIN_LOOP();
    if (auto show = presenter().showSpinner)
        show();
}

void QBNotice::hideSpinner() {
    MV_CHECK_MAIN_LOOP();
    if (auto hide = presenter().hideSpinner)
        hide();
}

// Without a presenter onConfirm is dropped and never runs, so callers must not wait for an answer.
void QBNotice::showAlert(const std::string& title, const std::string& text, const std::string& cancelTitle,
                         const std::string& confirmTitle, std::function<void()> onConfirm) {
    MV_CHECK_MAIN_LOOP();
    if (auto show = presenter().showAlert)
        show(title, text, cancelTitle, confirmTitle, std::move(onConfirm));
    else
        spdlog::info("notice: no presenter shows the alert \"{}\"", title);
}
