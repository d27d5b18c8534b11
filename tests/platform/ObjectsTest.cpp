// Ownership, free notification, class information and event closures.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"

namespace {

// Set by a test to collect the names of TProbe objects as their destructors run; while it is null
// the destructor records nothing, so a test that points it at a local log must reset it before
// that log goes out of scope.
std::vector<std::wstring>* destroyed = nullptr;

// TProbe records its own destruction, keeps every component reported to it with opRemove, and
// drops its `linked` pointer when that component is the one removed.
class TProbe : public TComponent {
  KESTR_CLASS(TProbe, TComponent)
public:
  using TComponent::TComponent;
  ~TProbe() override
  {
    if (destroyed) destroyed->push_back(Name());
  }
  std::vector<TComponent*> removed;
  // A reference the probe holds without owning it; Notification sets it back to null when the
  // component it points to is reported as removed.
  TComponent* linked = nullptr;
  // Counts calls so a test can tell that an event closure reached this particular object.
  void Handler(TObject*) { ++calls; }
  // Same signature as Handler, so two closures on one object can differ by their method alone.
  void Other(TObject*) {}
  int calls = 0;

protected:
  void Notification(TComponent* component, TOperation operation) override
  {
    // The base call runs first, so whatever TComponent does for the notification still happens
    // before the probe records it.
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove) {
      removed.push_back(component);
      if (component == linked) linked = nullptr;
    }
  }
};

// Adds only a class of its own, giving a two-level hierarchy below TComponent for the
// class-information checks.
class TProbeChild : public TProbe {
  KESTR_CLASS(TProbeChild, TProbe)
public:
  using TProbe::TProbe;
};

// Creates a probe under owner (null for none) and names it; with an owner the probe goes when the
// owner is freed, otherwise the caller must Free it.
TProbe* Make(TComponent* owner, const wchar_t* name)
{
  auto* p = new TProbe(owner);
  p->SetName(name);
  return p;
}

}  // namespace

TEST(Objects, OwnerFreesWhatItOwns)
{
  std::vector<std::wstring> log;
  destroyed = &log;
  TProbe* owner = Make(nullptr, L"owner");
  TProbe* a = Make(owner, L"a");
  Make(owner, L"b");
  // a1 is owned by a, not by owner, so owner's count stays at 2 and a1 goes when a does.
  Make(a, L"a1");
  EXPECT_EQ(owner->ComponentCount(), 2);
  // The lookup ignores case: "B" finds the component named "b".
  EXPECT_EQ(owner->FindComponent(L"B")->Name(), L"b");
  EXPECT_EQ(a->Owner(), owner);
  EXPECT_EQ(a->ComponentIndex(), 0);

  // Freeing an owned component takes it out of its owner's list.
  TProbe* c = Make(owner, L"c");
  // c is destroyed here and logged at once, which is why it heads the expected log; owner's count
  // returns to 2.
  c->Free();
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent(L"c"), nullptr);

  owner->Free();
  // Everything went, the owned ones last first, each owner's children before it.
  EXPECT_EQ(log, (std::vector<std::wstring>{L"c", L"b", L"a1", L"a", L"owner"}));
  // Reset so probes in later tests don't write into this test's log after it has gone.
  destroyed = nullptr;
}

TEST(Objects, FreeNotificationTellsTheOtherSide)
{
  TProbe* viewer = Make(nullptr, L"viewer");
  TProbe* source = Make(nullptr, L"source");
  viewer->linked = source;
  // viewer is not source's owner; registering it here is what gets it told when source is freed.
  source->FreeNotification(viewer);
  source->Free();
  // viewer's Notification received opRemove for source and cleared linked.
  EXPECT_EQ(viewer->linked, nullptr);
  ASSERT_EQ(viewer->removed.size(), 1u);

  // After RemoveFreeNotification nothing is told.
  TProbe* other = Make(nullptr, L"other");
  other->FreeNotification(viewer);
  // Unregistering before the free means viewer receives no second opRemove.
  other->RemoveFreeNotification(viewer);
  other->Free();
  EXPECT_EQ(viewer->removed.size(), 1u);

  // Both directions: freeing the viewer first leaves no dangling entry.
  TProbe* third = Make(nullptr, L"third");
  third->FreeNotification(viewer);
  // viewer is freed while still registered with third, so the later free of third passes only if
  // viewer's destruction took it off third's list.
  viewer->Free();
  third->Free();  // must not call into the freed viewer
}

TEST(Objects, ClassInformation)
{
  TProbeChild child(nullptr);
  EXPECT_EQ(child.ClassName(), L"TProbeChild");
  EXPECT_TRUE(child.Is<TProbe>());
  EXPECT_TRUE(child.Is<TComponent>());
  // A class name that is not in the shown chain is still reported as an ancestor, and it matches
  // regardless of case.
  EXPECT_TRUE(child.InheritsFrom(L"tpersistent"));
  EXPECT_FALSE(TProbe(nullptr).Is<TProbeChild>());
  // The factory takes the owner and returns a new instance, so the class can be created by name.
  RegisterClass(TProbeChild::StaticClassInfo(), [](TComponent* o) -> TComponent* { return new TProbeChild(o); });
  // Factory lookup also ignores case.
  ASSERT_NE(FindComponentFactory(L"TPROBECHILD"), nullptr);
  TComponent* made = FindComponentFactory(L"TProbeChild")(nullptr);
  EXPECT_EQ(made->ClassName(), L"TProbeChild");
  made->Free();
  // An unknown name gives null rather than throwing.
  EXPECT_EQ(FindClassInfo(L"TNoSuchClass"), nullptr);
}

TEST(Events, ClosuresCompareByObjectAndMethod)
{
  TProbe a(nullptr), b(nullptr);
  TNotifyEvent handler(&a, &TProbe::Handler);
  EXPECT_EQ(handler, TNotifyEvent(&a, &TProbe::Handler));
  EXPECT_FALSE(handler == TNotifyEvent(&b, &TProbe::Handler));
  EXPECT_FALSE(handler == TNotifyEvent(&a, &TProbe::Other));
  // An empty closure differs from a bound one, and the default and null-constructed closures are
  // equal.
  EXPECT_FALSE(handler == TNotifyEvent());
  EXPECT_EQ(TNotifyEvent(), TNotifyEvent(nullptr));
  EXPECT_EQ(handler.Object(), static_cast<void*>(&a));
  handler(nullptr);
  EXPECT_EQ(a.calls, 1);

  // Saving and restoring keeps the identity.
  TNotifyEvent saved = handler;
  handler = TNotifyEvent(&b, &TProbe::Handler);
  handler = saved;
  EXPECT_EQ(handler, TNotifyEvent(&a, &TProbe::Handler));

  int n = 0;
  // From wraps any callable; copies of one wrapping compare equal, but a second wrapping of
  // identical code does not, so identity belongs to the wrapping.
  auto lambda = TNotifyEvent::From([&](TObject*) { ++n; });
  auto copy = lambda;
  EXPECT_EQ(copy, lambda);
  EXPECT_FALSE(lambda == TNotifyEvent::From([&](TObject*) { ++n; }));
  copy(nullptr);
  EXPECT_EQ(n, 1);
  // An empty closure converts to false, which lets a caller test it before invoking.
  EXPECT_FALSE(static_cast<bool>(TNotifyEvent()));
}
