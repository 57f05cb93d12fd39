#pragma once

// Puts the wallet into the application: the payment helper's start-up step and its share of the returning
// addresses, the PayPal page, the own profiles' balance refresh, and the wallet's screens: the wallet of the "me"
// tab and the recharge screen that every low-balance road opens.
void registerWalletScreens();
