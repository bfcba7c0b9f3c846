// Systems without our ATK objects keep their defaults for the drawn controls.
#include "accessibility.h"

namespace app {

void ExposeToAssistiveTechnology(PictureButton&) {}
void ExposeToAssistiveTechnology(ProgressBar&) {}

}  // namespace app
