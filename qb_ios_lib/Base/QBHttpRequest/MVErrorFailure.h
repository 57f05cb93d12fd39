#pragma once

#include "Base/QBHttpRequest/QBError.h"

#include <functional>

// How a request, a model or a manager tells its caller that it failed: the error itself, so that a caller that acts on
// why reads its kind and code (through predicates of the class that sent the request,
// `MVCourseRequest::isBalanceTooLow`, since one code means different things at different service paths), never its
// text. The message to show is the error's errMessage. A failure found on this side before any request (bad input, a
// file that will not read) has errorType 0 and its own text. Every class takes this one alias, so the callback's shape
// is spelled here only.
using MVErrorFailure = std::function<void(const QBError& error)>;
