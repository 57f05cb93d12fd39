#pragma once

#include <initializer_list>
#include <string>

// Texts of the student page, badge, album and price screens, through the interface-text table.
namespace student_page {

std::string localized(const std::string& text);
// The localized format with its "%@" placeholders filled in order; a missing argument leaves the rest as it is.
std::string format(const std::string& text, std::initializer_list<std::string> arguments);

} // namespace student_page
