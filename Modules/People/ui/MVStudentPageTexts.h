#pragma once

#include <initializer_list>
#include <string>

#include "platform/Localized.h"

// Texts of the student page, badge, album and price screens, through the interface-text table.
namespace student_page {

using platform::localized;
// The localized format with its "%@" placeholders filled in order; a missing argument leaves the rest as it is.
std::string format(const std::string& text, std::initializer_list<std::string> arguments);

} // namespace student_page
