// Reading and writing components in the stored (binary) layout form:
// TReader builds components and sets their published properties, fixes up
// component references, binds events to the root's published methods by
// name and runs Loaded; TWriter writes the same form. Values that are not
// published properties are read and written by DefineProperties through
// TFiler::DefineProperty / DefineBinaryProperty.
//
// Layout text ("object Name: TClass ... end") is turned into this form by
// LayoutReader.h, which also reads a form's layout resource.
//
// The stored form: the signature "KSF1", then one component:
//   u8 kind (1 object, 2 inherited, 3 inline), i32 order (-1: none),
//   name class, name component, { name property, value }* u8 0,
//   { component }* u8 0
// where a name is u8 length + UTF-8 bytes and a value is a TValueType byte
// followed by its data (integers little-endian).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/Collections.h"
#include "platform/Objects.h"
#include "platform/Streams.h"

KESTR_EXCEPTION(EFilerError, EStreamError);
KESTR_EXCEPTION(EClassNotFound, EFilerError);
KESTR_EXCEPTION(EMethodNotFound, EFilerError);

enum TValueType : uint8_t {
  vaNull = 0,  // end of a list
  vaList = 1,  // values up to vaNull
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaDouble = 5,  // 8 bytes
  vaString = 6,  // u32 length + bytes in the ANSI code page
  vaIdent = 7,   // name
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,  // u32 length + bytes
  vaSet = 11,     // names up to an empty name
  vaNil = 13,
  vaCollection = 14,  // items (optional integer order, vaList, properties, 0) up to vaNull
  vaWString = 18,     // u32 count + UTF-16LE code units
  vaInt64 = 19,
  vaUTF8String = 20,  // u32 length + UTF-8 bytes
};

enum TFilerKind : uint8_t { fkObject = 1, fkInherited = 2, fkInline = 3 };

class TReader;
class TWriter;
using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

class TFiler : public TObject {
  KESTR_CLASS(TFiler, TObject)
public:
  explicit TFiler(TStream& stream) : stream_(stream) {}

  TStream& Stream() const { return stream_; }
  TComponent* Root() const { return root_; }
  // Writing: what the written object is compared with (nil: nothing).
  TPersistent* Ancestor() const { return ancestor_; }
  void SetAncestor(TPersistent* ancestor) { ancestor_ = ancestor; }
  // Reading: whether the data are an inherited form's ancestor layout.
  bool ReadingAncestor() const { return readingAncestor_; }
  void SetReadingAncestor(bool on) { readingAncestor_ = on; }

  // A stored value that is not a published property. Reading calls read
  // when the value read has that name; writing calls write when hasData.
  virtual void DefineProperty(const std::wstring& name, const TReaderProc& read, const TWriterProc& write,
                              bool hasData) = 0;
  // The same for raw bytes, handed over as a stream.
  virtual void DefineBinaryProperty(const std::wstring& name, const TStreamProc& read, const TStreamProc& write,
                                    bool hasData) = 0;

protected:
  TStream& stream_;
  TComponent* root_ = nullptr;
  TPersistent* ancestor_ = nullptr;
  bool readingAncestor_ = false;
};

// What one or more readings share until the components are complete:
// references to fix up and the components to tell Loaded, in reading order.
class TLoadSession {
public:
  TLoadSession() = default;
  TLoadSession(const TLoadSession&) = delete;
  TLoadSession& operator=(const TLoadSession&) = delete;
  // Drops what is pending (after a failure): clears the loading states.
  ~TLoadSession();

  void AddLoaded(TComponent* component);
  void AddFixup(TComponent* root, TObject* instance, const TPropInfo* prop, std::wstring name);
  // Sets every reference (EReadError for a name that names nothing), then
  // calls Loaded on each component in reading order. An exception from one
  // Loaded does not keep the others from theirs; the first is raised after.
  void Finish();

private:
  struct Fixup {
    TComponent* root;
    TObject* instance;
    const TPropInfo* prop;
    std::wstring name;
  };
  void Abandon();
  std::vector<TComponent*> loaded_;
  std::vector<Fixup> fixups_;
};

