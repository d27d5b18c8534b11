// The system's visual style, for the controls that draw themselves (bitmap
// and speed buttons): the theme library is bound at run time, and themes
// count as in use only when the library has an active theme, the program is
// themed and the common controls are version 6 or later. Otherwise (the
// usual case: the program carries no common-controls 6 manifest) controls
// draw the classic way.
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include <optional>

// Parts and states of the classes used here.
constexpr int kThemeButtonPushButton = 1;  // BP_PUSHBUTTON
constexpr int kThemePushNormal = 1, kThemePushHot = 2, kThemePushPressed = 3, kThemePushDisabled = 4,
              kThemePushDefaulted = 5;
constexpr int kThemeToolBarButton = 1;  // TP_BUTTON
constexpr int kThemeToolNormal = 1, kThemeToolHot = 2, kThemeToolPressed = 3, kThemeToolDisabled = 4;

bool ThemesEnabled();
// Tests decide the answer (nullopt: ask the system again).
void SetThemesEnabledOverride(std::optional<bool> value);

// One theme class (L"BUTTON", L"TOOLBAR") opened for a window; closed with
// the object. Every call does nothing (false) when the class could not be
// opened.
class TThemeData {
public:
  TThemeData(HWND window, const wchar_t* classList);
  ~TThemeData();
  TThemeData(const TThemeData&) = delete;
  TThemeData& operator=(const TThemeData&) = delete;

  explicit operator bool() const { return theme_ != nullptr; }
  bool DrawBackground(HDC dc, int part, int state, const RECT& rect);
  // The part of rect left for content; rect itself without a theme.
  RECT ContentRect(HDC dc, int part, int state, const RECT& rect);
  bool DrawIcon(HDC dc, int part, int state, const RECT& rect, HIMAGELIST images, int index);

private:
  void* theme_ = nullptr;
};

// Paints what the parent shows behind window into dc (false: nothing done).
bool DrawThemeParentBackgroundOf(HWND window, HDC dc, const RECT* rect);
