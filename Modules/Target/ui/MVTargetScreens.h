#pragma once

// Registers the target screens that others open by class name (the teacher home's students' targets, the
// achievements page's finished targets) and serves the student teacher tab's target card.
void registerTargetScreens();
