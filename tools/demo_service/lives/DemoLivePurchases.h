#pragma once

#include "DemoClock.h"
#include "DemoDiscovery.h"
#include "DemoMoneyStore.h"

#include <map>
#include <string>

namespace demo {

// The ledger kind of a live bought from the balance (an enrolment or a playback).
inline constexpr char kLedgerKindLive[] = "live";
// The refusal code of a purchase the balance does not cover.
inline constexpr int kRetLiveBalanceTooLow = 4;

// Charges paid lives: wraps the live handlers' enrolment ("ugc/livecast/enroll") and playback purchase
// ("ugc/livecast/pay/playback") so that a viewer who is neither the owner nor enrolled pays the live's price from
// the balance first, once per live and viewer, and is refused with code 4 when the balance falls short. The charge
// and the enrolment's record are one transaction of the money store; the enrolment the live handlers keep follows
// it and is made again at the next start when a kill came between them; when they refuse it, the charge is taken
// back in one transaction, line and all.
// Install after the live handlers.
void installLivePurchaseHandlers(std::map<std::string, DemoHandler>& handlers, DemoMoneyStore& money,
                                 DemoWallClock now = {});

} // namespace demo
