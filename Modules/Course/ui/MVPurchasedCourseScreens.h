#pragma once

// Registers the signed-in student's purchase and favourite screens and the kids edition's page of purchases and
// bookings, which the "me" tab and the kids home open by class name.
void registerPurchasedCourseScreens();
