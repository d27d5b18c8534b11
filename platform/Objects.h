// The object model: TObject with its class information, a class registry
// (creation by name, is-a tests by name), TPersistent and TComponent with
// ownership and free notification.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/SysUtils.h"

class TComponent;
class TFiler;
struct TPropTable;
template <typename T>
class TPublisher;
// Builds (once) the published-property table of one class; see TypInfo.h.
template <typename T>
const TPropTable* KestrBuildPublished(void (*publish)(TPublisher<T>&));

// What the framework knows of a class: its name, its parent and the
// properties, methods and fields it publishes itself (see TypInfo.h).
struct TClassInfo {
  const wchar_t* name;
  const TClassInfo* parent;
  const TPropTable* (*published)() = nullptr;

  bool InheritsFrom(const TClassInfo& other) const;
  // Whether this class or one of its ancestors has the given name.
  bool InheritsFrom(std::wstring_view className) const;
};

using TComponentFactory = TComponent* (*)(TComponent* owner);

#define KESTR_WIDEN2(x) L##x
#define KESTR_WIDEN(x) KESTR_WIDEN2(x)

// Placed first in the body of every class of the object model. A class
// publishes properties by declaring, in a public section,
//   static void Publish(TPublisher<Self>& p);
// (see TypInfo.h); its ancestors' published properties are inherited.
#define KESTR_CLASS(Self, Parent)                                                                        \
public:                                                                                                  \
  static const TClassInfo& StaticClassInfo()                                                             \
  {                                                                                                      \
    static const TClassInfo info{KESTR_WIDEN(#Self), &Parent::StaticClassInfo(), &Self::KestrPublished}; \
    return info;                                                                                         \
  }                                                                                                      \
  const TClassInfo& ClassInfo() const override                                                           \
  {                                                                                                      \
    return StaticClassInfo();                                                                            \
  }                                                                                                      \
  static const TPropTable* KestrPublished()                                                              \
  {                                                                                                      \
    if constexpr (std::is_same_v<decltype(&Self::Publish), decltype(&Parent::Publish)>)                  \
      return nullptr;                                                                                    \
    else                                                                                                 \
      return KestrBuildPublished(&Self::Publish);                                                        \
  }                                                                                                      \
                                                                                                         \
private:

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  // TObject publishes nothing.
  static void Publish(TPublisher<TObject>&) {}
  static const TPropTable* KestrPublished() { return nullptr; }
  std::wstring ClassName() const { return ClassInfo().name; }
  bool InheritsFrom(std::wstring_view className) const { return ClassInfo().InheritsFrom(className); }
  template <typename T>
  bool Is() const
  {
    return ClassInfo().InheritsFrom(T::StaticClassInfo());
  }

  // Runs while the object is still whole, before its destructor.
  virtual void BeforeDestruction() {}
  // BeforeDestruction, then delete.
  void Free();
};

// Frees the object and clears the pointer first, as callers expect.
template <typename T>
void FreeAndNil(T*& object)
{
  T* o = object;
  object = nullptr;
  if (o) o->Free();
}

// Class registry: classes that can be created by name (layouts name them).
void RegisterClass(const TClassInfo& info, TComponentFactory factory);
const TClassInfo* FindClassInfo(std::wstring_view name);
TComponentFactory FindComponentFactory(std::wstring_view name);

template <typename T>
struct RegisterComponentClass {
  RegisterComponentClass()
  {
    RegisterClass(T::StaticClassInfo(), [](TComponent* owner) -> TComponent* { return new T(owner); });
  }
};

class TPersistent : public TObject {
  KESTR_CLASS(TPersistent, TObject)
public:
  // Copies Source into this object; EConvertError when it cannot.
  virtual void Assign(TPersistent* source);
  // Declares stored values that are not published properties (layouts read
  // and write them through the filer); nothing by default.
  virtual void DefineProperties(TFiler& /*filer*/) {}

protected:
  virtual void AssignTo(TPersistent* dest);
};

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
  csLoading = 1 << 0,
  csReading = 1 << 1,
  csWriting = 1 << 2,
  csDestroying = 1 << 3,
  csDesigning = 1 << 4,
  csAncestor = 1 << 5,
  csUpdating = 1 << 6,
  csFixups = 1 << 7,
  csFreeNotification = 1 << 8,
  csInline = 1 << 9,
};

class TComponent : public TPersistent {
  KESTR_CLASS(TComponent, TPersistent)
public:
  static void Publish(TPublisher<TComponent>& p);

  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  void BeforeDestruction() override;

  TComponent* Owner() const { return owner_; }
  const std::wstring& Name() const { return name_; }
  virtual void SetName(const std::wstring& name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  uint32_t ComponentState() const { return state_; }
  bool HasState(uint32_t flags) const { return (state_ & flags) != 0; }
  void SetState(uint32_t flags, bool on);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  TComponent* FindComponent(std::wstring_view name) const;

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component, last first.
  void DestroyComponents();

  // Asks that component be told (Notification opRemove) when this one goes,
  // and the other way round.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Called once reading a layout has finished, in creation order.
  virtual void Loaded();

  // Layout nesting: the reader hands each component the one it is nested in
  // (controls take it as their parent); nothing by default.
  virtual void SetParentComponent(TComponent* /*parent*/) {}
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  // The components a layout writer nests inside this one: for the root, the
  // owned components that have no parent.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);

protected:
  virtual void Notification(TComponent* component, TOperation operation);

private:
  void NotifyRemoval();

  TComponent* owner_ = nullptr;
  std::wstring name_;
  intptr_t tag_ = 0;
  uint32_t state_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  bool removalNotified_ = false;
};

// Published properties are part of the object model.
#include "platform/TypInfo.h"
