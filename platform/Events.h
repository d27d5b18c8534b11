// Event closures: an object and one of its member functions, copyable and
// comparable, so that a handler (or a window procedure) can be saved,
// compared with the one in place and restored.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature>
class Closure;

template <typename R, typename... Args>
class Closure<R(Args...)> {
public:
  Closure() = default;
  Closure(std::nullptr_t) {}

  template <typename C, typename Base = C>
  Closure(C* object, R (Base::*method)(Args...)) : object_(static_cast<Base*>(object)), invoke_(&InvokeMember<Base>)
  {
    static_assert(sizeof(method) <= sizeof(method_), "member pointer too large");
    std::memcpy(method_, &method, sizeof(method));
  }

  // A free function or lambda. Two such closures are equal only when they
  // are copies of one another.
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<R, F, Args...> &&
                                                    !std::is_same_v<std::decay_t<F>, Closure>>>
  static Closure From(F&& f)
  {
    Closure c;
    c.function_ = std::make_shared<std::function<R(Args...)>>(std::forward<F>(f));
    c.object_ = c.function_.get();
    c.invoke_ = &InvokeFunction;
    return c;
  }

  explicit operator bool() const { return invoke_ != nullptr; }

  R operator()(Args... args) const { return invoke_(object_, method_, std::forward<Args>(args)...); }

  // The object the closure calls into (nil for an empty closure).
  void* Object() const { return function_ ? nullptr : object_; }

  friend bool operator==(const Closure& a, const Closure& b)
  {
    return a.object_ == b.object_ && a.invoke_ == b.invoke_ && std::memcmp(a.method_, b.method_, sizeof(method_)) == 0;
  }

private:
  using Invoker = R (*)(void*, const unsigned char*, Args&&...);

  template <typename C>
  static R InvokeMember(void* object, const unsigned char* storage, Args&&... args)
  {
    R (C::*method)(Args...);
    std::memcpy(&method, storage, sizeof(method));
    return (static_cast<C*>(object)->*method)(std::forward<Args>(args)...);
  }

  static R InvokeFunction(void* object, const unsigned char*, Args&&... args)
  {
    return (*static_cast<std::function<R(Args...)>*>(object))(std::forward<Args>(args)...);
  }

  void* object_ = nullptr;
  Invoker invoke_ = nullptr;
  alignas(void*) unsigned char method_[2 * sizeof(void*)] = {};
  std::shared_ptr<std::function<R(Args...)>> function_;
};

class TObject;
using TNotifyEvent = Closure<void(TObject*)>;
