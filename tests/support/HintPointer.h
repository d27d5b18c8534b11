// Pointing at a control as the hint machinery sees it.
#pragma once

#include "platform/Win.h"

class TControl;

namespace kestr::test {

// Puts the real pointer at a point of the control's client area and tells
// the application the mouse moved there; the point on the screen.
POINT PointAt(TControl* control, POINT client);

}  // namespace kestr::test
