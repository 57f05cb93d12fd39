/*
 * Turns a ledger entry from the service into the texts that show it. The amount passes through a
 * transformer that accepts whole and fractional numbers and settles on signed cents. Name, avatar,
 * time and amount texts are worked out from the fields on each call, and the sign of the amount
 * alone decides between the money-in and money-out format.
 */
#include "Wallet/MVWalletRecordModel.h"

#include "Wallet/MVAmountHelper.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"

#include "platform/Localized.h"

#include <algorithm>
#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

QBValueTransformer<int64_t> centsTransformer() {
    return {.forward = [](const json& value) -> std::optional<int64_t> {
                if (value.is_number_integer()) {
                    // The JSON parser stores a non-negative whole number as unsigned, so a plain
                    // 500 comes this way. A value above the int64 maximum is capped there; a bare
                    // cast would turn it negative.
                    if (value.is_number_unsigned())
                        return static_cast<int64_t>(
                            std::min<uint64_t>(value.get<uint64_t>(), std::numeric_limits<int64_t>::max()));
                    return value.get<int64_t>();
                }
                // Text, a boolean or null gives 0 rather than no value.
                if (!value.is_number_float())
                    return int64_t{0};
                // Beyond 2^62 cents no ledger is real; the bound keeps the conversion defined.
                constexpr double kBound = 4.6e18;
                // Halves round away from zero: 499.5 becomes 500 and -499.5 becomes -500.
                const double cents = std::round(value.get<double>());
                // Needed ahead of the clamp, which lets NaN through, and converting NaN to an
                // integer is undefined.
                if (!std::isfinite(cents))
                    return int64_t{0};
                return static_cast<int64_t>(std::clamp(cents, -kBound, kBound));
            },
            .reverse = [](const int64_t& cents) -> std::optional<json> { return json(cents); }};
}

} // namespace

void MVWalletRecordModel::describeProperties(QBPropertyTable<MVWalletRecordModel>& table) {
    using M = MVWalletRecordModel;
    table.property("amount", &M::amount, {.server = {"amount"}, .transformer = centsTransformer()})
        .property("time", &M::time, {.server = {"time"}})
        .property("user", &M::user, {.server = {"user_info"}})
        .property("enname", &M::enname, {.server = {"enname"}})
        .property("memo", &M::memo, {.server = {"memo"}});
}

std::string MVWalletRecordModel::name() const {
    // An empty English name counts as missing, so the nickname is used instead.
    if (enname && !enname->empty() && !MVAppConfigManager::isChineseLanguage())
        return *enname;
    return user ? user->nickname() : std::string();
}

std::optional<std::string> MVWalletRecordModel::avatarThumbUrl() const {
    return user ? user->avatarThumbUrl : std::nullopt;
}

std::string MVWalletRecordModel::timeString() const {
    return MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(time)) + " " + memo.value_or("");
}

std::string MVWalletRecordModel::amountString() const {
    if (isRechargeOrIncome())
        return platform::fillPlaceholders(platform::localized("+￥%@"), {MVAmountHelper::yuanStringWithCents(amount)});
    // The magnitude: "-￥5.00", never "-￥-5.00".
    std::string magnitude = MVAmountHelper::yuanStringWithCents(amount);
    // The minus is cut from the finished text instead of negating the amount, which would overflow
    // for the smallest int64. An amount of -500 thus gets its one minus from the format.
    if (!magnitude.empty() && magnitude.front() == '-')
        magnitude.erase(0, 1);
    return platform::fillPlaceholders(platform::localized("-￥%@"), {magnitude});
}
