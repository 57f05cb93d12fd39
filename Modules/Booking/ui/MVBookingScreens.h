#pragma once

// Registers the booking screens that others open by class name, and the bookings' start-up step.
void registerBookingScreens();
