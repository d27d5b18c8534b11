/*
 * Looks up and uses the published property tables. Lookups walk a class and its parents through
 * TableOf and match names case-insensitively. The typed getters and setters check an entry's kind,
 * its setter and its range, then call the entry's stored function objects. GetPropText and
 * SetPropText switch on the kind, parse enumerations, sets and idents, and write through
 * SetOrdProp or SetWideStrProp so the same checks apply. A wrong kind, a read-only property or a
 * missing property raises EPropertyError; bad input raises EPropertyConvertError.
 */
#include "platform/TypInfo.h"

#include <algorithm>

namespace {

// A class without a published callback has no table; callers read nullptr as nothing declared at
// this level and go on to the parent.
const TPropTable* TableOf(const TClassInfo* c)
{
  return c->published ? c->published() : nullptr;
}

[[noreturn]] void InvalidValue()
{
  throw EPropertyConvertError(L"Invalid property value");
}

[[noreturn]] void InvalidType(const TPropInfo& prop)
{
  throw EPropertyError(L"Invalid property type: " + prop.name);
}

[[noreturn]] void ReadOnly(const TPropInfo& prop)
{
  throw EPropertyError(L"Property " + prop.name + L" is read-only");
}

}  // namespace

// ---------------------------------------------------------------------------
// Enumerations, sets, idents

TEnumInfo::TEnumInfo(const wchar_t* typeName, std::wstring_view commaNames) : name(typeName)
{
  // Each comma-separated part is cut at '=' and trimmed, and empty parts are dropped, so a name's
  // ordinal is its position in the list: "alNone, alTop" gives alNone=0, alTop=1.
  while (!commaNames.empty()) {
    size_t comma = commaNames.find(L',');
    std::wstring_view part = commaNames.substr(0, comma);
    size_t eq = part.find(L'=');
    if (eq != std::wstring_view::npos) part = part.substr(0, eq);
    std::wstring item = Trim(part);
    if (!item.empty()) names.push_back(item);
    if (comma == std::wstring_view::npos) break;
    commaNames.remove_prefix(comma + 1);
  }
}

const std::wstring& TEnumInfo::NameOf(int64_t ordinal) const
{
  // A static empty string lets out-of-range ordinals, negative ones included, still return a
  // reference.
  static const std::wstring empty;
  return ordinal >= 0 && ordinal < Count() ? names[static_cast<size_t>(ordinal)] : empty;
}

int TEnumInfo::ValueOf(std::wstring_view ident) const
{
  // A linear scan where the first case-insensitive match wins.
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], ident)) return static_cast<int>(i);
  return -1;
}

std::wstring SetToString(const TEnumInfo& element, uint32_t bits, bool brackets)
{
  std::wstring s;
  // Only the first 32 members fit in the bits, and bits past Count() are ignored: bits 0b101 over
  // names a,b,c give "a,c".
  for (int i = 0; i < element.Count() && i < 32; ++i) {
    if (!(bits & (uint32_t(1) << i))) continue;
    if (!s.empty()) s += L',';
    s += element.names[static_cast<size_t>(i)];
  }
  return brackets ? L"[" + s + L"]" : s;
}

