// The media-player skinner: its panel lies over the player, draws the
// player's buttons from the skin and passes clicks on to the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/SkinMP.h"
#include "tests/skin/SkinControlFixtures.h"

using namespace skintest;

namespace skintest {

KESTR_ENUM(TTestMPBtnType, btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject)
using TTestMPBtns = TSet<TTestMPBtnType>;

// A player bar that records the clicks it gets.
class TSkinTestPlayer : public TCustomControl {
  KESTR_CLASS(TSkinTestPlayer, TCustomControl)
public:
  static void Publish(TPublisher<TSkinTestPlayer>& p)
  {
    p.Property(L"VisibleButtons", &TSkinTestPlayer::visible);
    p.Property(L"EnabledButtons", &TSkinTestPlayer::enabled);
    p.Property(L"ColoredButtons", &TSkinTestPlayer::colored);
  }
  explicit TSkinTestPlayer(TComponent* owner) : TCustomControl(owner) { SetBounds(20, 20, 90, 30); }
  TTestMPBtns visible{btPlay, btPause, btStop};
  TTestMPBtns enabled{btPlay, btStop};
  TTestMPBtns colored{btPlay};
  std::vector<std::pair<UINT, int>> clicks;  // message and x
  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == WM_LBUTTONDOWN || msg.Msg == WM_LBUTTONUP)
      clicks.emplace_back(msg.Msg, static_cast<short>(LOWORD(msg.LParam)));
    TCustomControl::Dispatch(msg);
  }
};

}  // namespace skintest

namespace {

struct Player {
  Owned<TForm> form = ShownForm();
  Owned<TSkinData> sd = MakeButtonSkin();
  TSkinTestPlayer* player = nullptr;
  TSkinMP* skinner = nullptr;
  Player()
  {
    player = new TSkinTestPlayer(form.get());
    player->SetParent(form.get());
    skinner = new TSkinMP(player);
    skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  }
  TWMediaPlayer* Panel() const { return skinner->Panel(); }
};

}  // namespace

TEST(SkinMP, PanelLiesOverThePlayerAndFollowsIt)
{
  Player p;
  TWMediaPlayer* panel = p.Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), p.form.get());
  EXPECT_EQ(panel->Player(), p.player);
  EXPECT_EQ(panel->BoundsRect().left, 20);
  EXPECT_EQ(panel->Width(), 90);
  // Above the player: the window at the player's middle is the panel's.
  POINT mid = p.form->ClientToScreen(POINT{65, 35});
  EXPECT_EQ(ChildWindowFromPoint(p.form->Handle(), p.form->ScreenToClient(mid)), panel->Handle());

  p.player->SetBounds(30, 40, 120, 28);
  EXPECT_EQ(panel->Left(), 30);
  EXPECT_EQ(panel->Top(), 40);
  EXPECT_EQ(panel->Width(), 120);
  EXPECT_EQ(panel->Height(), 28);
  p.player->Hide();
  EXPECT_FALSE(panel->Visible());
  p.player->Show();
  EXPECT_TRUE(panel->Visible());

  p.skinner->Detach();
  EXPECT_EQ(p.skinner->Panel(), nullptr) << "the panel goes with the skinning";
}

TEST(SkinMP, ButtonsAreDrawnInCellsByTheirState)
{
  Player p;
  TWMediaPlayer* panel = p.Panel();
  // 90 wide, three buttons: cells of 30.
  EXPECT_EQ(panel->VisibleButtons(), (std::vector<int>{0, 1, 2}));
  auto picture = PaintOf(panel);
  EXPECT_EQ(FrameOf(Px(*picture, 1, 1)), 1) << "play";
  EXPECT_EQ(FrameOf(Px(*picture, 31, 1)), 3) << "pause is disabled";
  EXPECT_EQ(FrameOf(Px(*picture, 61, 1)), 1) << "stop";
  // The glyphs: 16 x 16 centred in each cell; play coloured, stop plain.
  EXPECT_EQ(Px(*picture, 7 + 7, 7 + 8), clGreen);
  EXPECT_EQ(Px(*picture, 60 + 7 + 8, 7 + 8), clBlack);
  EXPECT_EQ(Px(*picture, 30 + 7 + 5, 7 + 8), clGray);
  EXPECT_EQ(FrameOf(Px(*picture, 7 + 1, 7 + 1)), 1) << "olive is transparent";

  // No visible buttons: a plain face.
  p.player->visible = TTestMPBtns();
  picture = PaintOf(panel);
  EXPECT_EQ(Px(*picture, 1, 1), kFace);
  EXPECT_EQ(Px(*picture, 45, 15), kFace);
}

