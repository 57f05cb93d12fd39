#pragma once

// Registers the podcast screens others open by class name.
void registerPodcastScreens();

// Each group of screens registers its own: the podcast's page and the list pages, and the editors with the
// teacher's own list.
void registerPodcastPageScreens();
void registerPodcastEditorScreens();
