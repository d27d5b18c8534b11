/*
 * Gives the Uni controls their shared helpers: wide text and hint access, caption hotkeys, windows
 * made in a class whose name ends in ".UnicodeClass", the hint window swap and the older stored
 * forms of wide properties. GetSyncedWideString and SetSyncedWideString keep a wide copy beside an
 * ANSI value, so characters the code page lacks survive.
 */
#include "widgets/UniControls.h"

#include "platform/SysUtils.h"
#include "widgets/UniSystem.h"
#include "widgets/UniWindows.h"

const wchar_t kUnicodeClassSuffix[] = L".UnicodeClass";

namespace {

RegisterComponentClass<TUniCustomHintWindow> registerHintWindow;

}  // namespace

// ---------------------------------------------------------------------------
// Synced wide strings

const std::wstring& GetSyncedWideString(std::wstring& wideCopy, const std::string& ansiValue)
{
  // The wide copy is kept while it narrows to ansiValue, so characters the code page lacks are not
  // lost; a differing ANSI value replaces it with its widening.
  if (WideToString(wideCopy) != ansiValue) wideCopy = StringToWide(ansiValue);
  return wideCopy;
}

void SetSyncedWideString(const std::wstring& value, std::wstring& wideCopy, const std::string& ansiValue,
                         const std::function<void(const std::string&)>& ansiSetter)
{
  if (value == GetSyncedWideString(wideCopy, ansiValue)) return;
  std::string ansi = WideToString(value);
  // When value does not survive narrowing yet narrows to the current ANSI value, the ANSI setter
  // first gets an empty string so that the call below still changes it.
  if (StringToWide(ansi) != value && ansi == ansiValue) ansiSetter(std::string());
  // Stored before the setter runs, so a read back through GetSyncedWideString finds a copy that
  // narrows to the new ANSI value and keeps it.
  wideCopy = value;
  ansiSetter(ansi);
}

// ---------------------------------------------------------------------------
// Text and hints

std::wstring WideGetControlText(TControl* control)
{
  return control ? control->Text() : std::wstring();
}

void WideSetControlText(TControl* control, const std::wstring& value)
{
  if (control) control->SetText(value);
}

std::wstring WideGetControlHint(TControl* control)
{
  return control ? control->Hint() : std::wstring();
}

void WideSetControlHint(TControl* control, const std::wstring& value)
{
  if (control) control->SetHint(value);
}

std::wstring WideGetHintFromParents(TControl* control)
{
  // The first non-empty hint of the control or its nearest ancestor; empty when none has one.
  for (TControl* c = control; c; c = c->Parent()) {
    std::wstring hint = WideGetControlHint(c);
    if (!hint.empty()) return hint;
  }
  return std::wstring();
}

std::wstring WideGetShortHint(std::wstring_view hint)
{
  return GetShortHint(hint);
}

std::wstring WideGetLongHint(std::wstring_view hint)
{
  return GetLongHint(hint);
}

int WideGetHotkeyPos(std::wstring_view caption)
{
  int pos = 0;
  // The 1-based position of the character after the last lone '&'; '&&' is skipped as a literal
  // ampersand, and a final '&' is ignored. Example: "Save && E&xit" gives 11, for 'x' at index 10.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    ++i;
    if (caption[i] != L'&') pos = static_cast<int>(i) + 1;
  }
  return pos;
}

std::wstring WideGetHotkey(std::wstring_view caption)
{
  int pos = WideGetHotkeyPos(caption);
  return pos ? std::wstring(1, caption[static_cast<size_t>(pos) - 1]) : std::wstring();
}

bool IsWideCharAccel(wchar_t charCode, std::wstring_view caption)
{
  std::wstring hotkey = WideGetHotkey(caption);
  if (hotkey.empty()) return false;
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &charCode, 1, hotkey.c_str(), 1) == CSTR_EQUAL;
}

// ---------------------------------------------------------------------------
// Unicode windows

