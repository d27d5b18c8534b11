/*
 * Moves the real cursor over a control and passes the matching WM_MOUSEMOVE, in client
 * coordinates, to the application's hint handling.
 */
#include "tests/support/HintPointer.h"

#include "platform/Application.h"
#include "platform/Controls.h"

namespace kestr::test {

POINT PointAt(TControl* control, POINT client)
{
  const POINT screen = control->ClientToScreen(client);
  SetCursorPos(screen.x, screen.y);
  TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), 0};
  Application->HintMouseMessage(control, move);
  return screen;
}

}  // namespace kestr::test
