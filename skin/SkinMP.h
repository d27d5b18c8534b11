// The media-player skinner: a panel of its own (TWMediaPlayer) lies over the
// player bar with the player's bounds and visibility and draws its buttons
// from the skin; clicks on the panel are passed to the player.
#pragma once

#include "platform/Win.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "skin/SkinControl.h"

class TWMediaPlayer : public TCustomControl {
  KESTR_CLASS(TWMediaPlayer, TCustomControl)
public:
  static constexpr int ButtonCount = 9;
  // The player's buttons by their enumeration names, btPlay to btEject.
  static const wchar_t* const ButtonNames[ButtonCount];
  // The bitmap kinds: enabled, disabled, coloured ("EN", "DI", "CL").
  enum TGlyphKind { gkEnabled, gkDisabled, gkColored };

  // The bitmaps come from the module's resources "EN_MPPLAY" ... when it
  // has them; otherwise simple glyphs are drawn (olive is transparent).
  explicit TWMediaPlayer(TComponent* owner);
  ~TWMediaPlayer() override;

  // Takes the player's bounds and parent and lies over it.
  void Attach(TControl* player, TSkinData* skinData);
  TControl* Player() const { return player_; }
  TBitmap* Glyph(TGlyphKind kind, int button) const;

  // The buttons the player shows, in order (indexes into ButtonNames).
  std::vector<int> VisibleButtons() const;
  // The visible button whose cell holds client x (right edge included); -1.
  int ButtonAt(int x) const;
  int PressedButton() const { return pressed_; }
  bool MouseDown() const { return mouseDown_; }

  void Dispatch(TMessage& msg) override;

protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  bool HasButton(const std::wstring& setText, int button) const;
  void LoadGlyphs();

  std::array<std::array<std::unique_ptr<TBitmap>, ButtonCount>, 3> glyphs_;
  TControl* player_ = nullptr;
  TSkinData* skinData_ = nullptr;
  bool mouseDown_ = false;
  int pressed_ = -1;
};

class TSkinMP : public TSkinControl {
  KESTR_CLASS(TSkinMP, TSkinControl)
public:
  explicit TSkinMP(TComponent* owner) : TSkinControl(owner) {}
  ~TSkinMP() override;

  // Inherited, then the panel over the player.
  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  // Inherited; the panel goes too unless the player's window is being
  // destroyed.
  void Unsubclass() override;
  // The panel follows the player's position and visibility.
  void AfterMessage(TMessage& msg) override;

  TWMediaPlayer* Panel() const { return panel_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TWMediaPlayer* panel_ = nullptr;
};
