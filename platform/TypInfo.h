// Published properties: each class keeps a table of named, typed properties
// (with get, set, default and a stored test), of methods that events may be
// bound to by name, and of fields that receive the components of a layout.
// Tables are inherited down the class chain. The layout reader and the skin
// engine (which reads and writes properties of any control by name) use it.
//
// A class publishes in a public static member:
//
//   KESTR_ENUM(TAlign, alNone, alTop, alBottom)       // at namespace scope
//
//   class TPanel : public TComponent {
//     KESTR_CLASS(TPanel, TComponent)
//   public:
//     static void Publish(TPublisher<TPanel>& p)
//     {
//       p.Property(L"Caption", &TPanel::Caption, &TPanel::SetCaption);
//       p.Property(L"Align", &TPanel::align_).Default(alNone);
//       p.Property(L"Color", &TPanel::color_).Idents(ColorIdents());
//       p.Property(L"OnClick", &TPanel::OnClick);
//       p.Method(L"Panel1Click", &TPanel::Panel1Click);   // an event target
//       p.Field(L"Button1", &TPanel::Button1);           // set by the reader
//     }
//   };
//
// The kind of a property follows from its C++ type: bool, wchar_t, a
// KESTR_ENUM enumeration, TSet<E>, integers, std::string (code page 936),
// std::wstring, pointers to TObject descendants, Closure<...> events.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"

KESTR_EXCEPTION(EPropertyError, Exception);
KESTR_EXCEPTION(EPropertyConvertError, Exception);

enum class TTypeKind : uint8_t {
  tkInteger,  // up to 32 bits, signed or not
  tkInt64,
  tkWChar,
  tkBool,
  tkEnumeration,
  tkSet,
  tkString,   // narrow, code page 936
  tkWString,  // UTF-16
  tkClass,
  tkMethod,
};

// ---------------------------------------------------------------------------
// Enumerations and sets

// The names of an enumeration's members, in ordinal order.
struct TEnumInfo {
  // commaNames: the members as written in the enum, "a, b, c".
  TEnumInfo(const wchar_t* typeName, std::wstring_view commaNames);

  std::wstring name;
  std::vector<std::wstring> names;

  int Count() const { return static_cast<int>(names.size()); }
  // The empty string outside the range.
  const std::wstring& NameOf(int64_t ordinal) const;
  // Case-insensitive; -1 when no member has that name.
  int ValueOf(std::wstring_view ident) const;
};

// Declares an enumeration (members numbered from 0, no initialisers) with
// its names, at namespace scope.
#define KESTR_ENUM(Type, ...)                                 \
  enum Type : int { __VA_ARGS__ };                            \
  inline const TEnumInfo& EnumTypeInfo(Type)                  \
  {                                                           \
    static const TEnumInfo info(L"" #Type, L"" #__VA_ARGS__); \
    return info;                                              \
  }

template <typename E>
concept PublishedEnum = std::is_enum_v<E> && requires(E e)
{
  {
    EnumTypeInfo(e)
    } -> std::same_as<const TEnumInfo&>;
};

// A set of up to 32 members of an enumeration.
template <typename E>
class TSet {
public:
  using Element = E;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items)
  {
    for (E e : items) bits_ |= Bit(e);
  }
  static constexpr TSet FromBits(uint32_t bits)
  {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e)
  {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e)
  {
    bits_ &= ~Bit(e);
    return *this;
  }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(TSet a, TSet b) = default;

private:
  static constexpr uint32_t Bit(E e) { return uint32_t(1) << static_cast<int>(e); }
  uint32_t bits_ = 0;
};

// "a,b" from a set's bits (with brackets when asked).
std::wstring SetToString(const TEnumInfo& element, uint32_t bits, bool brackets = false);
// "[a, b]" or "a,b" (blanks allowed); EPropertyConvertError on an unknown name.
uint32_t StringToSet(const TEnumInfo& element, std::wstring_view text);

// ---------------------------------------------------------------------------
// Named integer constants (colours, character sets, ...)

struct TIdentMapEntry {
  int32_t value;
  const wchar_t* name;
};
using TIdentMap = std::span<const TIdentMapEntry>;

