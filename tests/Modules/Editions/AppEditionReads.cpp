#include "AppConfig/MVEdition.h"
#include "Modules/ShellTestEdition.h"

// The build's edition object, compiled for the shell programs with its entry renamed (tests/Modules/CMakeLists.txt).
MVEditionFlags MVBuildEditionAsBuilt();

// Every read of the application's edition flags passes here, so that the program knows which cases depend on it.
MVEditionFlags MVBuildEdition() {
    kTestEdition.noteRead();
    return MVBuildEditionAsBuilt();
}
