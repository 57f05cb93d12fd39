#pragma once

#include "Interface/Alert/QBAlertView.h"

#include "platform/MainLoopChecker.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The owner of one alert: it is the alert's pop-up delegate and stays in a process-wide live list from the
// alert's showing until its hide has ended, so callers need not hold anything. Main run loop only.
//
// The class operations take the helper class to make as a template argument (the class they were "called
// on"); MVAlertViewHelper's presets pass their own.
class QBAlertViewHelper : public QBPopViewDelegate, public std::enable_shared_from_this<QBAlertViewHelper> {
public:
    using CustomBlock = std::function<void(const std::shared_ptr<QBAlertView>& alertView)>;
    using ButtonBlock = QBAlertView::ButtonBlock;

    // init: creates its alert (the live list exists from the first helper on).
    QBAlertViewHelper();
    ~QBAlertViewHelper() override;

    template <class Helper = QBAlertViewHelper>
    static std::shared_ptr<QBAlertView> alertViewWithTitle(const std::string& title, const std::string& content,
                                                           const CustomBlock& customBlock) {
        MV_CHECK_MAIN_LOOP();
        return present(std::make_shared<Helper>(), customBlock,
                       [&](QBAlertView& alert) { alert.setAlertViewWithTitle(title, content); });
    }
    template <class Helper = QBAlertViewHelper>
    static std::shared_ptr<QBAlertView>
    alertViewWithTitle(const std::string& title, const std::string& content, const CustomBlock& customBlock,
                       const std::string& middleButtonTitle, ButtonBlock middleButtonClickedBlock) {
        MV_CHECK_MAIN_LOOP();
        return present(std::make_shared<Helper>(), customBlock, [&](QBAlertView& alert) {
            alert.setAlertViewWithTitle(title, content, middleButtonTitle, std::move(middleButtonClickedBlock));
        });
    }
    template <class Helper = QBAlertViewHelper>
    static std::shared_ptr<QBAlertView>
    alertViewWithTitle(const std::string& title, const std::string& content, const CustomBlock& customBlock,
                       const std::string& leftButtonTitle, ButtonBlock leftButtonClickedBlock,
                       const std::string& rightButtonTitle, ButtonBlock rightButtonClickedBlock) {
        MV_CHECK_MAIN_LOOP();
        return present(std::make_shared<Helper>(), customBlock, [&](QBAlertView& alert) {
            alert.setAlertViewWithTitle(title, content, leftButtonTitle, std::move(leftButtonClickedBlock),
                                        rightButtonTitle, std::move(rightButtonClickedBlock));
        });
    }

    const std::shared_ptr<QBAlertView>& alertView() const { return alertView_; }

    // Takes the helper off the live list, which lets it and its alert go.
    void viewDidHide(QBPopView& popView) override;
    // The base helper leaves the backdrop tap out.
    bool respondsToSelector(std::string_view selector) const override;

    // The helpers whose alerts are up, oldest first.
    static std::vector<std::shared_ptr<QBAlertViewHelper>> liveHelpers();

private:
    static std::shared_ptr<QBAlertView> present(const std::shared_ptr<QBAlertViewHelper>& helper,
                                                const CustomBlock& customBlock,
                                                const std::function<void(QBAlertView&)>& setUp);

    std::shared_ptr<QBAlertView> alertView_;
};
