// The control skinners of the skin engine, in one include: the skinner base
// with its helpers (SkinControl.h), the engine's private messages
// (SkinMessages.h), the detachable subclass chain (platform/SubclassChain.h), the
// push-button family (SkinButtons.h), the media-player skinner (SkinMP.h),
// boxes, check boxes and radio buttons (SkinBoxes.h), status bars, track
// bars, up-down buttons, progress bars and edits, tab controls (SkinTab.h),
// scroll bars (SkinScrollbar.h), list views and their headers
// (SkinListView.h), combo boxes and date-time pickers (SkinComBox.h).
#pragma once

#include "platform/SubclassChain.h"
#include "skin/SkinBoxes.h"
#include "skin/SkinButtons.h"
#include "skin/SkinComBox.h"
#include "skin/SkinControl.h"
#include "skin/SkinEdit.h"
#include "skin/SkinListView.h"
#include "skin/SkinMP.h"
#include "skin/SkinMessages.h"
#include "skin/SkinProgress.h"
#include "skin/SkinScrollbar.h"
#include "skin/SkinStatusBar.h"
#include "skin/SkinTab.h"
#include "skin/SkinTrackBar.h"
#include "skin/SkinUpDown.h"
