/*
 * Answers requests to set a teacher's payout account, redeem a coupon and read the sign-up gift's
 * text, and posts the chat cards for a transfer. The handlers share one State. Payout accounts
 * live in its map, under its mutex, and in the state file, which the constructor reads back before
 * any handler is installed. Coupon credit goes through the money store, which has its own lock.
 * transferred() moves no money: it hands one card per side to options.post.
 */
#include "DemoTransfers.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "DemoAreaState.h"

#include "platform/Utf8.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_transfers {

// Shared by every coupon refusal, so the message is what tells a used code from an invalid one.
constexpr int kRetCouponRefused = 3;
constexpr int kRetNotATeacher = 4;
// The chat's one-to-one conversation id of two accounts, as the chat paths make it.
constexpr int64_t kSingleDialogBase = 500000000;

// min and max make the id the same whichever side asks. Each account gives its last three digits:
// 34 and 12 give 500000000 + 12 * 1000 + 34 = 500012034.
int64_t dialogOf(int64_t a, int64_t b) {
    return kSingleDialogBase + std::min(a, b) % 1000 * 1000 + std::max(a, b) % 1000;
}

// 1205 cents gives ￥12.05. Expects zero or more, since a negative amount would put a sign on both
// the quotient and the remainder.
std::string amountText(int64_t cents) {
    char text[40];
    std::snprintf(text, sizeof text, "￥%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return text;
}

// A text of the body, within its size and valid UTF-8; nothing otherwise.
std::optional<std::string> boundedText(const json& body, const char* key, size_t maxBytes) {
    auto text = demoText(body, key, maxBytes);
    // Invalid UTF-8 must stop here: nlohmann's dump() throws on it by default, and these texts are
    // kept as JSON.
    if (!text || text->empty() || !platform::utf8::isValid(*text))
        return std::nullopt;
    return text;
}

} // namespace demo_transfers

using namespace demo_transfers;

struct DemoTransfers::State {
    DemoTransfersOptions options;
    DemoAreaState file{{}, {}};
    mutable std::mutex mutex;
    std::map<int64_t, json> withdrawAccounts;
    // Set when the options bring no store; options.money then points into it.
    std::unique_ptr<DemoMoneyStore> ownMoney;

    void load() {
        auto saved = file.load();
        if (!saved || !saved->is_object())
            return;
        if (auto accounts = saved->find("withdraw_accounts"); accounts != saved->end() && accounts->is_object())
            for (const auto& [key, entry] : accounts->items()) {
                // A key that is not a number parses as 0 and is dropped by the check below.
                const int64_t mid = std::strtoll(key.c_str(), nullptr, 10);
                if (mid > 0 && entry.is_object())
                    withdrawAccounts[mid] = entry;
            }
    }

    // A guest counts as nobody, as do an unknown account and a missing account source, so callers
    // have one case to refuse.
    std::optional<DemoAccount> person(int64_t mid) const {
        auto a = mid > 0 && options.accounts ? options.accounts->account(mid) : std::nullopt;
        return a && !a->guest ? a : std::nullopt;
    }

    DemoReply setWithdrawAccount(const json& body, int64_t mid) {
        auto teacher = person(mid);
        if (!teacher)
            return DemoReply::error(kRetAccount, "请先登录");
        if (teacher->cate != 2)
            return DemoReply::error(kRetNotATeacher, "只有老师可以设置收款账号");
        const auto road = boundedText(body, "ptype", 16);
        const auto account = boundedText(body, "account", kMaxAccountBytes);
        const auto name = boundedText(body, "name", kMaxNameBytes);
        if (!road || (*road != "alipay" && *road != "paypal"))
            return DemoReply::error(kRetBadRequest, "请选择收款方式");
        if (!account || !name)
            return DemoReply::error(kRetBadRequest, "请填写正确的账号和姓名");
        // Held over both the map and the file write, so two requests for one account reach the
        // file in the order they reached the map.
        std::lock_guard lock(mutex);
        withdrawAccounts[mid] = {{"ptype", *road}, {"account", *account}, {"name", *name}};
        file.write(file.changes().put("withdraw_accounts", std::to_string(mid), withdrawAccounts[mid]));
        return DemoReply::ok();
    }

