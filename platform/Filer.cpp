/*
 * Reads and writes components in the binary stored form. TReader walks the stream's property lists
 * and child lists, creates children by class name through registered factories and sets published
 * properties through their type info. It hands component references and the Loaded calls to a
 * TLoadSession so that they run once every component of the reading exists. TWriter emits the same
 * form from each object's published property list and its DefineProperties. Dotted property names
 * link the two sides: the writer builds them with prefix_ for nested persistent objects, and the
 * reader walks them back through class-typed properties.
 */
#include "platform/Filer.h"

#include <algorithm>
#include <cstring>

namespace {

// Compared byte for byte by ReadSignature and written by WriteSignature; it has no terminator, so
// exactly 4 bytes are used.
const char kSignature[4] = {'K', 'S', 'F', '1'};

std::string ToUtf8(std::wstring_view s)
{
  return WideToString(s, CP_UTF8);
}

std::wstring FromUtf8(std::string_view s)
{
  return StringToWide(s, CP_UTF8);
}

bool IsIntegerValue(TValueType t)
{
  return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64;
}

bool IsStringValue(TValueType t)
{
  return t == vaString || t == vaWString || t == vaUTF8String;
}

// "Name" or "RootName.Name": a component of root, or root itself.
TComponent* FindReference(TComponent* root, std::wstring_view name)
{
  // At most one dot is allowed, and the part before it must be root's name. With root "Form1":
  // "Form1.Button1" looks up Button1, "Other.Button1" gives nullptr, and "Form1.A.B" gives nullptr
  // because "A.B" still holds a dot.
  size_t dot = name.find(L'.');
  if (dot != std::wstring_view::npos) {
    if (!SameText(name.substr(0, dot), root->Name())) return nullptr;
    name = name.substr(dot + 1);
  }
  if (name.empty() || name.find(L'.') != std::wstring_view::npos) return nullptr;
  if (SameText(name, root->Name())) return root;
  return root->FindComponent(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// TLoadSession

TLoadSession::~TLoadSession()
{
  Abandon();
}

void TLoadSession::AddLoaded(TComponent* component)
{
  // Linear search, so each component is told Loaded once even if a reading adds it twice (the
  // root, or an inherited component found again).
  if (std::find(loaded_.begin(), loaded_.end(), component) == loaded_.end()) loaded_.push_back(component);
}

void TLoadSession::AddFixup(TComponent* root, TObject* instance, const TPropInfo* prop, std::wstring name)
{
  fixups_.push_back(Fixup{root, instance, prop, std::move(name)});
}

void TLoadSession::Finish()
{
  // All references are resolved before any Loaded call. A name that finds nothing, or finds a
  // component of the wrong class, abandons the whole session and rethrows, so no Loaded runs.
  try {
    for (const Fixup& f : fixups_) {
      TComponent* target = FindReference(f.root, f.name);
      if (!target) throw EReadError(L"Unresolved reference to '" + f.name + L"'");
      if (!target->ClassInfo().InheritsFrom(*f.prop->classType)) TReader::PropValueError();
      f.prop->setObj(f.instance, target);
    }
  } catch (...) {
    Abandon();
    throw;
  }
  fixups_.clear();
  // Swapped out so that loaded_ is empty while Loaded runs. A component whose Loaded throws
  // therefore has its loading states cleared here by hand, because Abandon can no longer reach it.
  std::vector<TComponent*> loaded;
  loaded.swap(loaded_);
  std::exception_ptr first;
  for (TComponent* c : loaded) {
    try {
      c->Loaded();
    } catch (...) {
      if (!first) first = std::current_exception();
      c->SetState(csLoading | csReading, false);
    }
  }
  if (first) std::rethrow_exception(first);
}

void TLoadSession::Abandon()
{
  // Clears csLoading and csReading on every pending component, so none is left marked as loading
  // after a failed reading.
  for (TComponent* c : loaded_) c->SetState(csLoading | csReading, false);
  loaded_.clear();
  fixups_.clear();
}

// ---------------------------------------------------------------------------
// TReader

TReader::TReader(TStream& stream, TLoadSession* session) : TFiler(stream), session_(session) {}

void TReader::PropValueError()
{
  throw EReadError(L"Invalid property value");
}

uint8_t TReader::ReadByte()
{
  uint8_t b = 0;
  stream_.ReadBuffer(&b, 1);
  return b;
}

int64_t TReader::Remaining()
{
  // Lets counts be checked against the bytes left before a buffer of that size is allocated.
  return stream_.Size() - stream_.Position();
}

uint32_t TReader::ReadCount()
{
  uint32_t n = 0;
  stream_.ReadBuffer(&n, 4);
  // n is widened to int64 for the comparison, so a corrupt count larger than the rest of the
  // stream fails here instead of allocating a huge string or vector.
  if (n > Remaining()) throw EReadError(L"Stream read error");
  return n;
}

std::wstring TReader::ReadName()
{
  // A length byte of 0 gives an empty name, which set values use as their terminator.
  uint8_t len = ReadByte();
  std::string s(len, '\0');
  stream_.ReadBuffer(s.data(), len);
  return FromUtf8(s);
}

void TReader::ReadSignature()
{
  char sig[4];
  stream_.ReadBuffer(sig, 4);
  if (std::memcmp(sig, kSignature, 4) != 0) throw EFilerError(L"Invalid stream format");
}

TValueType TReader::NextValue()
{
  TValueType t = ReadValue();
  // Peeks by reading the type byte and seeking back one, so the stream must support relative
  // seeks.
  stream_.Seek(-1, soCurrent);
  return t;
}

TValueType TReader::ReadValue()
{
  return static_cast<TValueType>(ReadByte());
}

bool TReader::EndOfList()
{
  // Only peeks; the caller consumes the vaNull terminator with ReadListEnd.
  return NextValue() == vaNull;
}

void TReader::ReadListBegin()
{
  if (ReadValue() != vaList) PropValueError();
}

void TReader::ReadListEnd()
{
  if (ReadValue() != vaNull) PropValueError();
}

bool TReader::ReadBoolean()
{
  TValueType t = ReadValue();
  if (t == vaTrue) return true;
  if (t == vaFalse) return false;
  // PropValueError is [[noreturn]], so no value has to be returned on this path.
  PropValueError();
}

int64_t TReader::ReadInt64()
{
  switch (ReadValue()) {
    case vaInt8: {
      int8_t v;
      stream_.ReadBuffer(&v, 1);
      return v;
    }
    case vaInt16: {
      int16_t v;
      stream_.ReadBuffer(&v, 2);
      return v;
    }
    case vaInt32: {
      int32_t v;
      stream_.ReadBuffer(&v, 4);
      return v;
    }
    case vaInt64: {
      int64_t v;
      stream_.ReadBuffer(&v, 8);
      return v;
    }
    default:
      PropValueError();
  }
}

int32_t TReader::ReadInteger()
{
  int64_t v = ReadInt64();
  if (v < INT32_MIN || v > INT32_MAX) PropValueError();
  return static_cast<int32_t>(v);
}

double TReader::ReadFloat()
{
  // Integer kinds are accepted too, so a 3 stored as vaInt8 reads back as 3.0.
  if (NextValue() == vaDouble) {
    ReadValue();
    double v;
    stream_.ReadBuffer(&v, 8);
    return v;
  }
  return static_cast<double>(ReadInt64());
}

std::wstring TReader::ReadWideString()
{
  TValueType t = ReadValue();
  if (!IsStringValue(t)) PropValueError();
  uint32_t n = ReadCount();
  if (t == vaWString) {
    // The count is in 2-byte code units, so it is checked against half the bytes left: 10 bytes
    // left allow at most 5 units. The int64 product avoids 32-bit overflow.
    if (n > Remaining() / 2) throw EReadError(L"Stream read error");
    std::wstring s(n, L'\0');
    stream_.ReadBuffer(s.data(), int64_t(n) * 2);
    return s;
  }
  std::string bytes(n, '\0');
  stream_.ReadBuffer(bytes.data(), n);
  // vaString bytes are in the ANSI code page and are converted with the default page of
  // StringToWide.
  return t == vaUTF8String ? FromUtf8(bytes) : StringToWide(bytes);
}

std::string TReader::ReadString()
{
  // vaString bytes are returned untouched; every other string kind goes through the wide form and
  // is converted to ANSI.
  if (NextValue() == vaString) {
    ReadValue();
    uint32_t n = ReadCount();
    std::string bytes(n, '\0');
    stream_.ReadBuffer(bytes.data(), n);
    return bytes;
  }
  return WideToString(ReadWideString());
}

wchar_t TReader::ReadWideChar()
{
  TValueType t = NextValue();
  // An integer must lie in 0..0xFFFF. In string form an empty string gives 0, and more than one
  // character is rejected.
  if (IsIntegerValue(t)) {
    int64_t v = ReadInt64();
    if (v < 0 || v > 0xFFFF) PropValueError();
    return static_cast<wchar_t>(v);
  }
  std::wstring s = ReadWideString();
  if (s.size() > 1) PropValueError();
  return s.empty() ? L'\0' : s[0];
}

std::wstring TReader::ReadIdent()
{
  // Maps the three special kinds back to text, mirroring WriteIdent, so "true" written in any case
  // reads back as "True".
  switch (ReadValue()) {
    case vaIdent:
      return ReadName();
    case vaFalse:
      return L"False";
    case vaTrue:
      return L"True";
    case vaNil:
      return L"nil";
    default:
      PropValueError();
  }
}

std::vector<uint8_t> TReader::ReadBinary()
{
  if (ReadValue() != vaBinary) PropValueError();
  uint32_t n = ReadCount();
  std::vector<uint8_t> data(n);
  stream_.ReadBuffer(data.data(), n);
  return data;
}

// Consumes exactly one value of any kind, recursing into lists and collection items. An unknown
// type byte has only been peeked when EFilerError is thrown.
void TReader::SkipValue()
{
  TValueType t = NextValue();
  switch (t) {
    case vaNull:
      ReadValue();
      return;
    case vaList:
      ReadValue();
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      ReadInt64();
      return;
    case vaDouble:
      ReadFloat();
      return;
    case vaString:
    case vaWString:
    case vaUTF8String:
      ReadWideString();
      return;
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil:
      ReadIdent();
      return;
    case vaBinary:
      ReadBinary();
      return;
    case vaSet:
      ReadValue();
      // Set member names run until an empty name.
      while (!ReadName().empty()) {
      }
      return;
    case vaCollection:
      ReadValue();
      while (!EndOfList()) {
        if (IsIntegerValue(NextValue())) ReadInt64();
        ReadListBegin();
        while (!EndOfList()) {
          ReadName();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
  }
  throw EFilerError(L"Invalid stream format");
}

void TReader::DefineProperty(const std::wstring& name, const TReaderProc& read, const TWriterProc&, bool)
{
  // Only the first DefineProperty whose name matches the property being read consumes the value;
  // hasData and the write proc play no part in reading. propFound_ tells ReadProperty that the
  // name was claimed.
  if (propFound_ || !read || !SameText(name, propName_)) return;
  propFound_ = true;
  read(*this);
}

void TReader::DefineBinaryProperty(const std::wstring& name, const TStreamProc& read, const TStreamProc&, bool)
{
  if (propFound_ || !read || !SameText(name, propName_)) return;
  propFound_ = true;
  if (ReadValue() != vaBinary) PropValueError();
  uint32_t n = ReadCount();
  // The bytes are copied into their own memory stream positioned at 0, so the read proc sees only
  // this value.
  TMemoryStream data;
  data.SetSize(n);
  stream_.ReadBuffer(data.Memory(), n);
  data.SetPosition(0);
  read(data);
}

void TReader::ReadRootComponent(TComponent* root)
{
  // Without a shared session a local one is used. Restore puts the previous session_ back on every
  // exit, so the reader never keeps a pointer to the destroyed local; if an exception escapes, the
  // local's destructor abandons what is pending.
  TLoadSession own;
  TLoadSession* outer = session_;
  if (!session_) session_ = &own;
  struct Restore {
    TReader* r;
    TLoadSession* s;
    ~Restore() { r->session_ = s; }
  } restore{this, outer};

  root_ = root;
  ReadSignature();
  // The root's kind, order and class name are read only to pass over them, because root already
  // exists.
  ReadByte();  // kind
  int32_t order;
  stream_.ReadBuffer(&order, 4);
  ReadName();  // class
  std::wstring name = ReadName();
  // The stored name is applied only when root has none.
  if (!name.empty() && root->Name().empty()) root->SetName(name);
  root->SetState(csLoading | csReading, true);
  session_->AddLoaded(root);
  ReadProperties(root);
  ReadChildren(root);
  // csReading ends with the root's subtree; csLoading stays set until the session's Loaded pass or
  // Abandon.
  root->SetState(csReading, false);
  // With an outer session the caller decides when to finish, so references may point into
  // components read by later readings.
  if (session_ == &own) own.Finish();
}

void TReader::ReadProperties(TPersistent* instance)
{
  while (!EndOfList()) ReadProperty(instance, ReadName());
  ReadListEnd();
}

void TReader::ReadProperty(TPersistent* instance, const std::wstring& path)
{
  // Builds the "does not exist" error; a bad intermediate step reports the full path, an unknown
  // last step only its own name.
  auto missing = [](std::wstring_view name) -> EReadError {
    return EReadError(L"Property " + std::wstring(name) + L" does not exist");
  };
  TObject* object = instance;
  std::wstring_view rest = path;
  // For "Font.Color", Font must be a class-typed property with a non-null object; Color is then
  // set on that object.
  for (size_t dot; (dot = rest.find(L'.')) != std::wstring_view::npos;) {
    const TPropInfo* p = GetPropInfo(object, rest.substr(0, dot));
    if (!p || p->kind != TTypeKind::tkClass) throw missing(path);
    object = p->getObj(object);
    if (!object) throw missing(path);
    rest.remove_prefix(dot + 1);
  }
  if (const TPropInfo* p = GetPropInfo(object, rest)) {
    ReadPropValue(object, *p);
    return;
  }
  if (object->Is<TPersistent>()) {
    // If no published property matches, the name is offered to DefineProperties; the state is
    // reset afterwards so a later property starts unclaimed.
    propName_ = rest;
    propFound_ = false;
    static_cast<TPersistent*>(object)->DefineProperties(*this);
    bool found = propFound_;
    propName_.clear();
    propFound_ = false;
    if (found) return;
  }
  throw missing(rest);
}

void TReader::ReadOrdinal(TObject* instance, const TPropInfo& prop)
{
  TValueType t = NextValue();
  int64_t v = 0;
  switch (prop.kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      // Integer properties take a number or an identifier mapped through prop.idents; an unknown
      // identifier is an invalid value.
      if (IsIntegerValue(t)) {
        v = ReadInt64();
      } else if (t == vaIdent) {
        int32_t named;
        if (!IdentToInt(prop.idents, ReadIdent(), named)) PropValueError();
        v = named;
      } else {
        PropValueError();
      }
      break;
    case TTypeKind::tkWChar:
      v = static_cast<uint16_t>(ReadWideChar());
      break;
    case TTypeKind::tkBool:
      v = ReadBoolean() ? 1 : 0;
      break;
    case TTypeKind::tkEnumeration: {
      if (t != vaIdent) PropValueError();
      int e = prop.enumType->ValueOf(ReadIdent());
      if (e < 0) PropValueError();
      v = e;
      break;
    }
    case TTypeKind::tkSet: {
      if (ReadValue() != vaSet) PropValueError();
      // Set members become bits: members with indices 0 and 2 give v = 5. Indices of 32 or more
      // cannot fit and are rejected.
      for (std::wstring m = ReadName(); !m.empty(); m = ReadName()) {
        int e = prop.enumType->ValueOf(m);
        if (e < 0 || e >= 32) PropValueError();
        v |= int64_t(1) << e;
      }
      break;
    }
    default:
      PropValueError();
  }
  // A conversion failure in the setter is reported as the usual invalid-value EReadError.
  try {
    SetOrdProp(instance, prop, v);
  } catch (const EPropertyConvertError&) {
    PropValueError();
  }
}

void TReader::ReadPropValue(TObject* instance, const TPropInfo& prop)
{
  if (prop.IsOrdinal()) {
    // The read-only check comes before the value is read; the exception ends the reading anyway.
    if (!prop.setOrd) throw EReadError(L"Property " + prop.name + L" is read-only");
    ReadOrdinal(instance, prop);
    return;
  }
  TValueType t = NextValue();
  switch (prop.kind) {
    case TTypeKind::tkString:
      if (!IsStringValue(t)) PropValueError();
      if (!prop.setStr) throw EReadError(L"Property " + prop.name + L" is read-only");
      prop.setStr(instance, ReadString());
      return;
    case TTypeKind::tkWString:
      if (!IsStringValue(t)) PropValueError();
      if (!prop.setWStr) throw EReadError(L"Property " + prop.name + L" is read-only");
      prop.setWStr(instance, ReadWideString());
      return;
    case TTypeKind::tkClass:
      if (t == vaNil) {
        ReadValue();
        if (!prop.setObj) PropValueError();
        prop.setObj(instance, nullptr);
      } else if (t == vaIdent) {
        std::wstring name = ReadIdent();
        if (!prop.setObj || !prop.classType->InheritsFrom(TComponent::StaticClassInfo())) PropValueError();
        session_->AddFixup(root_, instance, &prop, name);
      } else if (t == vaCollection) {
        ReadValue();
        TObject* c = prop.getObj(instance);
        if (!c || !c->Is<TCollection>()) PropValueError();
        ReadCollection(static_cast<TCollection*>(c));
      } else {
        PropValueError();
      }
      return;
    case TTypeKind::tkMethod: {
      if (!prop.setMethod) PropValueError();
      if (t == vaNil) {
        ReadValue();
        prop.clearMethod(instance);
        return;
      }
      if (t != vaIdent) PropValueError();
      std::wstring name = ReadIdent();
      // Handlers are looked up by name among the root class's published methods; the method type
      // must match the event's type exactly.
      const TPublishedMethod* m = root_ ? FindPublishedMethod(root_->ClassInfo(), name) : nullptr;
      if (!m) throw EMethodNotFound(L"Method '" + name + L"' not found");
      if (m->type != prop.methodType) PropValueError();
      m->bind(root_, instance, prop);
      return;
    }
    default:
      PropValueError();
  }
}

void TReader::ReadCollection(TCollection* collection)
{
  // BeginUpdate is paired with EndUpdate on success and on failure.
  collection->BeginUpdate();
  try {
    // Existing items are cleared only if the stream holds at least one item; an empty item list
    // leaves the collection as it was.
    if (!EndOfList()) collection->Clear();
    while (!EndOfList()) {
      if (IsIntegerValue(NextValue())) ReadInt64();  // the item's order: items come in order anyway
      ReadListBegin();
      TCollectionItem* item = collection->Add();
      while (!EndOfList()) ReadProperty(item, ReadName());
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    collection->EndUpdate();
    throw;
  }
  collection->EndUpdate();
}

void TReader::ReadChildren(TComponent* parent)
{
  while (!EndOfList()) ReadComponent(parent);
  ReadListEnd();
}

void TReader::ReadComponent(TComponent* parent)
{
  uint8_t kind = ReadByte();
  // Only kinds 1 to 3 are valid. The order value is read and not used.
  if (kind < fkObject || kind > fkInline) throw EFilerError(L"Invalid stream format");
  int32_t order;
  stream_.ReadBuffer(&order, 4);
  std::wstring className = ReadName();
  std::wstring name = ReadName();

  TComponent* c;
  // An inherited entry names a component the root already holds; nothing is created and it is not
  // reparented.
  if (kind == fkInherited) {
    c = root_->FindComponent(name);
    if (!c) throw EFilerError(L"Ancestor for '" + name + L"' not found");
  } else {
    TComponentFactory factory = FindComponentFactory(className);
    if (!factory) throw EClassNotFound(L"Class " + className + L" not found");
    // A second component of the same name is rejected. If root has a published field of that name,
    // the field's class must accept the stored class before anything is created.
    if (!name.empty() && root_->FindComponent(name))
      throw EComponentError(L"A component named " + name + L" already exists");
    const TPublishedField* field = name.empty() ? nullptr : FindPublishedField(root_->ClassInfo(), name);
    const TClassInfo* cls = FindClassInfo(className);
    if (field && !cls->InheritsFrom(*field->classType))
      throw EFilerError(L"Field " + name + L" cannot hold a " + className);
    c = factory(root_);
    // Loading before it is named: setters may tell a layout from a user.
    c->SetState(csLoading | csReading, true);
    c->SetName(name);
    if (field) field->set(root_, c);
  }
  // Set again so the inherited path gets the states too. AddLoaded ignores a repeat.
  c->SetState(csLoading | csReading, true);
  session_->AddLoaded(c);
  if (kind != fkInherited) c->SetParentComponent(parent);
  ReadProperties(c);
  ReadChildren(c);
  c->SetState(csReading, false);
}

// ---------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream& stream) : TFiler(stream) {}

void TWriter::WriteSignature()
{
  WriteBytes(kSignature, 4);
}

void TWriter::WriteRootComponent(TComponent* root)
{
  // root_ decides how component references are qualified and where event handler names are looked
  // up.
  root_ = root;
  WriteSignature();
  WriteComponent(root);
}

void TWriter::WriteComponentHeader(TFilerKind kind, int32_t order, const std::wstring& className,
                                   const std::wstring& name)
{
  uint8_t k = kind;
  WriteBytes(&k, 1);
  WriteBytes(&order, 4);
  WriteName(className);
  WriteName(name);
}

void TWriter::WriteComponent(TComponent* component)
{
  // Every component is written as fkObject with order -1; no ancestor comparison is made here.
  WriteComponentHeader(fkObject, -1, component->ClassName(), component->Name());
  WriteProperties(component);
  // The first terminator ends the property list, the second the children that GetChildren reports
  // for root_.
  WriteListEnd();
  component->GetChildren([this](TComponent* c) { WriteComponent(c); }, root_);
  WriteListEnd();
}

void TWriter::WriteProperties(TPersistent* instance)
{
  for (const TPropInfo* p : GetPropList(instance->ClassInfo()))
    if (IsStoredProp(instance, *p)) WriteProperty(instance, *p);
  instance->DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo& prop)
{
  if (prop.IsOrdinal()) {
    // An ordinal with no setter, or one equal to its default, is not written, so reading leaves
    // the default in place.
    if (!prop.setOrd || IsDefaultPropValue(instance, prop)) return;
    int64_t v = prop.getOrd(instance);
    WritePropName(prop.name);
    switch (prop.kind) {
      case TTypeKind::tkBool:
        WriteBoolean(v != 0);
        break;
      case TTypeKind::tkWChar:
        // A character of 0 is written as an empty string, which ReadWideChar turns back into 0.
        WriteWideString(v ? std::wstring(1, static_cast<wchar_t>(v)) : std::wstring());
        break;
      case TTypeKind::tkEnumeration:
        WriteIdent(prop.enumType->NameOf(v));
        break;
      case TTypeKind::tkSet: {
        std::vector<std::wstring> members;
        // Only bits below both the enum's count and 32 are named.
        for (int i = 0; i < prop.enumType->Count() && i < 32; ++i)
          if (v & (int64_t(1) << i)) members.push_back(prop.enumType->names[static_cast<size_t>(i)]);
        WriteSet(members);
        break;
      }
      default: {
        std::wstring ident;
        // An integer with a matching identifier in prop.idents is written by that name, otherwise
        // in the smallest integer kind.
        if (!prop.idents.empty() && v >= INT32_MIN && v <= INT32_MAX &&
            IntToIdent(prop.idents, static_cast<int32_t>(v), ident))
          WriteIdent(ident);
        else
          WriteInteger(v);
      }
    }
    return;
  }
  switch (prop.kind) {
    case TTypeKind::tkString: {
      if (!prop.setStr) return;
      std::string s = prop.getStr(instance);
      // Empty strings are not written; reading then leaves the property's current value.
      if (s.empty()) return;
      WritePropName(prop.name);
      WriteString(s);
      return;
    }
    case TTypeKind::tkWString: {
      if (!prop.setWStr) return;
      std::wstring s = prop.getWStr(instance);
      if (s.empty()) return;
      WritePropName(prop.name);
      // All-ASCII text is stored one byte per character as vaString; ReadWideString converts it
      // back.
      if (std::all_of(s.begin(), s.end(), [](wchar_t c) { return c < 0x80; }))
        WriteString(WideToString(s));
      else
        WriteWideString(s);
      return;
    }
    case TTypeKind::tkClass: {
      TObject* o = prop.getObj(instance);
      if (!o) return;
      if (prop.setObj && o->Is<TComponent>()) {
        auto* c = static_cast<TComponent*>(o);
        // An unnamed component cannot be referred to by name, so the property is left out. A
        // reference owned by another component is written as "OwnerName.Name", which FindReference
        // resolves only when that owner is the reading's root.
        if (c->Name().empty()) return;
        WritePropName(prop.name);
        if (c == root_ || c->Owner() == root_ || !c->Owner())
          WriteIdent(c->Name());
        else
          WriteIdent(c->Owner()->Name() + L"." + c->Name());
      } else if (o->Is<TCollection>()) {
        auto* c = static_cast<TCollection*>(o);
        if (c->Count() == 0) return;
        WritePropName(prop.name);
        WriteValue(vaCollection);
        // Items are written with an empty prefix, each as a list of properties with no order
        // value, and the whole collection ends with vaNull, matching ReadCollection.
        std::wstring saved = prefix_;
        prefix_.clear();
        for (int i = 0; i < c->Count(); ++i) {
          WriteListBegin();
          WriteProperties(c->Items(i));
          WriteListEnd();
        }
        prefix_ = saved;
        WriteListEnd();
      } else if (o->Is<TPersistent>()) {
        std::wstring saved = prefix_;
        // Nested properties are written flat with a dotted prefix, such as "Font.Color", which
        // ReadProperty walks back.
        prefix_ += prop.name + L".";
        WriteProperties(static_cast<TPersistent*>(o));
        prefix_ = saved;
      }
      return;
    }
    case TTypeKind::tkMethod: {
      if (!prop.setMethod || !root_ || !prop.methodAssigned(instance)) return;
      // The root class and its ancestors are searched for a published method of the event's type
      // that matches the assigned handler; if none matches, nothing is written.
      for (const TClassInfo* c = &root_->ClassInfo(); c; c = c->parent) {
        const TPropTable* t = c->published ? c->published() : nullptr;
        if (!t) continue;
        for (const TPublishedMethod& m : t->methods)
          if (m.type == prop.methodType && m.matches(root_, instance, prop)) {
            WritePropName(prop.name);
            WriteIdent(m.name);
            return;
          }
      }
      return;
    }
    default:
      return;
  }
}

void TWriter::WriteValue(TValueType type)
{
  uint8_t b = type;
  WriteBytes(&b, 1);
}

void TWriter::WriteInteger(int64_t value)
{
  // The value goes into the smallest kind that holds it: -128 fits vaInt8, while 200 exceeds 127
  // and becomes vaInt16 with 2 bytes.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(vaInt8);
    int8_t v = static_cast<int8_t>(value);
    WriteBytes(&v, 1);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(vaInt16);
    int16_t v = static_cast<int16_t>(value);
    WriteBytes(&v, 2);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(vaInt32);
    int32_t v = static_cast<int32_t>(value);
    WriteBytes(&v, 4);
  } else {
    WriteValue(vaInt64);
    WriteBytes(&value, 8);
  }
}

void TWriter::WriteFloat(double value)
{
  WriteValue(vaDouble);
  WriteBytes(&value, 8);
}

void TWriter::WriteString(const std::string& value)
{
  WriteValue(vaString);
  uint32_t n = static_cast<uint32_t>(value.size());
  WriteBytes(&n, 4);
  WriteBytes(value.data(), n);
}

void TWriter::WriteWideString(const std::wstring& value)
{
  WriteValue(vaWString);
  uint32_t n = static_cast<uint32_t>(value.size());
  WriteBytes(&n, 4);
  WriteBytes(value.data(), size_t(n) * 2);
}

void TWriter::WriteUTF8String(const std::string& utf8)
{
  WriteValue(vaUTF8String);
  uint32_t n = static_cast<uint32_t>(utf8.size());
  WriteBytes(&n, 4);
  WriteBytes(utf8.data(), n);
}

void TWriter::WriteIdent(const std::wstring& ident)
{
  // The comparison ignores case, so "TRUE" is also stored as vaTrue.
  if (SameText(ident, L"False")) {
    WriteValue(vaFalse);
  } else if (SameText(ident, L"True")) {
    WriteValue(vaTrue);
  } else if (SameText(ident, L"nil")) {
    WriteValue(vaNil);
  } else {
    WriteValue(vaIdent);
    WriteName(ident);
  }
}

void TWriter::WriteSet(const std::vector<std::wstring>& members)
{
  WriteValue(vaSet);
  for (const std::wstring& m : members) WriteName(m);
  // The empty name ends the member list.
  WriteName(L"");
}

void TWriter::WriteBinary(const void* data, size_t size)
{
  WriteValue(vaBinary);
  uint32_t n = static_cast<uint32_t>(size);
  WriteBytes(&n, 4);
  WriteBytes(data, size);
}

void TWriter::WriteName(const std::wstring& name)
{
  std::string s = ToUtf8(name);
  // The length is one byte, so names over 255 UTF-8 bytes are refused: 100 two-byte letters (200
  // bytes) fit, 130 (260 bytes) do not.
  if (s.size() > 255) throw EWriteError(L"Name too long: " + name);
  uint8_t n = static_cast<uint8_t>(s.size());
  WriteBytes(&n, 1);
  WriteBytes(s.data(), n);
}

void TWriter::WritePropName(const std::wstring& name)
{
  WriteName(prefix_ + name);
}

void TWriter::DefineProperty(const std::wstring& name, const TReaderProc&, const TWriterProc& write, bool hasData)
{
  // Written only when the owner reports data and gives a write proc; the name carries the current
  // prefix.
  if (!hasData || !write) return;
  WritePropName(name);
  write(*this);
}

void TWriter::DefineBinaryProperty(const std::wstring& name, const TStreamProc&, const TStreamProc& write, bool hasData)
{
  if (!hasData || !write) return;
  // The data go to a memory stream first so their size is known before the length is written.
  TMemoryStream data;
  write(data);
  WritePropName(name);
  WriteBinary(data.Memory(), static_cast<size_t>(data.Size()));
}
