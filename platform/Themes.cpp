/*
 * Binds the visual-style functions of uxtheme.dll once at run time, in a function-local singleton,
 * and reports whether themed drawing can be used. ThemesEnabled, TThemeData and
 * DrawThemeParentBackgroundOf all go through ThemeLibrary::Get and call into the library only when
 * all eight functions were found. A system without the library, or with only part of it, therefore
 * falls back to classic drawing. A test override, when set, replaces the answer of ThemesEnabled.
 */
#include "platform/Themes.h"

#include <shlwapi.h>

namespace {

using HTHEME = void*;

struct ThemeLibrary {
  HMODULE module = nullptr;
  BOOL(WINAPI* isThemeActive)() = nullptr;
  BOOL(WINAPI* isAppThemed)() = nullptr;
  HTHEME(WINAPI* openThemeData)(HWND, LPCWSTR) = nullptr;
  HRESULT(WINAPI* closeThemeData)(HTHEME) = nullptr;
  HRESULT(WINAPI* drawThemeBackground)(HTHEME, HDC, int, int, const RECT*, const RECT*) = nullptr;
  HRESULT(WINAPI* getThemeBackgroundContentRect)(HTHEME, HDC, int, int, const RECT*, RECT*) = nullptr;
  HRESULT(WINAPI* drawThemeIcon)(HTHEME, HDC, int, int, const RECT*, HIMAGELIST, int) = nullptr;
  HRESULT(WINAPI* drawThemeParentBackground)(HWND, HDC, const RECT*) = nullptr;
  DWORD commonControlsMajor = 0;

  template <typename F>
  void Bind(F& f, const char* name)
  {
    // GetProcAddress returns a generic procedure pointer, and passing it through void* turns it
    // into the exact signature; a missing export leaves the member null.
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  ThemeLibrary()
  {
    module = LoadLibraryW(L"uxtheme.dll");
    if (module) {
      Bind(isThemeActive, "IsThemeActive");
      Bind(isAppThemed, "IsAppThemed");
      Bind(openThemeData, "OpenThemeData");
      Bind(closeThemeData, "CloseThemeData");
      Bind(drawThemeBackground, "DrawThemeBackground");
      Bind(getThemeBackgroundContentRect, "GetThemeBackgroundContentRect");
      Bind(drawThemeIcon, "DrawThemeIcon");
      Bind(drawThemeParentBackground, "DrawThemeParentBackground");
    }
    // The version of the common controls this program was given.
    if (HMODULE comctl = GetModuleHandleW(L"comctl32.dll")) {
      auto getVersion =
          reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
      DLLVERSIONINFO info{};
      info.cbSize = sizeof(info);
      // comctl32 is only looked up, not loaded, so if the program has not loaded it the version
      // stays 0 and themes count as off.
      if (getVersion && SUCCEEDED(getVersion(&info))) commonControlsMajor = info.dwMajorVersion;
    }
  }
  bool Complete() const
  {
    return isThemeActive && isAppThemed && openThemeData && closeThemeData && drawThemeBackground &&
           getThemeBackgroundContentRect && drawThemeIcon && drawThemeParentBackground;
  }
  static ThemeLibrary& Get()
  {
    // Built on first use; a function-local static is constructed once, even when threads reach it
    // at the same time.
    static ThemeLibrary library;
    return library;
  }
};

std::optional<bool> themesOverride;

}  // namespace

bool ThemesEnabled()
{
  // While an override is set, no library is loaded or asked.
  if (themesOverride) return *themesOverride;
  ThemeLibrary& lib = ThemeLibrary::Get();
  // All four must hold: every function found, common controls 6 or later, a theme active, and the
  // program themed.
  return lib.Complete() && lib.commonControlsMajor >= 6 && lib.isThemeActive() && lib.isAppThemed();
}

void SetThemesEnabledOverride(std::optional<bool> value)
{
  themesOverride = value;
}

TThemeData::TThemeData(HWND window, const wchar_t* classList)
{
  ThemeLibrary& lib = ThemeLibrary::Get();
  // theme_ stays null when the library is incomplete or OpenThemeData fails, and each method below
  // then does nothing.
  if (lib.Complete()) theme_ = lib.openThemeData(window, classList);
}

TThemeData::~TThemeData()
{
  if (theme_) ThemeLibrary::Get().closeThemeData(theme_);
}

bool TThemeData::DrawBackground(HDC dc, int part, int state, const RECT& rect)
{
  return theme_ && SUCCEEDED(ThemeLibrary::Get().drawThemeBackground(theme_, dc, part, state, &rect, nullptr));
}

RECT TThemeData::ContentRect(HDC dc, int part, int state, const RECT& rect)
{
  RECT content = rect;
  // The output may have been written before the failure, so it is reset to the whole rect.
  if (theme_ && FAILED(ThemeLibrary::Get().getThemeBackgroundContentRect(theme_, dc, part, state, &rect, &content)))
    content = rect;
  return content;
}

bool TThemeData::DrawIcon(HDC dc, int part, int state, const RECT& rect, HIMAGELIST images, int index)
{
  return theme_ && SUCCEEDED(ThemeLibrary::Get().drawThemeIcon(theme_, dc, part, state, &rect, images, index));
}

bool DrawThemeParentBackgroundOf(HWND window, HDC dc, const RECT* rect)
{
  ThemeLibrary& lib = ThemeLibrary::Get();
  // Does not depend on a TThemeData: the parent's background is drawn whenever the library is
  // complete.
  return lib.Complete() && SUCCEEDED(lib.drawThemeParentBackground(window, dc, rect));
}
