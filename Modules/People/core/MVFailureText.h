#pragma once

#include <optional>
#include <string>

// What a failed request tells the user: the service's message, or, when it gave none, a text of our own, so
// that no failure passes in silence.
std::string failureText(const std::string& message);
std::string failureText(const std::optional<std::string>& message);
