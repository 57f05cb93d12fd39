/*
 * Gives the kids edition to the shell program built with it.
 */
#include "Modules/ShellTestEdition.h"

extern const TestEditionRead kTestEdition{TestEdition::Kids};