bool IdentToInt(TIdentMap map, std::wstring_view ident, int32_t& value);
bool IntToIdent(TIdentMap map, int32_t value, std::wstring& ident);

// ---------------------------------------------------------------------------
// Property, method and field entries

class TPropInfo {
public:
  std::wstring name;
  TTypeKind kind = TTypeKind::tkInteger;
  const TEnumInfo* enumType = nullptr;    // enumeration; set: its element
  const TClassInfo* classType = nullptr;  // class kind
  TIdentMap idents;                       // integer kind: names for values
  std::type_index methodType = typeid(void);
  int64_t minValue = 0;  // ordinal kinds
  int64_t maxValue = 0;
  std::optional<int64_t> defaultValue;  // ordinal kinds: not written when equal
  std::function<bool(const TObject*)> stored;

  std::function<int64_t(const TObject*)> getOrd;
  std::function<void(TObject*, int64_t)> setOrd;
  std::function<std::string(const TObject*)> getStr;
  std::function<void(TObject*, const std::string&)> setStr;
  std::function<std::wstring(const TObject*)> getWStr;
  std::function<void(TObject*, const std::wstring&)> setWStr;
  std::function<TObject*(const TObject*)> getObj;
  std::function<void(TObject*, TObject*)> setObj;
  // Event kind: the closure is passed by address, of type methodType.
  std::function<void(const TObject*, void*)> getMethod;
  std::function<void(TObject*, const void*)> setMethod;
  std::function<bool(const TObject*)> methodAssigned;
  std::function<void(TObject*)> clearMethod;

  bool IsOrdinal() const;
  bool Writable() const;
};

// A member function that events may be bound to by its name.
struct TPublishedMethod {
  std::wstring name;
  std::type_index type = typeid(void);  // the Closure type it makes
  // Makes the closure {instance, method} and stores it through prop.
  std::function<void(TObject* instance, TObject* target, const TPropInfo& prop)> bind;
  // Whether target's event property holds exactly {instance, this method}.
  std::function<bool(TObject* instance, const TObject* target, const TPropInfo& prop)> matches;
};

// A pointer member that the layout reader sets to the component of that name.
struct TPublishedField {
  std::wstring name;
  const TClassInfo* classType = nullptr;
  std::function<TObject*(const TObject*)> get;
  std::function<void(TObject*, TObject*)> set;
};

struct TPropTable {
  std::deque<TPropInfo> properties;  // stable addresses
  std::vector<TPublishedMethod> methods;
  std::vector<TPublishedField> fields;
};

// ---------------------------------------------------------------------------
// Declaring

