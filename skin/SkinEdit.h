// The edit skinner: a flat border in the skin's shadow colour round edits
// and memos, and the skin's up-down look for a spin button inside the edit.
#pragma once

#include "platform/Win.h"

#include "skin/SkinControl.h"

class TSkinUpDown;

class TSkinEdit : public TSkinControl {
  KESTR_CLASS(TSkinEdit, TSkinControl)
public:
  explicit TSkinEdit(TComponent* owner) : TSkinControl(owner) {}
  ~TSkinEdit() override;

  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // The skinner of the spin button inside the edit; nil when none.
  TSkinUpDown* SpinSkinner() const { return spin_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void SkinSpinChild();
  // The border as WM_PRINTCLIENT draws it.
  void PrintBorder(HDC dc);

  TSkinUpDown* spin_ = nullptr;
};
