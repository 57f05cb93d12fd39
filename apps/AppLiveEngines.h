#pragma once

namespace moravin_app {

// The live rooms publish and play through the real engines (libav* over RTMP), whose library opens on first use:
// the capture adapters and the one player of the process take them. The streams' addresses come from the service
// with each room's channel.
void installLiveEngines();

} // namespace moravin_app
