#pragma once
// The window's drawn controls as assistive technology sees them. On GTK each gets an ATK
// object of its own: a picture button is a push button with its name, its state (enabled,
// focusable, focused) from its widget and the action "click"; the progress bar is a
// progress bar whose value is its position. Elsewhere the system's defaults stay.
class ProgressBar;

namespace app {

class PictureButton;

void ExposeToAssistiveTechnology(PictureButton& button);
void ExposeToAssistiveTechnology(ProgressBar& bar);

}  // namespace app
