// The skin engine's private window messages. Skinners, the form skinner and
// the manager send them to one another's windows by number, so the values
// are fixed.
#pragma once

#include "platform/Win.h"

// lParam above 0 switches a skinner on (and redraws), otherwise off. Every
// skinner handles it and never passes it to the control.
constexpr UINT SKIN_SWITCH = 0x3506;
// "Is this window skinned?": a skinned window answers 1.
constexpr UINT SKIN_QUERY = 0x3523;

// Repaint the frame of a skinned form.
constexpr UINT SKIN_REPAINTFRAME = 0x3502;
// Posted right after a form skinner is made (wParam 0, lParam 1000): the
// first build of its frame.
constexpr UINT SKIN_FIRSTBUILD = 0x3503;
constexpr LPARAM SKIN_FIRSTBUILD_LPARAM = 1000;
// Sent to the form before a tab's close button frees its page (wParam the
// tab window, lParam the tab index); a non-zero answer keeps the page.
constexpr UINT SKIN_TABCLOSE = 0x3507;
// Posted for a caption button with an action of its own (wParam the action).
constexpr UINT SKIN_CAPTIONACTION = 0x3514;
// Asks whether a caption button is shown (wParam the value, lParam the action).
constexpr UINT SKIN_CAPTIONBUTTONSHOWN = 0x3515;
// Posted to the MDI client when a child is maximised.
constexpr UINT SKIN_MDIMAXIMIZED = 0x3516;
// Posted to the form: give the control of window wParam a new scroll-bar
// skinner (its window was made again).
constexpr UINT SKIN_RESKINSCROLLBAR = 0x3517;
// To the menu-bar skinner: the bar item under the point in lParam.
constexpr UINT SKIN_MENUBARITEM = 0x3518;

// The lParam by which the engine recognises its own CN_NOTIFY and the two
// border requests below, and their answer.
constexpr LPARAM SKIN_MAGIC = 0x41A2;
// wParam a device context, lParam SKIN_MAGIC: an edit paints itself into it.
constexpr UINT SKIN_EDITPAINT = 0xBC4A;
// wParam a device context, lParam SKIN_MAGIC: a scrolled control draws its
// skinned border into it.
constexpr UINT SKIN_SCROLLBORDER = 0xBC4B;
