// vzmini-upgrader: the desktop program.
#include "upgrader_app.h"

wxIMPLEMENT_APP(app::UpgraderApp);
