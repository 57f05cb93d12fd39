/*
 * Gives registerPodcastEditorScreens an empty body, so a call registers nothing.
 */
#include "PodcastUI/MVPodcastScreens.h"

void registerPodcastEditorScreens() {}
