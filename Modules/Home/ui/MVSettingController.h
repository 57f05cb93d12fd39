#pragma once

#include "Home/MVHomeStyle.h"
#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <functional>
#include <memory>

// The settings screen: translation language, the teacher's answer mode, rating, coupon code, version, business
// cooperation, disclaimer and, for a signed-in user, log-out. The rows are decided once, at load.
class MVSettingController : public MVStaticTableViewController {
public:
    static constexpr const char* kStudentPage = "s_setting_page";
    static constexpr const char* kTeacherPage = "t_setting_page";
    static constexpr int64_t kStaticBusiness = 15;
    static constexpr int64_t kStaticDisclaimer = 5;
    static constexpr ui::Color kLogOutRed = MVHomeStyle::kLogOut;

    // Whether a call is under way (dialing to reconnecting); the calls install it. None means no call.
    static void setCallInProgressCheck(std::function<bool()> check);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void reloadInfo();
    void onUserLogOut();

    const std::shared_ptr<MVRightDetailTableViewCell>& translateLanguageCell() const { return translateLanguageCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& answerTypeCell() const { return answerTypeCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& rateCell() const { return rateCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& couponCell() const { return couponCell_; }
    const std::shared_ptr<MVTableViewCell>& versionCell() const { return versionCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& businessCooperationCell() const {
        return businessCooperationCell_;
    }
    const std::shared_ptr<MVRightDetailTableViewCell>& disclaimerCell() const { return disclaimerCell_; }
    const std::shared_ptr<MVTableViewCell>& logoutCell() const { return logoutCell_; }
    const std::shared_ptr<ui::Label>& verLabel() const { return verLabel_; }
    const std::shared_ptr<ui::Label>& updateLabel() const { return updateLabel_; }
    const std::shared_ptr<ui::Button>& bnLogout() const { return bnLogout_; }

private:
    void buildVersionCell();
    void buildLogoutCell();
    void logOutConfirmed();

    std::shared_ptr<MVRightDetailTableViewCell> translateLanguageCell_, answerTypeCell_, rateCell_, couponCell_,
        businessCooperationCell_, disclaimerCell_;
    std::shared_ptr<MVTableViewCell> versionCell_, logoutCell_;
    std::shared_ptr<ui::Label> verTitleLabel_, verLabel_, updateLabel_;
    std::shared_ptr<ui::Button> bnLogout_;
};

// Version, build, source revision and distribution channel, read only.
class MVAppVersionInfoController : public MVStaticTableViewController {
public:
    void viewDidLoad() override;
};
