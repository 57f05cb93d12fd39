#pragma once

// Names of the account's notifications. Each is posted without object and without userInfo; the runs of
// blanks are part of the names, so always use these constants rather than retyping the text.

inline constexpr char kNotificationAccountGuestWillSignUp[] = "NotificationAccount  Guest    Will  SignUp";
inline constexpr char kNotificationAccountGuestDidSignUp[] = "NotificationAccount  Guest    Did   SignUp";
inline constexpr char kNotificationAccountGuestWillSignOut[] = "NotificationAccount  Guest    Will  SignOut";
inline constexpr char kNotificationAccountGuestDidSignOut[] = "NotificationAccount  Guest    Did   SignOut";

inline constexpr char kNotificationAccountUserWillSignIn[] = "NotificationAccount  User     Will  SignIn";
inline constexpr char kNotificationAccountUserDidSignIn[] = "NotificationAccount  User     Did   SignIn";
inline constexpr char kNotificationAccountUserWillSignOut[] = "NotificationAccount  User     Will  SignOut";
inline constexpr char kNotificationAccountUserDidSignOut[] = "NotificationAccount  User     Did   SignOut";

inline constexpr char kNotificationAccountAccountWillSignIn[] = "NotificationAccount  Account  Will  SignIn";
inline constexpr char kNotificationAccountAccountDidSignIn[] = "NotificationAccount  Account  Did   SignIn";
inline constexpr char kNotificationAccountAccountWillSignOut[] = "NotificationAccount  Account  Will  SignOut";
inline constexpr char kNotificationAccountAccountDidSignOut[] = "NotificationAccount  Account  Did   SignOut";
// After any sign-in or sign-out, once the new account id is in place: per-account stores reload on it.
inline constexpr char kNotificationAccountAccountDidChanged[] = "NotificationAccount  Account  Did   Changed";

inline constexpr char kNotificationAccountTokenDidUpdate[] = "NotificationAccount  Token    Did   Update";
// Per-account data is fetched on it.
inline constexpr char kNotificationAccountCanUpdateData[] = "NotificationAccount  Can      UpdateData";
