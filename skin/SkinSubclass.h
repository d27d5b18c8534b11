// The control skinners of the skin engine, in one include: the skinner base
// with its helpers (SkinControl.h), the engine's private messages
// (SkinMessages.h), the detachable subclass chain (SubclassChain.h), the
// push-button family (SkinButtons.h) and the media-player skinner
// (SkinMP.h).
#pragma once

#include "skin/SkinButtons.h"
#include "skin/SkinControl.h"
#include "skin/SkinMP.h"
#include "skin/SkinMessages.h"
#include "skin/SubclassChain.h"
