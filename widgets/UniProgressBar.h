// TUniProgressBar: the progress bar in its Unicode window class, with the
// Uni hint.
#pragma once

#include "platform/ProgressBar.h"
#include "widgets/UniComCtrls.h"

class TUniProgressBar : public TUniComCtl<TProgressBar> {
  KESTR_CLASS(TUniProgressBar, TUniComCtl<TProgressBar>)
public:
  explicit TUniProgressBar(TComponent* owner) : TUniComCtl<TProgressBar>(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

int LinkUniProgressBar();
inline const int kLinkUniProgressBar = LinkUniProgressBar();
