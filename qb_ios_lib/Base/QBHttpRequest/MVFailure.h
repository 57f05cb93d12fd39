#pragma once

#include <functional>
#include <optional>
#include <string>

// How a request, a model or a manager tells its caller that it failed: the message to show the person. Every class
// takes this one alias, so the callback's shape is spelled here only.
using MVFailure = std::function<void(const std::string& message)>;
// The same where the service may give no message, and the caller picks its own text then.
using MVOptionalFailure = std::function<void(const std::optional<std::string>& message)>;