void RegisterUnicodeClass(const TCreateParams& params, std::wstring& wideClassName)
{
  wideClassName = params.WinClassName + kUnicodeClassSuffix;
  TWinControl::RegisterWindowClass(params, wideClassName);
}

void CreateUnicodeHandle(TWinControl* control, const TCreateParams& params, const std::wstring& systemClassName)
{
  // The system class is looked up in the module of params, then among the system classes; if
  // found, its window procedure replaces DefWindowProcW as the default.
  WNDPROC defProc = DefWindowProcW;
  if (!systemClassName.empty()) {
    WNDCLASSW cls{};
    HINSTANCE module = params.WindowClass.hInstance;
    if (GetClassInfoW(module, systemClassName.c_str(), &cls) || GetClassInfoW(nullptr, systemClassName.c_str(), &cls))
      defProc = cls.lpfnWndProc;
  }
  control->SetDefWndProc(defProc);
  std::wstring className;
  RegisterUnicodeClass(params, className);
  control->CreateWindowInClass(params, className);
}

bool IsUnicodeWindow(HWND window)
{
  if (!window || !IsWindowUnicode(window)) return false;
  wchar_t name[256];
  int n = GetClassNameW(window, name, 256);
  static const size_t suffix = wcslen(kUnicodeClassSuffix);
  // A failed GetClassNameW gives 0 and fails the length test; the suffix matches without regard to
  // case.
  return n >= static_cast<int>(suffix) && _wcsicmp(name + n - suffix, kUnicodeClassSuffix) == 0;
}

ATOM UniControlAtom()
{
  return ControlAtom();
}

UINT UniControlsDestroyWindowMessage()
{
  // Registered on first use; if that throws, the static stays uninitialised and the next call
  // tries again.
  static const UINT msg = [] {
    UINT m = RegisterWindowMessageW(L"UniControls.DestroyWindow");
    if (!m) RaiseLastOSError();
    return m;
  }();
  return msg;
}

// ---------------------------------------------------------------------------
// Hints

void TUniCustomHintWindow::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"");
}

void UniControlHintShow(TControl* control, THintInfo& info)
{
  // Only the plain hint window class is swapped; any other class already chosen stays.
  if (info.HintWindowClass == &THintWindow::StaticClassInfo())
    info.HintWindowClass = &TUniCustomHintWindow::StaticClassInfo();
  info.HintData = &info;
  info.HintStr = WideGetShortHint(WideGetHintFromParents(control));
}

// ---------------------------------------------------------------------------
// Stored forms

void DefineWideProperties(TFiler& filer, TPersistent* instance)
{
  for (const TPropInfo* prop : GetPropList(instance->ClassInfo())) {
    // Each writable wide string or wide character property gets two stored forms, name + "W" and
    // name + "_UTF7", defined with no writer.
    if (prop->kind != TTypeKind::tkWString && prop->kind != TTypeKind::tkWChar) continue;
    if (!prop->Writable()) continue;
    for (int utf7 = 0; utf7 < 2; ++utf7) {
      std::wstring name = prop->name + (utf7 ? L"_UTF7" : L"W");
      filer.DefineProperty(
          name,
          [instance, prop, utf7](TReader& reader) {
            if (reader.ReadingAncestor()) {
              reader.SkipValue();
              return;
            }
            std::wstring value;
            // A string value holds UTF-8 or UTF-7 bytes, chosen by the form's suffix; other values
            // are read as wide strings.
            if (reader.NextValue() == vaString) {
              std::string bytes = reader.ReadString();
              value = utf7 ? UTF7Decode(bytes) : UTF8Decode(bytes);
            } else {
              value = reader.ReadWideString();
            }
            if (prop->kind == TTypeKind::tkWChar) {
              // More than one unit is an error; an empty value sets 0.
              if (value.size() > 1) TReader::PropValueError();
              SetOrdProp(instance, *prop, value.empty() ? 0 : static_cast<uint16_t>(value[0]));
            } else {
              SetWideStrProp(instance, *prop, value);
            }
          },
          nullptr, false);
    }
  }
}
