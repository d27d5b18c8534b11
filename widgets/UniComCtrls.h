// The Unicode common controls: TUniListView (task lists and the message
// log), TUniPageControl with TUniTabSheet, TUniStatusBar and
// TUniProgressBar, and CreateUnicodeHandle_ComCtl, which makes their
// windows.
//
// The framework under them is wide already (texts are UTF-16 in the
// controls and reach the windows through the W messages), so no ANSI copy
// of any text is kept or mirrored: what these classes add is the window in
// its ".UnicodeClass" class, the wide notifications asked for explicitly,
// the Uni hint and action-link handling, and the older "PropW"/"Prop_UTF7"
// stored values.
#pragma once

#include "platform/Win.h"

#include <string>

#include "platform/Controls.h"
#include "platform/Filer.h"
#include "widgets/UniActnList.h"
#include "widgets/UniControls.h"

// CreateUnicodeHandle with the system class, then, on a Unicode platform,
// CCM_SETUNICODEFORMAT so that the control sends wide notifications. An
// empty class name is an internal error (EUniInternalError "UNI Internal
// Error: Only call CreateUnicodeHandle_ComCtl for Common Controls.").
void CreateUnicodeHandle_ComCtl(TWinControl* control, const TCreateParams& params, const std::wstring& systemClassName);

// What every Uni common control adds to its framework class: the older
// stored forms of its wide properties, the Uni hint, the Uni action link,
// and the text and hint an action gives.
template <typename Base>
class TUniComCtl : public Base {
public:
  using Base::Base;

  void DefineProperties(TFiler& filer) override
  {
    Base::DefineProperties(filer);
    DefineWideProperties(filer, this);
  }

  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == CM_HINTSHOW && msg.LParam) {
      UniControlHintShow(this, *reinterpret_cast<THintInfo*>(msg.LParam));
      msg.Result = 0;
      return;
    }
    Base::Dispatch(msg);
  }

protected:
  TBasicActionLink* CreateActionLink() override { return UniCreateActionLink(this, Base::CreateActionLink()); }
  void ActionChange(TObject* sender, bool checkDefaults) override
  {
    UniControl_BeforeInherited_ActionChange(this, sender, checkDefaults);
    Base::ActionChange(sender, checkDefaults);
  }
};

#include "widgets/UniListView.h"
#include "widgets/UniPageControl.h"
#include "widgets/UniProgressBar.h"
#include "widgets/UniStatusBar.h"
