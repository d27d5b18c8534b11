// The main window.
#pragma once

#include "skin/SkinData.h"
#include "widgets/UniForms.h"

class TUniForm1 : public TUniForm {
  KESTR_CLASS(TUniForm1, TUniForm)
public:
  static void Publish(TPublisher<TUniForm1>& p);
  explicit TUniForm1(TComponent* owner) : TUniForm(owner) {}

  void UniFormCreate(TObject* sender);

  // Skins every window of the program (its layout holds the skin package).
  TSkinData* SkinData1 = nullptr;
};

extern TUniForm1* UniForm1;
