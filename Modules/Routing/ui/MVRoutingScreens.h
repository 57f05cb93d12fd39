#pragma once

// Registers the routing screens other features open by class name:
//   "MVActionWebViewController" {"url", "title"}: only http(s) addresses open.
void registerRoutingScreens();
