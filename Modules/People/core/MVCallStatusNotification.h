#pragma once

// Posted by the call manager when a call starts or ends; teacher lists and pages refresh their statuses.
inline constexpr char kMVCallManagerCallStatusChangedNotification[] = "MVCallManagerCallStatusChangedNotification";
