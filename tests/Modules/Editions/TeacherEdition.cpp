/*
 * Defines the edition constant with the value for the teacher edition.
 */
#include "Modules/ShellTestEdition.h"

extern const TestEdition kTestEdition = TestEdition::Teacher;