namespace typinfo_detail {

template <typename T>
struct IsTSet : std::false_type {
};
template <typename E>
struct IsTSet<TSet<E>> : std::true_type {
};

template <typename T>
struct IsClosure : std::false_type {
};
template <typename S>
struct IsClosure<Closure<S>> : std::true_type {
};

template <typename T>
inline constexpr bool kAlwaysFalse = false;

// Fills kind and accessors of p from the value type V.
template <typename V>
void Bind(TPropInfo& p, std::function<V(const TObject*)> get, std::function<void(TObject*, V)> set)
{
  if constexpr (std::is_same_v<V, bool>) {
    p.kind = TTypeKind::tkBool;
    p.minValue = 0;
    p.maxValue = 1;
    p.getOrd = [get](const TObject* o) -> int64_t { return get(o) ? 1 : 0; };
    if (set) p.setOrd = [set](TObject* o, int64_t v) { set(o, v != 0); };
  } else if constexpr (std::is_same_v<V, wchar_t>) {
    p.kind = TTypeKind::tkWChar;
    p.minValue = 0;
    p.maxValue = 0xFFFF;
    p.getOrd = [get](const TObject* o) -> int64_t { return static_cast<uint16_t>(get(o)); };
    if (set) p.setOrd = [set](TObject* o, int64_t v) { set(o, static_cast<wchar_t>(v)); };
  } else if constexpr (PublishedEnum<V>) {
    p.kind = TTypeKind::tkEnumeration;
    p.enumType = &EnumTypeInfo(V{});
    p.minValue = 0;
    p.maxValue = p.enumType->Count() - 1;
    p.getOrd = [get](const TObject* o) -> int64_t { return static_cast<int64_t>(get(o)); };
    if (set) p.setOrd = [set](TObject* o, int64_t v) { set(o, static_cast<V>(v)); };
  } else if constexpr (IsTSet<V>::value) {
    using E = typename V::Element;
    p.kind = TTypeKind::tkSet;
    p.enumType = &EnumTypeInfo(E{});
    p.minValue = 0;
    p.maxValue = p.enumType->Count() >= 32 ? 0xFFFFFFFFll : (int64_t(1) << p.enumType->Count()) - 1;
    p.getOrd = [get](const TObject* o) -> int64_t { return get(o).Bits(); };
    if (set) p.setOrd = [set](TObject* o, int64_t v) { set(o, V::FromBits(static_cast<uint32_t>(v))); };
  } else if constexpr (std::is_integral_v<V>) {
    static_assert(sizeof(V) <= 8);
    p.kind = sizeof(V) <= 4 ? TTypeKind::tkInteger : TTypeKind::tkInt64;
    p.minValue = static_cast<int64_t>(std::numeric_limits<V>::min());
    p.maxValue = sizeof(V) == 8 && std::is_unsigned_v<V> ? std::numeric_limits<int64_t>::max()
                                                         : static_cast<int64_t>(std::numeric_limits<V>::max());
    p.getOrd = [get](const TObject* o) -> int64_t { return static_cast<int64_t>(get(o)); };
    if (set) p.setOrd = [set](TObject* o, int64_t v) { set(o, static_cast<V>(v)); };
  } else if constexpr (std::is_same_v<V, std::string>) {
    p.kind = TTypeKind::tkString;
    p.getStr = get;
    if (set) p.setStr = [set](TObject* o, const std::string& v) { set(o, v); };
  } else if constexpr (std::is_same_v<V, std::wstring>) {
    p.kind = TTypeKind::tkWString;
    p.getWStr = get;
    if (set) p.setWStr = [set](TObject* o, const std::wstring& v) { set(o, v); };
  } else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TObject, std::remove_pointer_t<V>>) {
    using C = std::remove_pointer_t<V>;
    p.kind = TTypeKind::tkClass;
    p.classType = &C::StaticClassInfo();
    p.getObj = [get](const TObject* o) -> TObject* { return get(o); };
    // Callers check the class before they set.
    if (set) p.setObj = [set](TObject* o, TObject* v) { set(o, static_cast<C*>(v)); };
  } else if constexpr (IsClosure<V>::value) {
    p.kind = TTypeKind::tkMethod;
    p.methodType = typeid(V);
    p.getMethod = [get](const TObject* o, void* out) { *static_cast<V*>(out) = get(o); };
    p.methodAssigned = [get](const TObject* o) { return static_cast<bool>(get(o)); };
    if (set) {
      p.setMethod = [set](TObject* o, const void* v) { set(o, *static_cast<const V*>(v)); };
      p.clearMethod = [set](TObject* o) { set(o, V()); };
    }
  } else {
    static_assert(kAlwaysFalse<V>, "this type cannot be published");
  }
}

}  // namespace typinfo_detail

// Returned by TPublisher to refine the property just declared.
template <typename T>
class TPropBuilder {
public:
  explicit TPropBuilder(TPropInfo& info) : info_(info) {}
  // Ordinal kinds: the value not written to layouts.
  template <typename V>
  TPropBuilder& Default(V value)
  {
    if constexpr (typinfo_detail::IsTSet<V>::value)
      info_.defaultValue = value.Bits();
    else
      info_.defaultValue = static_cast<int64_t>(value);
    return *this;
  }
  TPropBuilder& Stored(bool stored)
  {
    info_.stored = [stored](const TObject*) { return stored; };
    return *this;
  }
  template <typename B>
  TPropBuilder& Stored(bool (B::*test)() const)
  {
    info_.stored = [test](const TObject* o) { return (static_cast<const T*>(o)->*test)(); };
    return *this;
  }
  // Integer kind: names accepted and shown for values (clBtnFace, ...).
  TPropBuilder& Idents(TIdentMap map)
  {
    info_.idents = map;
    return *this;
  }
  TPropInfo& Info() { return info_; }

private:
  TPropInfo& info_;
};

