/*
 * Runtime class descriptions, a process-wide registry of classes, and the ownership and
 * free-notification rules of components. A component built with an owner joins the owner's list
 * and is freed with it. Free runs BeforeDestruction and then deletes. NotifyRemoval runs once per
 * object: it tells every linked component, frees the owned components last-added first, and then
 * leaves its own owner.
 */
#include "platform/Objects.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// A registry entry pairs a class description with the factory that makes instances of it.
struct RegisteredClass {
  const TClassInfo* info;
  TComponentFactory factory;
};

struct Registry {
  std::mutex lock;
  // Registration and lookup both upper-case the name, so names match case-insensitively.
  std::map<std::wstring, RegisteredClass, std::less<>> classes;  // upper-cased names

  static Registry& Get()
  {
    static Registry registry;
    return registry;
  }
};

}  // namespace

// Walks the parent chain starting at this class, so a class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const
{
  for (const TClassInfo* c = this; c; c = c->parent)
    if (c == &other) return true;
  return false;
}

// Same walk, matched by name with SameText; the first class in the chain with that name gives
// true.
bool TClassInfo::InheritsFrom(std::wstring_view className) const
{
  for (const TClassInfo* c = this; c; c = c->parent)
    if (SameText(c->name, className)) return true;
  return false;
}

const TClassInfo& TObject::StaticClassInfo()
{
  static const TClassInfo info{L"TObject", nullptr};
  return info;
}

// BeforeDestruction runs before delete, while derived parts still exist; the destructor's own
// NotifyRemoval call then finds the flag set and does nothing.
void TObject::Free()
{
  BeforeDestruction();
  delete this;
}

void RegisterClass(const TClassInfo& info, TComponentFactory factory)
{
  auto& r = Registry::Get();
  std::lock_guard guard(r.lock);
  // Registering a name again, in any case, replaces the earlier entry.
  r.classes[UpperCase(std::wstring_view(info.name))] = RegisteredClass{&info, factory};
}

const TClassInfo* FindClassInfo(std::wstring_view name)
{
  auto& r = Registry::Get();
  std::lock_guard guard(r.lock);
  auto it = r.classes.find(UpperCase(name));
  return it == r.classes.end() ? nullptr : it->second.info;
}

TComponentFactory FindComponentFactory(std::wstring_view name)
{
  auto& r = Registry::Get();
  std::lock_guard guard(r.lock);
  auto it = r.classes.find(UpperCase(name));
  return it == r.classes.end() ? nullptr : it->second.factory;
}

namespace {

[[noreturn]] void RaiseAssignError(const TObject* source, const TObject* dest)
{
  throw EConvertError(L"Cannot assign a " + (source ? source->ClassName() : std::wstring(L"nil")) + L" to a " +
                      dest->ClassName());
}

}  // namespace

// Copying goes through the source's AssignTo; the base AssignTo always raises EConvertError, so a
// class must override one of the two for Assign to succeed. A nil source raises "Cannot assign a
// nil to a ...".
void TPersistent::Assign(TPersistent* source)
{
  if (!source) RaiseAssignError(nullptr, this);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest)
{
  RaiseAssignError(this, dest);
}

void TComponent::Publish(TPublisher<TComponent>& p)
{
  // The layout names a component in its header, not as a property.
  p.Property(L"Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  p.Property(L"Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* owner)
{
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent()
{
  NotifyRemoval();
}

void TComponent::BeforeDestruction()
{
  NotifyRemoval();
}

void TComponent::NotifyRemoval()
{
  // The flag makes a second call, from the destructor after Free, do nothing.
  if (removalNotified_) return;
  removalNotified_ = true;
  state_ |= csDestroying;
  // Those who asked are told while this object is still whole.
  while (!freeNotifies_.empty()) {
    // Each entry is popped and its reverse link erased before the other is notified, so no entry
    // is visited twice even if the handler changes the links.
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& back = other->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, TOperation::opRemove);
  }
  // Owned components are freed before this object leaves its own owner.
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::wstring& name)
{
  name_ = name;
}

void TComponent::SetState(uint32_t flags, bool on)
{
  if (on)
    state_ |= flags;
  else
    state_ &= ~flags;
}

TComponent* TComponent::Components(int index) const
{
  if (index < 0 || index >= ComponentCount()) throw EListError(Format(L"List index out of bounds (%d)", index));
  return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const
{
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::wstring_view name) const
{
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
  // A nil component, or one this object already owns, is ignored; one with another owner is first
  // removed there, and that owner is notified.
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  Notification(component, TOperation::opRemove);
  // A published field of the owner must not keep pointing at it.
  ClearPublishedReference(this, component);
  // The notification may have changed the list.
  it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
  // Takes the last entry each time, so components are freed in reverse order of insertion.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    RemoveComponent(c);
    c->Free();
  }
}

void TComponent::FreeNotification(TComponent* component)
{
  // The link is mutual and kept free of duplicates: each side lists the other once.
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
  state_ |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
  if (!component) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
  auto& back = component->freeNotifies_;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
  // Only a call with this object as root lists anything; components that report HasParent are left
  // for their parent to list.
  if (root != this) return;
  for (TComponent* c : std::vector<TComponent*>(components_))
    if (!c->HasParent()) proc(c);
}

void TComponent::Loaded()
{
  state_ &= ~csLoading;
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
  // Each owned component except the subject receives the notification, iterated over a copy so
  // handlers may change the list.
  for (TComponent* c : std::vector<TComponent*>(components_))
    if (c != component) c->Notification(component, operation);
}
