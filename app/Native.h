// TNative: opens a file, a folder or a web address with the shell, or
// selects a file in the file explorer, on a thread of its own so that no
// shell call blocks the windows.
#pragma once

#include "platform/Win.h"

#include <string>

#include "platform/Threads.h"

// The shell call TNative makes (ShellExecuteA); tests put their own in
// place so that nothing is really opened.
using TShellExecuteCall = HINSTANCE (*)(HWND owner, const char* verb, const char* file, const char* parameters,
                                        const char* folder, int show);
extern TShellExecuteCall NativeShellExecute;

class TNative : public TThread {
  KESTR_CLASS(TNative, TThread)
public:
  // Suspended and freeing itself when it ends: the creator calls Resume and
  // never touches the object again. mode "path" selects fileName in the
  // file explorer; any other mode opens it, and a box names what the shell
  // could not open and why. Narrow text, code page 936.
  TNative(const std::string& fileName, const std::string& mode);

  std::string FileName;
  std::string Mode;

protected:
  void Execute() override;
};

// Starts a TNative that opens target (wide text) with the shell.
void OpenWithShell(const std::wstring& target);
// Starts a TNative that selects file in the file explorer.
void SelectInExplorer(const std::wstring& file);
