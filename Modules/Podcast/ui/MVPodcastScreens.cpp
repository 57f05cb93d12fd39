/*
 * Single entry point that registers both groups of podcast screens.
 */
#include "PodcastUI/MVPodcastScreens.h"

void registerPodcastScreens() {
    registerPodcastPageScreens();
    registerPodcastEditorScreens();
}
