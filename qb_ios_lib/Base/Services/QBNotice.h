#pragma once

#include <functional>
#include <string>

// How the interface shows a short text, the wait over the window and a two-button alert. Installed once by the
// shell at start-up; a member left empty is logged instead.
struct QBNoticePresenter {
    std::function<void(const std::string& text)> showText;
    std::function<void()> showSpinner;
    std::function<void()> hideSpinner;
    // Cancel on the left, confirm on the right; onConfirm runs on the confirm button alone.
    std::function<void(const std::string& title, const std::string& text, const std::string& cancelTitle,
                       const std::string& confirmTitle, std::function<void()> onConfirm)>
        showAlert;
};

// What a core shows the user beside its screens. The cores sit below the interface, so they show through the
// presenter the shell installed; until one is, nothing shows and the text is logged. Main run loop only.
class QBNotice {
public:
    QBNotice() = delete;

    static void install(QBNoticePresenter presenter);
    // Every member is installed.
    static bool isInstalled();

    // Nothing for an empty text.
    static void showText(const std::string& text);
    static void showSpinner();
    static void hideSpinner();
    static void showAlert(const std::string& title, const std::string& text, const std::string& cancelTitle,
                          const std::string& confirmTitle, std::function<void()> onConfirm);
};
