#pragma once

#include "WalletUI/MVRechargeController.h"
#include "WalletUI/MVWalletBalanceStudentCell.h"
#include "WalletUI/MVWalletBalanceTeacherCell.h"

#include "Wallet/MVMyWalletRecordListModel.h"
#include "Wallet/MVWithdrawAccountModel.h"

#include "Interface/Base/MVCustomTableViewController.h"

#include <memory>
#include <optional>
#include <string>

// "我的钱包": the balance row of the edition (the student's leads to the recharge screen, the teacher's shows the
// account the salary is paid to) and, under "历史账单", the ledger page by page. Ledger pages and balance
// answers may come in any order; each reloads the whole table.
class MVMyWalletController : public MVCustomTableViewController,
                             public MVRechargeControllerDelegate,
                             public MVWalletBalanceStudentCellDelegate,
                             public MVWalletBalanceTeacherCellDelegate {
public:
    static constexpr const char* kHeaderCellIdentifier = "MVHeaderTableViewCell";
    static constexpr double kHeaderHeight = 44;
    static constexpr int64_t kIncomeRulesPage = 7;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void rechargeButtonClicked() override;
    void addButtonClicked() override;
    void infoButtonClicked() override;
    void rechargeSuccess() override;
    // The withdrawal-account screen changed the account.
    void updateSuccess();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void loadMore() override;

    const std::shared_ptr<MVMyWalletRecordListModel>& myOrderTrackListModel() const { return myOrderTrackListModel_; }
    double balance() const { return balance_; }
    const std::optional<std::string>& withdrawTip() const { return withdrawTip_; }
    const std::optional<std::string>& salaryTip() const { return salaryTip_; }
    const std::shared_ptr<MVWithdrawAccountModel>& withdrawAccount() const { return withdrawAccount_; }

private:
    void loadFirstPage();
    void refreshBalance();
    void takeStoredBalance();
    void startFooter();

    std::shared_ptr<MVMyWalletRecordListModel> myOrderTrackListModel_;
    double balance_ = 0;
    std::optional<std::string> withdrawTip_;
    std::optional<std::string> salaryTip_;
    std::shared_ptr<MVWithdrawAccountModel> withdrawAccount_;
    bool firstPageLoading_ = false;
    // Set while the withdrawal-account screen is open: coming back asks for the account again.
    bool accountScreenOpen_ = false;
};