class TReader : public TFiler {
  KESTR_CLASS(TReader, TFiler)
public:
  // session: share fixups and the Loaded pass with other readings (nil: this
  // reading finishes its own).
  explicit TReader(TStream& stream, TLoadSession* session = nullptr);

  // Reads the stored component into root (which exists already): properties,
  // the components it holds (created by class name, owned by root), then
  // fixups and Loaded unless a session was given. On failure the components
  // made so far stay owned by root.
  void ReadRootComponent(TComponent* root);

  // -- Values, for DefineProperty readers
  TValueType NextValue();
  TValueType ReadValue();
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  bool ReadBoolean();
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadFloat();
  // Any string value; wide and UTF-8 ones are converted to the ANSI code page.
  std::string ReadString();
  // Any string value; ANSI ones are converted from the ANSI code page.
  std::wstring ReadWideString();
  // A string of at most one character (nothing gives 0), or an integer.
  wchar_t ReadWideChar();
  // An identifier (also True, False, nil).
  std::wstring ReadIdent();
  std::vector<uint8_t> ReadBinary();
  void SkipValue();

  // The name of the property being read.
  const std::wstring& PropName() const { return propName_; }

  void DefineProperty(const std::wstring& name, const TReaderProc& read, const TWriterProc& write,
                      bool hasData) override;
  void DefineBinaryProperty(const std::wstring& name, const TStreamProc& read, const TStreamProc& write,
                            bool hasData) override;

  // "Invalid property value" as EReadError.
  [[noreturn]] static void PropValueError();

private:
  uint8_t ReadByte();
  uint32_t ReadCount();
  std::wstring ReadName();
  void ReadSignature();
  void ReadProperties(TPersistent* instance);
  void ReadProperty(TPersistent* instance, const std::wstring& path);
  void ReadPropValue(TObject* instance, const TPropInfo& prop);
  void ReadOrdinal(TObject* instance, const TPropInfo& prop);
  void ReadCollection(TCollection* collection);
  void ReadComponent(TComponent* parent);
  void ReadChildren(TComponent* parent);
  int64_t Remaining();

  TLoadSession* session_;
  std::wstring propName_;
  bool propFound_ = false;
};

class TWriter : public TFiler {
  KESTR_CLASS(TWriter, TFiler)
public:
  explicit TWriter(TStream& stream);

  // The signature, root and the components it holds (TComponent::GetChildren).
  void WriteRootComponent(TComponent* root);
  void WriteComponent(TComponent* component);
  // Stored published properties that differ from their default, then the
  // values DefineProperties declares.
  void WriteProperties(TPersistent* instance);

  // -- Values, for DefineProperty writers and the layout text converter
  void WriteSignature();
  void WriteComponentHeader(TFilerKind kind, int32_t order, const std::wstring& className, const std::wstring& name);
  void WriteValue(TValueType type);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
  // In the smallest integer kind that holds it.
  void WriteInteger(int64_t value);
  void WriteFloat(double value);
  // Bytes in the ANSI code page.
  void WriteString(const std::string& value);
  void WriteWideString(const std::wstring& value);
  void WriteUTF8String(const std::string& utf8);
  // True, False and nil become their own kinds.
  void WriteIdent(const std::wstring& ident);
  // A set from its members' names.
  void WriteSet(const std::vector<std::wstring>& members);
  void WriteBinary(const void* data, size_t size);
  // A property or class name (up to 255 bytes of UTF-8).
  void WriteName(const std::wstring& name);
  // A property name with the prefix of the object being written.
  void WritePropName(const std::wstring& name);

  void DefineProperty(const std::wstring& name, const TReaderProc& read, const TWriterProc& write,
                      bool hasData) override;
  void DefineBinaryProperty(const std::wstring& name, const TStreamProc& read, const TStreamProc& write,
                            bool hasData) override;

private:
  void WriteProperty(TPersistent* instance, const TPropInfo& prop);
  void WriteBytes(const void* data, size_t size) { stream_.WriteBuffer(data, static_cast<int64_t>(size)); }
  std::wstring prefix_;
};
