#pragma once

#include "DemoDiscovery.h"
#include "DemoWallet.h"

#include <map>
#include <string>

namespace demo {

// The ledger kind of a live bought from the balance (an enrolment or a playback).
inline constexpr char kLedgerKindLive[] = "live";
// The refusal code of a purchase the balance does not cover.
inline constexpr int kRetLiveBalanceTooLow = 4;

// Charges paid lives: wraps the live handlers' enrolment ("ugc/livecast/enroll") and playback purchase
// ("ugc/livecast/pay/playback") so that a viewer who is neither the owner nor enrolled pays the live's price from
// the balance first, once per live (the live id is the order), and is refused with code 4 when the balance falls
// short. Install after the live handlers.
void installLivePurchaseHandlers(std::map<std::string, DemoHandler>& handlers, DemoBalances balances);

} // namespace demo
