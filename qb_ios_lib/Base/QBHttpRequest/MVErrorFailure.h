#pragma once

#include "Base/QBHttpRequest/QBError.h"

#include <functional>

// How a request tells its caller that it failed where the caller acts on why (a course gone, a balance too low):
// the error itself, read through predicates of the class that sent the request (`MVCourseRequest::isBalanceTooLow`),
// since one code means different things at different service paths. The message to show is the error's errMessage.
using MVErrorFailure = std::function<void(const QBError& error)>;