uint32_t StringToSet(const TEnumInfo& element, std::wstring_view text)
{
  std::wstring t = Trim(text);
  std::wstring_view v = t;
  // The brackets are optional, but an opening '[' needs a closing ']': "[a" and "[" both throw,
  // while "[]" and "" both give 0.
  if (!v.empty() && v.front() == L'[') {
    if (v.back() != L']') InvalidValue();
    v = v.substr(1, v.size() - 2);
  }
  uint32_t bits = 0;
  // Each item is trimmed before lookup: "[a, c]" over a,b,c gives 0b101. An empty item before a
  // comma throws (",a", "a,,b"), but a single trailing comma ("a,") is accepted.
  while (true) {
    size_t comma = v.find(L',');
    std::wstring item = Trim(v.substr(0, comma));
    if (!item.empty()) {
      int ordinal = element.ValueOf(item);
      // An ordinal of 32 or more cannot be shifted into a uint32_t, so it is rejected like an
      // unknown name.
      if (ordinal < 0 || ordinal >= 32) InvalidValue();
      bits |= uint32_t(1) << ordinal;
    } else if (comma != std::wstring_view::npos) {
      InvalidValue();  // an empty member between commas
    }
    if (comma == std::wstring_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return bits;
}

bool IdentToInt(TIdentMap map, std::wstring_view ident, int32_t& value)
{
  // The first entry with that name wins.
  for (const TIdentMapEntry& e : map)
    if (SameText(e.name, ident)) {
      value = e.value;
      return true;
    }
  return false;
}

bool IntToIdent(TIdentMap map, int32_t value, std::wstring& ident)
{
  // The first entry with that value wins, so when a map holds aliases the earliest name is shown.
  for (const TIdentMapEntry& e : map)
    if (e.value == value) {
      ident = e.name;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// Entries

bool TPropInfo::IsOrdinal() const
{
  // These kinds all share getOrd/setOrd and an int64_t value, and only these carry min, max and
  // default.
  switch (kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkWChar:
    case TTypeKind::tkBool:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
      return true;
    default:
      return false;
  }
}

bool TPropInfo::Writable() const
{
  // Each kind is writable when its own setter exists; every ordinal kind uses setOrd.
  switch (kind) {
    case TTypeKind::tkString:
      return static_cast<bool>(setStr);
    case TTypeKind::tkWString:
      return static_cast<bool>(setWStr);
    case TTypeKind::tkClass:
      return static_cast<bool>(setObj);
    case TTypeKind::tkMethod:
      return static_cast<bool>(setMethod);
    default:
      return static_cast<bool>(setOrd);
  }
}

const TPropInfo* GetPropInfo(const TClassInfo& cls, std::wstring_view name)
{
  // Searching from the class itself upward lets a redeclaration in a descendant hide the
  // ancestor's entry.
  for (const TClassInfo* c = &cls; c; c = c->parent)
    if (const TPropTable* t = TableOf(c))
      for (const TPropInfo& p : t->properties)
        if (SameText(p.name, name)) return &p;
  return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* instance, std::wstring_view name)
{
  return instance ? GetPropInfo(instance->ClassInfo(), name) : nullptr;
}

std::vector<const TPropInfo*> GetPropList(const TClassInfo& cls)
{
  std::vector<const TClassInfo*> chain;
  // The chain is walked root first so ancestors' properties come first. A redeclared name
  // overwrites the earlier pointer in place, so it keeps its ancestor's position but uses the most
  // derived entry.
  for (const TClassInfo* c = &cls; c; c = c->parent) chain.push_back(c);
  std::vector<const TPropInfo*> list;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const TPropTable* t = TableOf(*it);
    if (!t) continue;
    for (const TPropInfo& p : t->properties) {
      auto same = std::find_if(list.begin(), list.end(), [&](const TPropInfo* q) { return SameText(q->name, p.name); });
      if (same != list.end())
        *same = &p;
      else
        list.push_back(&p);
    }
  }
  return list;
}

const TPublishedMethod* FindPublishedMethod(const TClassInfo& cls, std::wstring_view name)
{
  for (const TClassInfo* c = &cls; c; c = c->parent)
    if (const TPropTable* t = TableOf(c))
      for (const TPublishedMethod& m : t->methods)
        if (SameText(m.name, name)) return &m;
  return nullptr;
}

const TPublishedField* FindPublishedField(const TClassInfo& cls, std::wstring_view name)
{
  for (const TClassInfo* c = &cls; c; c = c->parent)
    if (const TPropTable* t = TableOf(c))
      for (const TPublishedField& f : t->fields)
        if (SameText(f.name, name)) return &f;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Typed access

int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop)
{
  if (!prop.IsOrdinal()) InvalidType(prop);
  return prop.getOrd(instance);
}

void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value)
{
  if (!prop.IsOrdinal()) InvalidType(prop);
  if (!prop.setOrd) ReadOnly(prop);
  // For a set, maxValue is the mask of valid members: with three members it is 7, so 8 fails.
  // Other ordinals use the inclusive range, for example 0..1 for bool.
  if (prop.kind == TTypeKind::tkSet) {
    if (value < 0 || (value & ~prop.maxValue) != 0) InvalidValue();
  } else if (value < prop.minValue || value > prop.maxValue) {
    InvalidValue();
  }
  prop.setOrd(instance, value);
}

std::string GetStrProp(const TObject* instance, const TPropInfo& prop)
{
  if (prop.kind == TTypeKind::tkString) return prop.getStr(instance);
  if (prop.kind == TTypeKind::tkWString) return WideToString(prop.getWStr(instance));
  // InvalidType never returns, so no return statement is needed after it.
  InvalidType(prop);
}

void SetStrProp(TObject* instance, const TPropInfo& prop, const std::string& value)
{
  if (prop.kind == TTypeKind::tkString) {
    if (!prop.setStr) ReadOnly(prop);
    prop.setStr(instance, value);
  } else if (prop.kind == TTypeKind::tkWString) {
    if (!prop.setWStr) ReadOnly(prop);
    prop.setWStr(instance, StringToWide(value));
  } else {
    InvalidType(prop);
  }
}

std::wstring GetWideStrProp(const TObject* instance, const TPropInfo& prop)
{
  if (prop.kind == TTypeKind::tkWString) return prop.getWStr(instance);
  if (prop.kind == TTypeKind::tkString) return StringToWide(prop.getStr(instance));
  InvalidType(prop);
}

void SetWideStrProp(TObject* instance, const TPropInfo& prop, const std::wstring& value)
{
  if (prop.kind == TTypeKind::tkWString) {
    if (!prop.setWStr) ReadOnly(prop);
    prop.setWStr(instance, value);
  } else if (prop.kind == TTypeKind::tkString) {
    if (!prop.setStr) ReadOnly(prop);
    prop.setStr(instance, WideToString(value));
  } else {
    InvalidType(prop);
  }
}

TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop)
{
  if (prop.kind != TTypeKind::tkClass) InvalidType(prop);
  return prop.getObj(instance);
}

void SetObjectProp(TObject* instance, const TPropInfo& prop, TObject* value)
{
  if (prop.kind != TTypeKind::tkClass) InvalidType(prop);
  if (!prop.setObj) ReadOnly(prop);
  // nullptr is always accepted; any other object must inherit from the property's declared class.
  if (value && !value->ClassInfo().InheritsFrom(*prop.classType)) InvalidValue();
  prop.setObj(instance, value);
}

void BindMethodProp(TObject* target, const TPropInfo& prop, TObject* instance, const TPublishedMethod& method)
{
  if (prop.kind != TTypeKind::tkMethod) InvalidType(prop);
  if (!prop.setMethod) ReadOnly(prop);
  // Both sides hold the typeid of a Closure type, so the method's signature must equal the event's
  // exactly.
  if (method.type != prop.methodType) InvalidValue();
  method.bind(instance, target, prop);
}

bool IsStoredProp(const TObject* instance, const TPropInfo& prop)
{
  // A property without a stored test is always written.
  return prop.stored ? prop.stored(instance) : true;
}

bool IsDefaultPropValue(const TObject* instance, const TPropInfo& prop)
{
  // Non-ordinal properties and those declared without Default() never count as holding their
  // default.
  return prop.IsOrdinal() && prop.defaultValue && prop.getOrd(instance) == *prop.defaultValue;
}

// ---------------------------------------------------------------------------
// As text

std::wstring GetPropText(const TObject* instance, const TPropInfo& prop)
{
  switch (prop.kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64: {
      int64_t v = prop.getOrd(instance);
      std::wstring ident;
      // Ident map entries hold int32_t values, so an ident is tried only for values in that range;
      // anything else is written in decimal.
      if (!prop.idents.empty() && v >= INT32_MIN && v <= INT32_MAX &&
          IntToIdent(prop.idents, static_cast<int32_t>(v), ident))
        return ident;
      return IntToStrW(v);
    }
    case TTypeKind::tkWChar: {
      int64_t v = prop.getOrd(instance);
      // Character 0 becomes the empty string, and SetPropText turns empty text back into 0.
      return v ? std::wstring(1, static_cast<wchar_t>(v)) : std::wstring();
    }
    case TTypeKind::tkBool:
      return prop.getOrd(instance) ? L"True" : L"False";
    case TTypeKind::tkEnumeration:
      return prop.enumType->NameOf(prop.getOrd(instance));
    case TTypeKind::tkSet:
      return SetToString(*prop.enumType, static_cast<uint32_t>(prop.getOrd(instance)));
    case TTypeKind::tkString:
      return StringToWide(prop.getStr(instance));
    case TTypeKind::tkWString:
      return prop.getWStr(instance);
    case TTypeKind::tkClass: {
      TObject* o = prop.getObj(instance);
      // A non-null object that is not a TComponent has no name to show, so it yields empty text,
      // just as nil does.
      return o && o->Is<TComponent>() ? static_cast<TComponent*>(o)->Name() : std::wstring();
    }
    case TTypeKind::tkMethod:
      return std::wstring();
  }
  return std::wstring();
}

void SetPropText(TObject* instance, const TPropInfo& prop, std::wstring_view text)
{
  switch (prop.kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64: {
      int32_t named = 0;
      int64_t v = 0;
      // Idents are tried before numbers. A named value still passes the range check in SetOrdProp.
      if (!prop.idents.empty() && IdentToInt(prop.idents, text, named))
        v = named;
      else if (!TryStrToInt64(text, v))
        InvalidValue();
      SetOrdProp(instance, prop, v);
      return;
    }
    case TTypeKind::tkWChar:
      // Only one UTF-16 unit is accepted. It is cast through uint16_t so the value stays within
      // 0..0xFFFF.
      if (text.size() > 1) InvalidValue();
      SetOrdProp(instance, prop, text.empty() ? 0 : static_cast<uint16_t>(text[0]));
      return;
    case TTypeKind::tkBool:
      // Only "True" and "False" are accepted, in any case; "1" and "0" are rejected.
      if (SameText(text, L"True"))
        SetOrdProp(instance, prop, 1);
      else if (SameText(text, L"False"))
        SetOrdProp(instance, prop, 0);
      else
        InvalidValue();
      return;
    case TTypeKind::tkEnumeration: {
      // The name is trimmed before lookup; an unknown name gives -1 and is rejected.
      int v = prop.enumType->ValueOf(Trim(text));
      if (v < 0) InvalidValue();
      SetOrdProp(instance, prop, v);
      return;
    }
    case TTypeKind::tkSet:
      SetOrdProp(instance, prop, StringToSet(*prop.enumType, text));
      return;
    case TTypeKind::tkString:
    case TTypeKind::tkWString:
      // Both string kinds go through the wide setter, which converts for narrow properties.
      SetWideStrProp(instance, prop, std::wstring(text));
      return;
    case TTypeKind::tkClass:
    case TTypeKind::tkMethod:
      // Object and event properties cannot be set from text.
      InvalidType(prop);
  }
}

namespace {

const TPropInfo& NeedProp(const TObject* instance, std::wstring_view name)
{
  // GetPropInfo returns nullptr for a null instance, so a null instance also reports the property
  // as missing.
  const TPropInfo* p = GetPropInfo(instance, name);
  if (!p) throw EPropertyError(L"Property " + std::wstring(name) + L" does not exist");
  return *p;
}

}  // namespace

std::wstring GetPropText(const TObject* instance, std::wstring_view name)
{
  return GetPropText(instance, NeedProp(instance, name));
}

void SetPropText(TObject* instance, std::wstring_view name, std::wstring_view text)
{
  SetPropText(instance, NeedProp(instance, name), text);
}

void ClearPublishedReference(TObject* owner, TComponent* component)
{
  // A component without a name cannot match any field.
  if (!owner || !component || component->Name().empty()) return;
  const TPublishedField* f = FindPublishedField(owner->ClassInfo(), component->Name());
  // The field is cleared only while it still points at this component, so a field that has been
  // reassigned is left alone.
  if (f && f->get(owner) == component) f->set(owner, nullptr);
}
