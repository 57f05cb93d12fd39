#pragma once

#include "People/MVUserModel.h"

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One ledger entry: a movement of the signed-in user's money with its counterpart.
class MVWalletRecordModel : public QBModelOf<MVWalletRecordModel, QBModel, "MVWalletRecordModel"> {
public:
    // Signed cents: money in (recharge, income) is positive. The service may send a floating-point number of
    // cents; it is rounded to the nearest cent.
    int64_t amount = 0;
    // Seconds since 1970.
    int64_t time = 0;
    std::shared_ptr<MVUserModel> user;
    std::optional<std::string> enname;
    std::optional<std::string> memo;

    static void describeProperties(QBPropertyTable<MVWalletRecordModel>& table);

    // The English name in an interface that is not Chinese, when there is one; else the counterpart's nickname.
    std::string name() const;
    std::optional<std::string> avatarThumbUrl() const;
    // The readable time and the service's note.
    std::string timeString() const;
    // Zero counts as money out.
    bool isRechargeOrIncome() const { return amount > 0; }
    // "+￥5.00" for money in, "-￥5.00" for money out.
    std::string amountString() const;
};
