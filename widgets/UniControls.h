// Wide text of controls, Unicode window classes, hints and the older stored
// forms of wide properties.
//
// The framework under these controls keeps and shows UTF-16 text itself, so
// the text of a control is simply its Caption/Text and every window is a
// wide window; what this unit adds is what the rest of the program relies
// on: windows of the Uni controls live in a window class named after the
// control's class followed by ".UnicodeClass" (the skin engine recognises
// them by it, in lower case: "tunipanel.unicodeclass"), the hint window they
// show, the synced {ANSI, wide} strings for properties that keep an ANSI
// value, and the "PropW" / "Prop_UTF7" values older layouts may hold.
#pragma once

#include "platform/Win.h"

#include <functional>
#include <string>
#include <string_view>

#include "platform/Controls.h"
#include "platform/Filer.h"
#include "platform/Forms.h"

// ---------------------------------------------------------------------------
// Synced wide strings: a wide copy kept beside an ANSI value.

// The wide copy, replaced by the ANSI value converted when the ANSI value
// was changed behind its back (their ANSI forms differ).
const std::wstring& GetSyncedWideString(std::wstring& wideCopy, const std::string& ansiValue);
// Stores value as the wide copy and its ANSI form through ansiSetter. When
// the new value's ANSI form equals the current ANSI value although the
// wide text differs (two texts outside the code page), the setter first
// gets the empty string, so that whoever watches the ANSI value sees a
// change.
void SetSyncedWideString(const std::wstring& value, std::wstring& wideCopy, const std::string& ansiValue,
                         const std::function<void(const std::string&)>& ansiSetter);

// ---------------------------------------------------------------------------
// Text and hints of any control

std::wstring WideGetControlText(TControl* control);
// A change notifies the control (CM_TEXTCHANGED); an equal text does not.
void WideSetControlText(TControl* control, const std::wstring& value);
std::wstring WideGetControlHint(TControl* control);
void WideSetControlHint(TControl* control, const std::wstring& value);
// The first non-empty hint from the control up through its parents.
std::wstring WideGetHintFromParents(TControl* control);
// The part before / after the first "|"; the whole hint without one.
std::wstring WideGetShortHint(std::wstring_view hint);
std::wstring WideGetLongHint(std::wstring_view hint);

// 1-based position of the hot-key character of caption (after a single
// "&"; "&&" is a literal ampersand; the last one counts); 0 when none.
int WideGetHotkeyPos(std::wstring_view caption);
// The hot-key character as a string; empty when none.
std::wstring WideGetHotkey(std::wstring_view caption);
// Whether charCode (a character of a wide key message) is caption's hot
// key, compared case-insensitively.
bool IsWideCharAccel(wchar_t charCode, std::wstring_view caption);

// ---------------------------------------------------------------------------
// Unicode windows

// The suffix of every Unicode window class.
extern const wchar_t kUnicodeClassSuffix[];  // ".UnicodeClass"

// Registers params' window class as WinClassName + ".UnicodeClass" (a class
// of that name with another window procedure is replaced; failures raise
// the last OS error) and gives the name.
void RegisterUnicodeClass(const TCreateParams& params, std::wstring& wideClassName);
// Makes control's window in its Unicode class: systemClassName (e.g.
// L"EDIT"; empty for forms, panels, group boxes, hint windows) gives the
// default window procedure, DefWindowProcW without one. Called from the
// CreateWindowHandle of every windowed Uni control. The framework's
// creation marker is cleared on every path, also when the system refuses
// the window (the last OS error is raised then).
void CreateUnicodeHandle(TWinControl* control, const TCreateParams& params, const std::wstring& systemClassName);
// Whether window is a window of a Unicode window class.
bool IsUnicodeWindow(HWND window);

// The window-property atom every control window carries (the framework's
// "ControlOfs%.8X%.8X"), so that the control of a Unicode window is found
// from its handle.
ATOM UniControlAtom();
// The registered message "UniControls.DestroyWindow", performed on a Uni
// form after its window is destroyed.
UINT UniControlsDestroyWindowMessage();

// ---------------------------------------------------------------------------
// Hints

// The hint window of Uni controls: a THintWindow in a Unicode window class.
class TUniCustomHintWindow : public THintWindow {
  KESTR_CLASS(TUniCustomHintWindow, THintWindow)
public:
  explicit TUniCustomHintWindow(TComponent* owner) : THintWindow(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

// What every Uni control does on CM_HINTSHOW: a plain THintWindow class is
// replaced by TUniCustomHintWindow, the hint data point at the record, and
// the hint text is the short part of the control's (or its parents') hint.
void UniControlHintShow(TControl* control, THintInfo& info);

// ---------------------------------------------------------------------------
// Stored forms

// For every published wide-string property Prop of instance, accepts when
// reading "PropW" (UTF-8 text) and "Prop_UTF7" (UTF-7 text); for a wide
// character property the same, holding at most one character (more is the
// reader's "Invalid property value"). Ignored while an ancestor's layout is
// read; never written.
void DefineWideProperties(TFiler& filer, TPersistent* instance);
