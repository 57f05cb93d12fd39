#pragma once

// The transfer screens the chat opens, the withdrawal-account form and the coupon screen, registered by class
// name. The wallet's own screens call the registration once.
void registerWalletMoreScreens();
