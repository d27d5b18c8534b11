// The Uni panel and image: TUniPanel (a panel in the window class
// "TUniPanel.UnicodeClass", which the skin engine colours) and TUniImage,
// whose picture is a TUniPicture.
#pragma once

#include "platform/ExtCtrls.h"
#include "widgets/UniStdCtrls.h"

class TUniCustomPanel : public TUniControlPattern<TCustomPanel> {
  KESTR_CLASS(TUniCustomPanel, TCustomPanel)
public:
  explicit TUniCustomPanel(TComponent* owner) : TUniControlPattern<TCustomPanel>(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

class TUniPanel : public TUniCustomPanel {
  KESTR_CLASS(TUniPanel, TUniCustomPanel)
public:
  static void Publish(TPublisher<TUniPanel>& p) { PublishPanel(p); }
  explicit TUniPanel(TComponent* owner) : TUniCustomPanel(owner) {}
};

// A picture loaded from wide file names (as every picture of this
// framework is).
class TUniPicture : public TPicture {
  KESTR_CLASS(TUniPicture, TPicture)
public:
  TUniPicture() = default;
};

class TUniImage : public TUniControlPattern<TImage> {
  KESTR_CLASS(TUniImage, TImage)
public:
  // The picture becomes a TUniPicture that notifies as the old one did.
  explicit TUniImage(TComponent* owner);
};

extern const int kUniExtCtrlsUnit;
[[gnu::used]] static const int* const uniExtCtrlsUnitLink = &kUniExtCtrlsUnit;
