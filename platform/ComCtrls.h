// The wrappers of the system's common controls: list view, tab and page
// controls, status bar and progress bar.
#pragma once

#include "platform/ListView.h"
#include "platform/PageControl.h"
#include "platform/ProgressBar.h"
#include "platform/StatusBar.h"