template <typename T>
class TPublisher {
public:
  explicit TPublisher(TPropTable& table) : table_(table) {}

  // A data member, read and written directly.
  template <typename V, typename B>
  requires std::is_base_of_v<B, T> TPropBuilder<T> Property(const wchar_t* name, V B::*field)
  {
    return Add<V>(
        name, [field](const TObject* o) -> V { return static_cast<const T*>(o)->*field; },
        [field](TObject* o, V v) { static_cast<T*>(o)->*field = std::move(v); });
  }

  // A data member read directly, written through a setter (nullptr: read-only).
  template <typename V, typename B, typename S>
  requires std::is_base_of_v<B, T> TPropBuilder<T> Property(const wchar_t* name, V B::*field, S set)
  {
    return Add<V>(
        name, [field](const TObject* o) -> V { return static_cast<const T*>(o)->*field; }, MakeSetter<V>(set));
  }

  // A getter and a setter; pass nullptr as setter for a read-only property.
  template <typename G, typename B, typename S>
  requires std::is_base_of_v<B, T> TPropBuilder<T> Property(const wchar_t* name, G (B::*get)() const, S set)
  {
    using V = std::remove_cvref_t<G>;
    auto getter = [get](const TObject* o) -> V { return (static_cast<const T*>(o)->*get)(); };
    return Add<V>(name, getter, MakeSetter<V>(set));
  }
  // A getter that is not const (it may create what it returns).
  template <typename G, typename B, typename S>
  requires std::is_base_of_v<B, T> TPropBuilder<T> Property(const wchar_t* name, G (B::*get)(), S set)
  {
    using V = std::remove_cvref_t<G>;
    auto getter = [get](const TObject* o) -> V { return (const_cast<T*>(static_cast<const T*>(o))->*get)(); };
    return Add<V>(name, getter, MakeSetter<V>(set));
  }

  // Computed: any getter and setter (setter may be empty).
  template <typename V>
  TPropBuilder<T> Property(const wchar_t* name, std::function<V(const T&)> get, std::function<void(T&, V)> set)
  {
    std::function<void(TObject*, V)> setter;
    if (set) setter = [set](TObject* o, V v) { set(*static_cast<T*>(o), std::move(v)); };
    return Add<V>(
        name, [get](const TObject* o) -> V { return get(*static_cast<const T*>(o)); }, setter);
  }

  // A method that events may be bound to by name.
  template <typename R, typename B, typename... A>
  requires std::is_base_of_v<B, T>
  void Method(const wchar_t* name, R (B::*method)(A...))
  {
    using C = Closure<R(A...)>;
    TPublishedMethod m;
    m.name = name;
    m.type = typeid(C);
    m.bind = [method](TObject* instance, TObject* target, const TPropInfo& prop) {
      C closure(static_cast<B*>(static_cast<T*>(instance)), method);
      prop.setMethod(target, &closure);
    };
    m.matches = [method](TObject* instance, const TObject* target, const TPropInfo& prop) {
      C current;
      prop.getMethod(target, &current);
      return current == C(static_cast<B*>(static_cast<T*>(instance)), method);
    };
    table_.methods.push_back(std::move(m));
  }

  // A pointer member the layout reader sets to the component of that name.
  template <typename C, typename B>
  requires std::is_base_of_v<B, T> && std::is_base_of_v<TObject, C>
  void Field(const wchar_t* name, C* B::*field)
  {
    TPublishedField f;
    f.name = name;
    f.classType = &C::StaticClassInfo();
    f.get = [field](const TObject* o) -> TObject* { return static_cast<const T*>(o)->*field; };
    f.set = [field](TObject* o, TObject* v) { static_cast<T*>(o)->*field = static_cast<C*>(v); };
    table_.fields.push_back(std::move(f));
  }

private:
  template <typename V, typename S>
  static std::function<void(TObject*, V)> MakeSetter(S set)
  {
    if constexpr (std::is_null_pointer_v<S>) {
      return {};
    } else {
      return [set](TObject* o, V v) { (static_cast<T*>(o)->*set)(std::move(v)); };
    }
  }

