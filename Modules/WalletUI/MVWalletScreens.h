#pragma once

// Puts the wallet into the application: the payment helper's start-up step and its share of the returning
// addresses, the PayPal page, the own profiles' balance refresh, and the wallet's screens. With the setting
// "wallet_trial_entry" the wallet entry of the "me" tab opens a small top-up screen (one yuan by each road), the
// way the payment roads are tried in a walk until the wallet's own screens are built.
void registerWalletScreens();