    DemoReply redeemCoupon(const json& body, int64_t mid) {
        if (!person(mid))
            return DemoReply::error(kRetAccount, "请先登录");
        const auto code = demoText(body, "coupon_code", kMaxCodeBytes);
        if (!code)
            return DemoReply::error(kRetCouponRefused, "优惠码无效");
        const std::string& text = *code;
        // Refused for every account without asking the money store.
        if (text == kUsedCoupon)
            return DemoReply::error(kRetCouponRefused, "优惠码已被使用");
        if (text != kValidCoupon)
            return DemoReply::error(kRetCouponRefused, "优惠码无效");
        // The redemption is the credit's key: both kept in one transaction, or neither.
        auto redeemed =
            options.money->once("coupon:" + std::to_string(mid) + ":" + text, "coupon",
                                [&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
                                    // A refused move returns nothing, which rolls back the key
                                    // too, so the same code can be tried again later.
                                    if (!t.move(mid, {"coupon", kCouponCents, demoWallSeconds(options.now), 0, 0}))
                                        return std::nullopt;
                                    // An empty object is still an answer, so the transaction is
                                    // kept; nullopt would refuse it.
                                    return json::object();
                                });
        // Must come before the bool test: a Result converts to false for Refused alone, so
        // AlreadyDone would otherwise pass as a fresh redemption.
        if (redeemed.outcome == DemoMoneyStore::Outcome::AlreadyDone)
            return DemoReply::error(kRetCouponRefused, "优惠码已被使用");
        if (!redeemed)
            return DemoReply::error(kRetCouponRefused, "优惠码暂时无法使用，请稍后再试");
        return DemoReply::ok();
    }
};

DemoTransfers::DemoTransfers(DemoTransfersOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    if (!state_->options.money) {
        // With no path the store keeps its money in memory, so these credits end with this object.
        state_->ownMoney = std::make_unique<DemoMoneyStore>();
        state_->options.money = state_->ownMoney.get();
    }
    state_->file = DemoAreaState(state_->options.stateFile, {{}, {"withdraw_accounts"}});
    state_->load();
}

// Defined here because unique_ptr needs the complete State to delete it.
DemoTransfers::~DemoTransfers() = default;

void DemoTransfers::installHandlers(std::map<std::string, DemoHandler>& handlers) {
    // The handlers keep this bare pointer, so they must not be called once this object is gone.
    State* s = state_.get();
    handlers["trade/withdraw/account/set"] = [s](const json& body, int64_t mid) {
        return s->setWithdrawAccount(body, mid);
    };
    handlers["specialoffer/couponcode"] = [s](const json& body, int64_t mid) { return s->redeemCoupon(body, mid); };
    handlers["specialoffer/gethongbaoinfo"] = [](const json&, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        // The sum is spelled out in both messages but taken from kCouponCents in amount; a change
        // to one must be carried to the others.
        return DemoReply::ok({{"title", "新人红包"},
                              {"message", "注册即送10元，可用于购买课程和通话"},
                              {"message_en", "10 yuan for signing up, for courses and calls"},
                              {"link", "{base}/help/hongbao"},
                              {"linkinfo", "查看详情"},
                              {"amount", kCouponCents}});
    };
}

// Returns a copy made under the lock, so the caller can use it while another request replaces the
// entry.
std::optional<json> DemoTransfers::withdrawAccountOf(int64_t mid) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->withdrawAccounts.find(mid);
    return it == state_->withdrawAccounts.end() ? std::nullopt : std::optional<json>(it->second);
}

void DemoTransfers::transferred(int64_t orderId, int64_t payer, int64_t payee, int64_t cents) {
    const auto& options = state_->options;
    (void)orderId;
    if (!options.post)
        return;
    auto sender = state_->person(payer);
    // A payer without an account still gets cards posted, with an empty avatar.
    json content = {{"amount", amountText(cents)}, {"avatar", sender ? sender->avatar : std::string()}};
    // Each side sees the other as the peer of the conversation.
    for (const auto& [viewer, peer] : {std::pair{payer, payee}, std::pair{payee, payer}}) {
        // uid stays the payer on both cards while peerid changes. For 12 paying 34, the card for
        // 12 has peerid 34 and the card for 34 has peerid 12, both in dialog 500012034. content is
        // JSON dumped to a string, not a nested object.
        json card = {{"ctype", 1},
                     {"mtype", 9},
                     {"uid", payer},
                     {"peerid", peer},
                     {"localid", 0},
                     {"dialogid", dialogOf(payer, payee)},
                     {"content", content.dump()}};
        options.post(std::move(card), {viewer});
    }
}

} // namespace demo
