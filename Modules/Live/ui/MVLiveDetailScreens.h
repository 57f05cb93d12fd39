#pragma once

// Registers the live detail page for those who open it by class name: {"liveId", "referId"}.
void registerLiveDetailScreens();
