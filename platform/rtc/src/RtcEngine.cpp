/*
 * Defines the interfaces' destructors out of line, in this one source file.
 */
#include "platform/rtc/RtcEngine.h"

namespace platform::rtc {

RtcEngine::~RtcEngine() = default;
RtcEngineFactory::~RtcEngineFactory() = default;

} // namespace platform::rtc
