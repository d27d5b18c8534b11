// Skin components that skin only their own form (sfOnlyThisForm) or their
// dialog (sfDialog), on forms read from their layouts: the form is skinned
// as it is made, with its own component's skin, beside a main skin or
// alone, and a one-form component switched off and on again follows.
#include <gtest/gtest.h>

#include <functional>

#include "platform/StdCtrls.h"
#include "tests/skin/SkinFormFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

// The fields both layouts fill; the class has no layout of its own.
class TSkinLayoutForm : public TForm {
  KESTR_CLASS(TSkinLayoutForm, TForm)
public:
  static void Publish(TPublisher<TSkinLayoutForm>& p)
  {
    p.Field(L"FormSkin", &TSkinLayoutForm::FormSkin);
    p.Field(L"Button1", &TSkinLayoutForm::Button1);
  }
  using TForm::TForm;
  TSkinData* FormSkin = nullptr;
  TButton* Button1 = nullptr;
};

class TOneFormSkinForm : public TSkinLayoutForm {
  KESTR_CLASS(TOneFormSkinForm, TSkinLayoutForm)
public:
  using TSkinLayoutForm::TSkinLayoutForm;
};
RegisterComponentClass<TOneFormSkinForm> registerOneFormSkinForm;

class TDialogSkinForm : public TSkinLayoutForm {
  KESTR_CLASS(TDialogSkinForm, TSkinLayoutForm)
public:
  using TSkinLayoutForm::TSkinLayoutForm;
};
RegisterComponentClass<TDialogSkinForm> registerDialogSkinForm;

// The process's manager made by the first skin component that loads.
struct LayoutManagerScope {
  LayoutManagerScope()
  {
    FreeSkinManager();
    UseSkinManage();
  }
  ~LayoutManagerScope()
  {
    FreeSkinManager();
    SetSkinManagerFactory(nullptr);
  }
};

bool Attached(TSkinForm* f)
{
  return f && f->State() == TSkinForm::StateAttached && f->Timer() && f->Timer()->Enabled();
}

TSkinForm* SkinnerOf(HWND window)
{
  return SkinManager() ? SkinManager()->FindForm(window) : nullptr;
}

// The window's left side halfway down, as the screen shows it (active).
TColor LeftSide(HWND window)
{
  SetForegroundWindow(window);
  PumpFor(30);
  auto pic = CaptureWindow(window);
  return Px(*pic, 2, WindowHeight(window) / 2);
}

// What the skin's active left cell holds at the same place.
TColor SkinLeftSide(TSkinData* skin)
{
  TBitmap* left = skin->Left()->Bitmap();
  return Px(*left, 2, left->Height() / 2);
}

}  // namespace

TEST(SkinOneFormOnDesktop, AOneFormSkinSkinsItsOwnForm)
{
  struct Case {
    const char* what;
    std::function<TSkinLayoutForm*()> make;
    bool withMainSkin;
    bool switchable;  // Active switches it (one form only)
  };
  const Case cases[] = {
      {"only this form", [] { return TCustomForm::Create<TOneFormSkinForm>(nullptr); }, false, true},
      {"a dialog", [] { return TCustomForm::Create<TDialogSkinForm>(nullptr); }, false, false},
      {"only this form beside a main skin", [] { return TCustomForm::Create<TOneFormSkinForm>(nullptr); }, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutManagerScope layoutScope;
    MenuOwned<TSkinData> mainSkin;
    std::unique_ptr<ManagerScope> mainScope;
    MenuOwned<TForm> plain;
    if (c.withMainSkin) {
      mainSkin = MakeFrameSkin({.withMenuBar = false});
      mainScope = std::make_unique<ManagerScope>(mainSkin.get());
      mainScope->manager->InstallHook();
    }
    MenuOwned<TSkinLayoutForm> form(c.make());
    ASSERT_NE(form->FormSkin, nullptr);
    ASSERT_FALSE(form->FormSkin->Loading());
    ASSERT_TRUE(form->HandleAllocated()) << "the skin made the form's window";
    ASSERT_NE(SkinnerOf(form->Handle()), nullptr) << "skinned as it was made";
    form->Show();
    if (c.withMainSkin) {
      plain.reset(new TForm(nullptr));
      plain->SetBounds(40, 60, 300, 220);
      plain->Show();
      ASSERT_TRUE(PumpUntil([&] { return Attached(SkinnerOf(plain->Handle())); }, 3000));
    }
    ASSERT_TRUE(PumpUntil([&] { return Attached(SkinnerOf(form->Handle())); }, 3000));
    PumpFor(50);

    TSkinForm* f = SkinnerOf(form->Handle());
    EXPECT_EQ(f->SkinData(), form->FormSkin) << "its own component's skin";
    EXPECT_EQ(f->FormControl(), form.get());
    EXPECT_EQ(f->LeftFrameWidth(), form->FormSkin->Left()->CellWidth());
    EXPECT_EQ(f->CaptionHeight(), form->FormSkin->Top()->CellHeight(true));
    TSkinControl* button = f->Skinners().FindByControl(form->Button1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->ClassName(), L"TSkinButton");
    EXPECT_EQ(form->Color(), form->FormSkin->Colors.ButtonFace);
    EXPECT_EQ(LeftSide(form->Handle()), SkinLeftSide(form->FormSkin));
    if (c.withMainSkin) {
      EXPECT_EQ(SkinnerOf(plain->Handle())->SkinData(), mainSkin.get());
      EXPECT_EQ(LeftSide(plain->Handle()), kLeftActive) << "other forms keep the main skin";
    }

    if (c.switchable) {
      form->FormSkin->SetActive(false);
      ASSERT_TRUE(PumpUntil([&] { return SkinnerOf(form->Handle()) == nullptr; }, 3000)) << "switched off";
      EXPECT_NE(SendMessageW(form->Handle(), SKIN_QUERY, 0, 0), 1);
      if (c.withMainSkin) {
        EXPECT_NE(SkinnerOf(plain->Handle()), nullptr) << "only its own form";
      }
      form->FormSkin->SetActive(true);
      ASSERT_TRUE(PumpUntil([&] { return Attached(SkinnerOf(form->Handle())); }, 3000)) << "switched on again";
      PumpFor(50);
      EXPECT_EQ(SkinnerOf(form->Handle())->SkinData(), form->FormSkin);
      EXPECT_EQ(LeftSide(form->Handle()), SkinLeftSide(form->FormSkin));
    }
    form.reset();
    plain.reset();
  }
}
