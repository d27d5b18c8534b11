#include "app/Update.h"

#include "app/Native.h"
#include "engine/HttpText.h"
#include "engine/ServiceRoot.h"
#include "platform/SysUtils.h"
#include "widgets/UniForms.h"

std::string UpdateFileAddress()
{
  return ServiceRoot() + "/mistjay_update/dirizaz_update.ini";
}

std::string UpdatePackageAddress()
{
  return ServiceRoot() + "/dirizaz/kestr_dirizaz.rar";
}

bool UpdateOffered(const std::string& updateText, const std::string& build)
{
  // A line break or blank after the build is no other build.
  const std::string text = Trim(updateText);
  return !text.empty() && text != Trim(build);
}

Tupdate::Tupdate(const std::string& build, const std::string& second) : build_(build), second_(second)
{
  SetFreeOnTerminate(true);
}

void Tupdate::Execute()
{
  try {
    std::string text;
    // Only a whole answer counts: an error page or a cut-short reply says
    // nothing about the builds.
    if (!HttpGetText(UpdateFileAddress(), text)) return;
    if (!UpdateOffered(text, build_)) return;
    // Asked on the main thread: there the skin dresses message boxes as it
    // does the program's other ones.
    int answer = IDNO;
    Synchronize([&answer] {
      answer = WideMessageBox(L"检测到新版本,是否立即更新?", L"岚鹊Dirizaz专用下载器",
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    });
    if (answer == IDYES) (new TNative(UpdatePackageAddress(), ""))->Resume();
  } catch (...) {
    // A failed check ends silently.
  }
}
