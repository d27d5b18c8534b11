// Frame and caption objects: the hot object, the states and repainting.
#include <gtest/gtest.h>

#include "skin/SkinNCObjects.h"
#include "tests/skin/SkinMenuFixtures.h"

using namespace skintest;

namespace {

class TCountingObject : public TNCObject {
public:
  using TNCObject::TNCObject;
  void Paint() override { ++paints; }
  int paints = 0;
};

struct Objects {
  TTestFrameHost host{nullptr, nullptr};
  TCountingObject a{&host};
  TCountingObject b{&host};
  Objects() { a.Shown = b.Shown = true; }
};

}  // namespace

TEST(NCObjects, MovingOverObjectsPassesTheHotStateAlong)
{
  Objects o;
  o.a.MouseMove();
  EXPECT_EQ(o.host.hot, &o.a);
  EXPECT_EQ(o.a.State, TNCObject::StateHot);
  EXPECT_EQ(o.a.paints, 1);

  // Moving over the hot object again changes nothing.
  o.a.MouseMove();
  EXPECT_EQ(o.a.paints, 1);

  o.b.MouseMove();
  EXPECT_EQ(o.host.hot, &o.b);
  EXPECT_EQ(o.a.State, TNCObject::StateNormal);
  EXPECT_EQ(o.a.paints, 2);
  EXPECT_EQ(o.b.State, TNCObject::StateHot);

  o.b.MouseLeave();
  EXPECT_EQ(o.host.hot, nullptr);
  EXPECT_EQ(o.b.State, TNCObject::StateNormal);
}

TEST(NCObjects, PressAndReleaseAndAPressAfterMovingAway)
{
  Objects o;
  o.a.MouseMove();
  o.b.MouseDown();
  EXPECT_EQ(o.host.hot, &o.b);
  EXPECT_EQ(o.b.State, TNCObject::StatePressed);
  EXPECT_EQ(o.a.State, TNCObject::StateNormal);
  o.b.MouseUp();
  EXPECT_EQ(o.b.State, TNCObject::StateHot);

  // Pressed, then the mouse went away: normal until it comes back.
  o.a.MouseDown();
  o.a.MouseLeave();
  EXPECT_EQ(o.a.State, TNCObject::StateNormal);
  EXPECT_EQ(o.host.hot, nullptr);
  o.a.MouseMove();
  EXPECT_EQ(o.a.State, TNCObject::StateHot);
  EXPECT_EQ(o.host.hot, &o.a);
}

TEST(NCObjects, HiddenObjectsNeitherTakeTheHotStateNorPaint)
{
  Objects o;
  o.b.Shown = false;
  o.a.MouseMove();
  o.b.MouseMove();
  EXPECT_EQ(o.host.hot, nullptr);  // a left, b did not take over
  EXPECT_EQ(o.a.State, TNCObject::StateNormal);
  o.b.MouseDown();
  o.b.MouseUp();
  EXPECT_EQ(o.b.paints, 0);
  EXPECT_EQ(o.b.State, TNCObject::StateNormal);

  // A hot object that got hidden still stops being hot when the mouse leaves.
  o.a.MouseMove();
  o.a.Shown = false;
  o.a.MouseLeave();
  EXPECT_EQ(o.host.hot, nullptr);
}

TEST(NCObjects, AFreedObjectIsNoLongerTheHotObject)
{
  TTestFrameHost host(nullptr, nullptr);
  auto* object = new TCountingObject(&host);
  object->Shown = true;
  object->MouseMove();
  ASSERT_EQ(host.hot, object);
  delete object;
  EXPECT_EQ(host.hot, nullptr);

  // After ForgetForm the object no longer calls its form.
  TCountingObject other(&host);
  other.Shown = true;
  other.MouseMove();
  other.ForgetForm();
  host.hot = nullptr;
  other.MouseLeave();
  EXPECT_EQ(other.Form(), nullptr);
}

TEST(NCObjects, CaptionButtonsPaintThroughTheFormSkinner)
{
  TTestFrameHost host(nullptr, nullptr);
  TDataSkinSysButton element("Close");
  TWinSysButton button(&host, &element);
  button.Shown = true;
  EXPECT_EQ(button.Element(), &element);
  button.MouseDown();
  button.MouseUp();
  ASSERT_EQ(host.paintedButtons.size(), 2u);
  EXPECT_EQ(host.paintedButtons[0], &button);
  EXPECT_EQ(button.State, TNCObject::StateHot);
}