TEST(SkinMP, ClicksOnThePanelReachThePlayer)
{
  Player p;
  TWMediaPlayer* panel = p.Panel();
  HWND h = panel->Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(65, 10));
  EXPECT_EQ(panel->PressedButton(), 2);
  auto picture = PaintOf(panel);
  EXPECT_EQ(FrameOf(Px(*picture, 61, 1)), 2) << "pressed while the mouse is down";
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(70, 10));
  EXPECT_EQ(FrameOf(Px(*PaintOf(panel), 61, 1)), 1);
  using C = std::pair<UINT, int>;
  EXPECT_EQ(p.player->clicks, (std::vector<C>{{WM_LBUTTONDOWN, 65}, {WM_LBUTTONUP, 70}}));

  // Released over another button: the player hears only the press.
  p.player->clicks.clear();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(80, 10));
  EXPECT_EQ(p.player->clicks, (std::vector<C>{{WM_LBUTTONDOWN, 10}}));
  // The right edge of a cell belongs to it.
  EXPECT_EQ(panel->ButtonAt(30), 0);
  EXPECT_EQ(panel->ButtonAt(31), 1);
}

TEST(SkinMP, PlayerGoneFirstLeavesNothingBehind)
{
  Player p;
  TWMediaPlayer* panel = p.Panel();
  EXPECT_EQ(p.form->ControlCount(), 2);
  p.player->Free();  // the skinner and its panel go with it
  EXPECT_EQ(p.form->ControlCount(), 0);
  (void)panel;
}

namespace {

// The real pointer: placed on the screen, its left button pressed or let go.
void PointerAt(POINT screen)
{
  SetCursorPos(screen.x, screen.y);
  kestr::test::PumpFor(20);
}

void LeftButton(bool down)
{
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof input);
  kestr::test::PumpFor(40);
}

}  // namespace

TEST(SkinMPOnDesktop, APressEndsWhereverTheButtonComesUp)
{
  using C = std::pair<UINT, int>;
  // Pressed on stop (x 65 of the panel), released: over stop, over play,
  // below the panel on the form, far outside the form.
  const struct {
    POINT release;  // panel client coordinates
    std::vector<C> clicks;
    const char* what;
  } cases[] = {
      {{70, 10}, {{WM_LBUTTONDOWN, 65}, {WM_LBUTTONUP, 70}}, "over the same button"},
      {{10, 10}, {{WM_LBUTTONDOWN, 65}}, "over another button"},
      {{65, 100}, {{WM_LBUTTONDOWN, 65}}, "on the form below the panel"},
      {{600, 10}, {{WM_LBUTTONDOWN, 65}}, "outside the form"},
  };
  for (const auto& c : cases) {
    Player p;
    SetForegroundWindow(p.form->Handle());
    TWMediaPlayer* panel = p.Panel();
    kestr::test::PumpFor(30);
    PointerAt(panel->ClientToScreen(POINT{65, 10}));
    LeftButton(true);
    ASSERT_TRUE(panel->MouseDown()) << c.what;
    EXPECT_EQ(GetCapture(), panel->Handle()) << c.what << ": the panel holds the mouse while it is down";
    EXPECT_EQ(FrameOf(Px(*PaintOf(panel), 61, 1)), 2) << c.what;
    PointerAt(panel->ClientToScreen(c.release));
    LeftButton(false);
    EXPECT_FALSE(panel->MouseDown()) << c.what;
    EXPECT_EQ(FrameOf(Px(*PaintOf(panel), 61, 1)), 1) << c.what << ": drawn released";
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    EXPECT_EQ(p.player->clicks, c.clicks) << c.what;
  }
}