  template <typename V>
  TPropBuilder<T> Add(const wchar_t* name, std::function<V(const TObject*)> get, std::function<void(TObject*, V)> set)
  {
    TPropInfo& p = table_.properties.emplace_back();
    p.name = name;
    typinfo_detail::Bind<V>(p, std::move(get), std::move(set));
    return TPropBuilder<T>(p);
  }

  TPropTable& table_;
};

template <typename T>
const TPropTable* KestrBuildPublished(void (*publish)(TPublisher<T>&))
{
  static const TPropTable table = [publish] {
    TPropTable t;
    TPublisher<T> p(t);
    publish(p);
    return t;
  }();
  return &table;
}

// ---------------------------------------------------------------------------
// Looking up and using

// By name, case-insensitive, the most derived declaration first; nil when none.
const TPropInfo* GetPropInfo(const TClassInfo& cls, std::wstring_view name);
const TPropInfo* GetPropInfo(const TObject* instance, std::wstring_view name);
// Every published property, ancestors' first; a redeclared one stands where
// the ancestor declared it.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& cls);
const TPublishedMethod* FindPublishedMethod(const TClassInfo& cls, std::wstring_view name);
const TPublishedField* FindPublishedField(const TClassInfo& cls, std::wstring_view name);

// Typed access. Reading a property of another kind, or writing a read-only
// one, raises EPropertyError; an ordinal outside the property's range raises
// EPropertyConvertError "Invalid property value".
int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop);
void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value);
// Narrow and wide strings convert through code page 936 (the ANSI code page).
std::string GetStrProp(const TObject* instance, const TPropInfo& prop);
void SetStrProp(TObject* instance, const TPropInfo& prop, const std::string& value);
std::wstring GetWideStrProp(const TObject* instance, const TPropInfo& prop);
void SetWideStrProp(TObject* instance, const TPropInfo& prop, const std::wstring& value);
TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop);
// The value must be nil or of the property's class.
void SetObjectProp(TObject* instance, const TPropInfo& prop, TObject* value);
template <typename S>
Closure<S> GetMethodProp(const TObject* instance, const TPropInfo& prop)
{
  Closure<S> c;
  if (prop.kind != TTypeKind::tkMethod || prop.methodType != typeid(Closure<S>))
    throw EPropertyError(L"Invalid property type: " + prop.name);
  prop.getMethod(instance, &c);
  return c;
}
template <typename S>
void SetMethodProp(TObject* instance, const TPropInfo& prop, const Closure<S>& value)
{
  if (prop.kind != TTypeKind::tkMethod || prop.methodType != typeid(Closure<S>))
    throw EPropertyError(L"Invalid property type: " + prop.name);
  if (!prop.setMethod) throw EPropertyError(L"Property " + prop.name + L" is read-only");
  prop.setMethod(instance, &value);
}
// Binds the event property of target to instance's published method.
// EPropertyConvertError when the method's signature differs from the event's.
void BindMethodProp(TObject* target, const TPropInfo& prop, TObject* instance, const TPublishedMethod& method);

// Whether the property is written to layouts (its stored test; true without).
bool IsStoredProp(const TObject* instance, const TPropInfo& prop);
// Whether an ordinal property holds its declared default.
bool IsDefaultPropValue(const TObject* instance, const TPropInfo& prop);

// The value as text: integers in decimal (or their ident when the property
// names values), enumerations and booleans by name, sets as "a,b", strings
// as they are, objects by component name (empty for nil), events empty.
std::wstring GetPropText(const TObject* instance, const TPropInfo& prop);
// Sets from text: integers by StrToInt or ident, enumerations and booleans
// by name, sets as "[a,b]" or "a,b", strings as they are, a single wide
// character; EPropertyConvertError "Invalid property value" for text that
// does not fit, EPropertyError for object and event properties.
void SetPropText(TObject* instance, const TPropInfo& prop, std::wstring_view text);

// By property name; missing properties raise EPropertyError.
std::wstring GetPropText(const TObject* instance, std::wstring_view name);
void SetPropText(TObject* instance, std::wstring_view name, std::wstring_view text);

// Clears the owner's published field that refers to component (called as a
// component leaves its owner).
void ClearPublishedReference(TObject* owner, TComponent* component);
