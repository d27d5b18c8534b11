/*
 * Converts layout text into the stored binary form and back, and loads layouts from resources into
 * components. Lexer cuts the text into tokens (symbols, glued strings, numbers, hex blocks, single
 * punctuation characters) and tracks line numbers for its error messages. Converter is a
 * recursive-descent parser with one token of lookahead that writes each object, property and value
 * through TWriter in the order it reads them. TextWriter walks the stored form with TReader,
 * checking a four-byte signature first, and produces indented text with CRLF line ends. The public
 * functions chain these steps: resource bytes are decoded from UTF-8, converted into an in-memory
 * stream, rewound, and read into the component by TReader.
 */
#include "platform/LayoutReader.h"

#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/ResourceStream.h"

namespace {

// ---------------------------------------------------------------------------
// Layout text to the stored form

enum class Tok { eof, symbol, string, integer, floating, binary, punct };

// One token. Only the fields for its kind are filled in, and line is the line where the token
// starts, taken after blanks are skipped.
struct Token {
  Tok kind = Tok::eof;
  std::wstring text;  // symbol, string
  bool wide = false;  // string: not every character fits one ANSI byte as written
  int64_t integer = 0;
  double floating = 0;
  std::vector<uint8_t> bytes;
  wchar_t punct = 0;
  int line = 1;
};

// Holds a view of the text, so the text must outlive the lexer.
class Lexer {
public:
  explicit Lexer(std::wstring_view text) : s_(text)
  {
    // A leading U+FEFF byte-order mark is skipped, so a file saved with one parses the same as
    // without.
    if (!s_.empty() && s_[0] == 0xFEFF) pos_ = 1;
  }

  [[noreturn]] void Error(const std::wstring& what, int line) const
  {
    throw EParserError(what + L" on line " + IntToStrW(line));
  }

  Token Next()
  {
    SkipBlanks();
    Token t;
    t.line = line_;
    // At the end of text an eof token is returned, and further calls keep returning eof.
    if (pos_ >= s_.size()) return t;
    wchar_t c = s_[pos_];
    // Only ASCII letters or '_' start a symbol. Any other character outside ASCII becomes a punct
    // token, which the parser then rejects.
    if ((c < 0x80 && std::iswalpha(c)) || c == L'_') {
      t.kind = Tok::symbol;
      while (pos_ < s_.size() && (s_[pos_] < 0x80 && (std::iswalnum(s_[pos_]) || s_[pos_] == L'_')))
        t.text += s_[pos_++];
    } else if (c == L'\'' || c == L'#') {
      // A string starts with a quote or '#': 'a'#13#10'b' is a single token.
      ReadString(t);
    } else if (c == L'$' || (c >= L'0' && c <= L'9')) {
      // A sign is never part of the number; it arrives as its own punct token and ConvertValue
      // applies it.
      ReadNumber(t);
    } else if (c == L'{') {
      ReadBinary(t);
    } else {
      t.kind = Tok::punct;
      t.punct = c;
      ++pos_;
    }
    return t;
  }

private:
  void SkipBlanks()
  {
    while (pos_ < s_.size()) {
      wchar_t c = s_[pos_];
      // Lines are counted only at '\n', so CRLF counts once.
      if (c == L'\n') {
        ++line_;
        ++pos_;
      } else if (c == L' ' || c == L'\t' || c == L'\r') {
        ++pos_;
      } else if (c == L'/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == L'/') {
        while (pos_ < s_.size() && s_[pos_] != L'\n') ++pos_;
      } else {
        break;
      }
    }
  }

  void Append(Token& t, uint32_t code, bool literal)
  {
    // Rejects codes beyond the Unicode range and lone surrogate codes, whether they were typed or
    // written as #code.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) Error(L"Invalid character code", line_);
    // A typed character from 0x80 up makes the string wide, because its ANSI byte would depend on
    // the code page. A #code up to 255 is taken as that byte itself, so #233 stays ANSI while a
    // typed é does not.
    if (literal ? code >= 0x80 : code > 0xFF) t.wide = true;
    // Codes above 0xFFFF become a surrogate pair. For example, #128512 is 0x1F600, minus 0x10000
    // gives 0xF600, which is stored as 0xD83D then 0xDE00.
    if (code > 0xFFFF) {
      code -= 0x10000;
      t.text += static_cast<wchar_t>(0xD800 + (code >> 10));
      t.text += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      t.text += static_cast<wchar_t>(code);
    }
  }

  // 'quoted' and #code parts glued together.
  void ReadString(Token& t)
  {
    t.kind = Tok::string;
    while (pos_ < s_.size()) {
      if (s_[pos_] == L'\'') {
        ++pos_;
        while (true) {
          // A quoted part cannot run past the end of its line.
          if (pos_ >= s_.size() || s_[pos_] == L'\n' || s_[pos_] == L'\r') Error(L"Unterminated string", line_);
          wchar_t c = s_[pos_++];
          // A doubled quote stands for one quote and is appended below; a single quote ends this
          // quoted part.
          if (c == L'\'') {
            if (pos_ < s_.size() && s_[pos_] == L'\'') {
              ++pos_;
            } else {
              break;
            }
          }
          // A well-formed surrogate pair in the text is copied as is and makes the string wide. A
          // lone surrogate goes on to Append, which rejects it.
          if (c >= 0xD800 && c <= 0xDBFF && pos_ < s_.size() && s_[pos_] >= 0xDC00 && s_[pos_] <= 0xDFFF) {
            t.text += c;
            t.text += s_[pos_++];
            t.wide = true;
          } else {
            Append(t, c, true);
          }
        }
      } else if (s_[pos_] == L'#') {
        ++pos_;
        uint32_t code = 0;
        int digits = 0;
        // #$hex takes hex digits; plain # takes decimal digits only.
        bool hex = pos_ < s_.size() && s_[pos_] == L'$';
        if (hex) ++pos_;
        while (pos_ < s_.size() && std::iswxdigit(s_[pos_]) && (hex || std::iswdigit(s_[pos_]))) {
          code = code * (hex ? 16 : 10) + static_cast<uint32_t>(HexValue(s_[pos_++]));
          // Checked after each digit, so the value never exceeds 0x10FFFF before the next multiply
          // and cannot overflow 32 bits.
          if (code > 0x10FFFF) Error(L"Invalid character code", line_);
          ++digits;
        }
        if (digits == 0) Error(L"Invalid character code", line_);
        Append(t, code, false);
      } else {
        // Parts must touch each other. A blank ends the token, and whatever follows is read as a
        // separate token.
        break;
      }
    }
  }

  // Callers pass only a checked hex digit. OR-ing with 0x20 folds 'A'..'F' to lower case.
  static int HexValue(wchar_t c)
  {
    if (c >= L'0' && c <= L'9') return c - L'0';
    return (c | 0x20) - L'a' + 10;
  }

  void ReadNumber(Token& t)
  {
    size_t start = pos_;
    if (s_[pos_] == L'$') {
      ++pos_;
      uint64_t v = 0;
      int digits = 0;
      while (pos_ < s_.size() && std::iswxdigit(s_[pos_]) && s_[pos_] < 0x80) {
        // At most 16 hex digits are taken, checked before the multiply, so the 64-bit value cannot
        // overflow.
        if (++digits > 16) Error(L"Integer out of range", line_);
        v = v * 16 + static_cast<uint64_t>(HexValue(s_[pos_++]));
      }
      if (digits == 0) Error(L"Invalid number", line_);
      t.kind = Tok::integer;
      // Up to eight digits are a 32-bit value: colours like $FF00000F.
      t.integer = digits <= 8 ? static_cast<int32_t>(static_cast<uint32_t>(v)) : static_cast<int64_t>(v);
      return;
    }
    while (pos_ < s_.size() && std::iswdigit(s_[pos_])) ++pos_;
    bool isFloat = false;
    // A '.' counts as a fraction only when a digit follows, so in "1." the dot is left as a punct
    // token.
    if (pos_ + 1 < s_.size() && s_[pos_] == L'.' && std::iswdigit(s_[pos_ + 1])) {
      isFloat = true;
      ++pos_;
      while (pos_ < s_.size() && std::iswdigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == L'e' || s_[pos_] == L'E')) {
      size_t save = pos_++;
      if (pos_ < s_.size() && (s_[pos_] == L'+' || s_[pos_] == L'-')) ++pos_;
      if (pos_ < s_.size() && std::iswdigit(s_[pos_])) {
        isFloat = true;
        while (pos_ < s_.size() && std::iswdigit(s_[pos_])) ++pos_;
      } else {
        // An 'e' with no digits after it is given back, so "12e" reads 12 and then a symbol.
        pos_ = save;
      }
    }
    std::wstring digits(s_.substr(start, pos_ - start));
    if (isFloat) {
      t.kind = Tok::floating;
      t.floating = std::wcstod(digits.c_str(), nullptr);
    } else {
      t.kind = Tok::integer;
      // A decimal beyond the int64 range is an error rather than wrapping.
      if (!TryStrToInt64(digits, t.integer)) Error(L"Integer out of range", line_);
    }
  }

  void ReadBinary(Token& t)
  {
    t.kind = Tok::binary;
    // An unclosed block is reported at the line where '{' opened it.
    int startLine = line_;
    ++pos_;
    int high = -1;
    while (true) {
      if (pos_ >= s_.size()) Error(L"Unterminated binary value", startLine);
      wchar_t c = s_[pos_++];
      if (c == L'}') break;
      if (c == L'\n') {
        ++line_;
        continue;
      }
      // Blanks and newlines may appear anywhere, even between the two digits of a byte, because
      // high survives them: { 0 A } is the byte 0x0A.
      if (c == L' ' || c == L'\t' || c == L'\r') continue;
      if (c >= 0x80 || !std::iswxdigit(c)) Error(L"Invalid binary value", line_);
      if (high < 0) {
        high = HexValue(c);
      } else {
        t.bytes.push_back(static_cast<uint8_t>(high * 16 + HexValue(c)));
        high = -1;
      }
    }
    // An odd number of hex digits is an error.
    if (high >= 0) Error(L"Invalid binary value", line_);
  }

  std::wstring_view s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// tok_ always holds the next unconsumed token. The constructor reads the first one so that Run can
// start on it.
class Converter {
public:
  Converter(std::wstring_view text, TStream& output) : lex_(text), writer_(output) { Advance(); }

  void Run()
  {
    writer_.WriteSignature();
    ConvertObject();
    // Exactly one root object is allowed; anything after its final end is an error.
    if (tok_.kind != Tok::eof) Error(L"End of text expected");
  }

private:
  // Errors report the line of the current lookahead token.
  [[noreturn]] void Error(const std::wstring& what) { lex_.Error(what, tok_.line); }
  void Advance() { tok_ = lex_.Next(); }
  bool IsSymbol(const wchar_t* word) const { return tok_.kind == Tok::symbol && SameText(tok_.text, word); }
  bool IsPunct(wchar_t c) const { return tok_.kind == Tok::punct && tok_.punct == c; }
  bool IsObjectStart() const { return IsSymbol(L"object") || IsSymbol(L"inherited") || IsSymbol(L"inline"); }

  std::wstring TakeSymbol()
  {
    if (tok_.kind != Tok::symbol) Error(L"Identifier expected");
    std::wstring s = tok_.text;
    Advance();
    return s;
  }

  void Expect(wchar_t c)
  {
    if (!IsPunct(c)) Error(L"'" + std::wstring(1, c) + L"' expected");
    Advance();
  }

  void ConvertObject()
  {
    // The kind is picked before the check below. When the token is none of the three words, that
    // check raises the error, so the fallback to fkInline is never written.
    TFilerKind kind = IsSymbol(L"object") ? fkObject : IsSymbol(L"inherited") ? fkInherited : fkInline;
    if (!IsObjectStart()) Error(L"'object' expected");
    Advance();
    // With one symbol it is the class name and the name stays empty. With "Form1: TForm1", the
    // first symbol becomes the name and the second the class.
    std::wstring name, className = TakeSymbol();
    if (IsPunct(L':')) {
      Advance();
      name = className;
      className = TakeSymbol();
    }
    // -1 means no [n] was given. Only 0 to INT32_MAX is accepted, and TextWriter prints [n] only
    // when order is 0 or more, so the text round-trips.
    int32_t order = -1;
    if (IsPunct(L'[')) {
      Advance();
      if (tok_.kind != Tok::integer || tok_.integer < 0 || tok_.integer > INT32_MAX) Error(L"Integer expected");
      order = static_cast<int32_t>(tok_.integer);
      Advance();
      Expect(L']');
    }
    // An object is stored as its header, its properties, a list end, its child objects, and
    // another list end. Properties are read until a child object, end, or eof.
    writer_.WriteComponentHeader(kind, order, className, name);
    while (!IsObjectStart() && !IsSymbol(L"end") && tok_.kind != Tok::eof) ConvertProperty();
    writer_.WriteListEnd();
    while (IsObjectStart()) ConvertObject();
    writer_.WriteListEnd();
    // An eof while reading properties or children is reported here as a missing end.
    if (!IsSymbol(L"end")) Error(L"'end' expected");
    Advance();
  }

  void ConvertProperty()
  {
    std::wstring name = TakeSymbol();
    // Dotted names such as Font.Style are joined into one property name.
    while (IsPunct(L'.')) {
      Advance();
      name += L"." + TakeSymbol();
    }
    Expect(L'=');
    // The name is written only after '=' has been seen.
    writer_.WriteName(name);
    ConvertValue();
  }

  void ConvertValue()
  {
    // The sign is applied to the number that follows, which may be separated from it by blanks.
    // Any other token after the sign is an error.
    if (IsPunct(L'-') || IsPunct(L'+')) {
      bool negative = IsPunct(L'-');
      Advance();
      if (tok_.kind == Tok::integer)
        writer_.WriteInteger(negative ? -tok_.integer : tok_.integer);
      else if (tok_.kind == Tok::floating)
        writer_.WriteFloat(negative ? -tok_.floating : tok_.floating);
      else
        Error(L"Number expected");
      Advance();
      return;
    }
    switch (tok_.kind) {
      case Tok::integer:
        writer_.WriteInteger(tok_.integer);
        Advance();
        return;
      case Tok::floating:
        writer_.WriteFloat(tok_.floating);
        Advance();
        return;
      case Tok::string: {
        std::wstring text = tok_.text;
        bool wide = tok_.wide;
        Advance();
        // Strings joined with + become one value, and any wide part makes the whole value wide.
        while (IsPunct(L'+')) {
          Advance();
          if (tok_.kind != Tok::string) Error(L"String expected");
          text += tok_.text;
          wide = wide || tok_.wide;
          Advance();
        }
        if (wide) {
          writer_.WriteWideString(text);
        } else {
          // Not wide means every code unit is at most 0xFF, so each unit narrows to exactly one
          // byte: #233 is stored as byte 0xE9.
          std::string bytes(text.size(), '\0');
          for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i]);
          writer_.WriteString(bytes);
        }
        return;
      }
      // Identifiers such as True, nil, component references or method names, optionally dotted,
      // are written as one identifier.
      case Tok::symbol: {
        std::wstring ident = TakeSymbol();
        while (IsPunct(L'.')) {
          Advance();
          ident += L"." + TakeSymbol();
        }
        writer_.WriteIdent(ident);
        return;
      }
      case Tok::binary:
        writer_.WriteBinary(tok_.bytes.data(), tok_.bytes.size());
        Advance();
        return;
      // A punct token falls through to the bracketed forms below.
      case Tok::punct:
        break;
      case Tok::eof:
        Error(L"Value expected");
    }
    // A set is [a, b]; an empty [] is allowed, and a trailing comma fails because TakeSymbol then
    // expects a symbol.
    if (IsPunct(L'[')) {
      Advance();
      std::vector<std::wstring> members;
      if (!IsPunct(L']')) {
        members.push_back(TakeSymbol());
        while (IsPunct(L',')) {
          Advance();
          members.push_back(TakeSymbol());
        }
      }
      Expect(L']');
      writer_.WriteSet(members);
    } else if (IsPunct(L'(')) {
      Advance();
      writer_.WriteListBegin();
      while (!IsPunct(L')')) {
        if (tok_.kind == Tok::eof) Error(L"')' expected");
        ConvertValue();
      }
      Advance();
      writer_.WriteListEnd();
    } else if (IsPunct(L'<')) {
      Advance();
      writer_.WriteValue(vaCollection);
      while (!IsPunct(L'>')) {
        if (!IsSymbol(L"item")) Error(L"'item' expected");
        Advance();
        if (IsPunct(L'[')) {
          Advance();
          if (tok_.kind != Tok::integer) Error(L"Integer expected");
          writer_.WriteInteger(tok_.integer);
          Advance();
          Expect(L']');
        }
        writer_.WriteListBegin();
        while (!IsSymbol(L"end")) {
          if (tok_.kind == Tok::eof) Error(L"'end' expected");
          ConvertProperty();
        }
        Advance();
        writer_.WriteListEnd();
      }
      Advance();
      writer_.WriteListEnd();
    } else {
      Error(L"Value expected");
    }
  }

  Lexer lex_;
  TWriter writer_;
  Token tok_;
};

// ---------------------------------------------------------------------------
// The stored form back to text

class TextWriter {
public:
  // Reads from the input stream's current position.
  explicit TextWriter(TStream& input) : reader_(input) {}

  std::wstring Run()
  {
    char sig[4];
    reader_.Stream().ReadBuffer(sig, 4);
    // The first four bytes must be the signature, otherwise the whole read fails.
    if (std::string_view(sig, 4) != "KSF1") throw EFilerError(L"Invalid stream format");
    Object(0);
    return out_;
  }

private:
  uint8_t Byte()
  {
    uint8_t b;
    reader_.Stream().ReadBuffer(&b, 1);
    return b;
  }
  std::wstring Name()
  {
    // A name has a one-byte length prefix, so it is at most 255 bytes of UTF-8.
    uint8_t n = Byte();
    std::string s(n, '\0');
    reader_.Stream().ReadBuffer(s.data(), n);
    return StringToWide(s, CP_UTF8);
  }
  // Each depth level indents two spaces.
  void Indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, L' '); }

  void Object(int depth)
  {
    // The header is read in this order: a kind byte, a 32-bit order, the class name, then the
    // name.
    uint8_t kind = Byte();
    int32_t order;
    reader_.Stream().ReadBuffer(&order, 4);
    std::wstring className = Name(), name = Name();
    Indent(depth);
    // Any kind byte other than inherited or inline is printed as object.
    out_ += kind == fkInherited ? L"inherited " : kind == fkInline ? L"inline " : L"object ";
    out_ += name.empty() ? className : name + L": " + className;
    if (order >= 0) out_ += L" [" + IntToStrW(order) + L"]";
    out_ += L"\r\n";
    // Properties consumes the first list end. Children follow until the second list end, which is
    // consumed below.
    Properties(depth + 1);
    while (!reader_.EndOfList()) Object(depth + 1);
    reader_.ReadListEnd();
    Indent(depth);
    out_ += L"end\r\n";
  }

  void Properties(int depth)
  {
    while (!reader_.EndOfList()) {
      Indent(depth);
      out_ += Name() + L" = ";
      Value(depth);
      out_ += L"\r\n";
    }
    reader_.ReadListEnd();
  }

  // Printable characters are gathered into quoted runs, and the rest become #decimal codes, with
  // quotes doubled. With ansi set, bytes from 0x80 are also written as codes, so "a", CR, LF, "b"
  // becomes 'a'#13#10'b'. An empty string gives ''.
  static std::wstring Quote(std::wstring_view s, bool ansi)
  {
    std::wstring r;
    bool inQuotes = false;
    for (wchar_t c : s) {
      bool plain = c >= 0x20 && c != 0x7F && (!ansi || c < 0x80);
      if (plain) {
        if (!inQuotes) r += L'\'';
        inQuotes = true;
        r += c;
        if (c == L'\'') r += L'\'';
      } else {
        if (inQuotes) r += L'\'';
        inQuotes = false;
        r += L"#" + IntToStrW(static_cast<uint16_t>(c));
      }
    }
    if (inQuotes) r += L'\'';
    return r.empty() ? L"''" : r;
  }

  void Value(int depth)
  {
    // NextValue only looks at the type. Each case then consumes it through the matching read call.
    TValueType t = reader_.NextValue();
    switch (t) {
      case vaList:
        reader_.ReadListBegin();
        out_ += L"(";
        while (!reader_.EndOfList()) {
          out_ += L"\r\n";
          Indent(depth + 1);
          Value(depth + 1);
        }
        reader_.ReadListEnd();
        out_ += L")";
        return;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // Every integer size is printed through ReadInt64.
        out_ += IntToStrW(reader_.ReadInt64());
        return;
      case vaDouble: {
        // %.17g keeps enough digits to round-trip a double. When the result has no '.' or
        // exponent, ".0" is appended so the value reads back as a float: 2.0 prints as "2.0", not
        // "2".
        std::wstring f = Format(L"%.17g", reader_.ReadFloat());
        if (f.find_first_of(L".eE") == std::wstring::npos) f += L".0";
        out_ += f;
        return;
      }
      case vaString: {
        std::string bytes = reader_.ReadString();
        std::wstring w(bytes.size(), L'\0');
        // Each byte is widened to a code unit from 0 to 255, so Quote writes bytes from 0x80 as
        // #codes. The lexer reads those back as ANSI bytes.
        for (size_t i = 0; i < bytes.size(); ++i) w[i] = static_cast<uint8_t>(bytes[i]);
        out_ += Quote(w, true);
        return;
      }
      case vaWString:
      case vaUTF8String:
        out_ += Quote(reader_.ReadWideString(), false);
        return;
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
        // True, False and nil all come back as identifier text.
        out_ += reader_.ReadIdent();
        return;
      case vaBinary: {
        std::vector<uint8_t> data = reader_.ReadBinary();
        out_ += L"{";
        for (size_t i = 0; i < data.size(); ++i) {
          // 32 bytes per line, each line indented one level deeper than the property.
          if (i % 32 == 0) {
            out_ += L"\r\n";
            Indent(depth + 1);
          }
          out_ += Format(L"%02X", data[i]);
        }
        out_ += L"}";
        return;
      }
      case vaSet: {
        // ReadValue consumes the set's type. The members follow as names up to an empty name.
        reader_.ReadValue();
        out_ += L"[";
        bool first = true;
        for (std::wstring m = Name(); !m.empty(); m = Name()) {
          if (!first) out_ += L", ";
          first = false;
          out_ += m;
        }
        out_ += L"]";
        return;
      }
      case vaCollection:
        reader_.ReadValue();
        out_ += L"<";
        while (!reader_.EndOfList()) {
          out_ += L"\r\n";
          Indent(depth + 1);
          out_ += L"item";
          TValueType n = reader_.NextValue();
          // An item that carries an index has an integer before its property list, printed as [n].
          if (n != vaList) out_ += L" [" + IntToStrW(reader_.ReadInt64()) + L"]";
          out_ += L"\r\n";
          reader_.ReadListBegin();
          Properties(depth + 2);
          Indent(depth + 1);
          out_ += L"end";
        }
        reader_.ReadListEnd();
        out_ += L">";
        return;
      default:
        // Any other type makes the whole read fail.
        throw EFilerError(L"Invalid stream format");
    }
  }

  TReader reader_;
  std::wstring out_;
};

std::wstring LayoutText(const std::wstring& resName)
{
  // Looks up the RCDATA resource by name in the executable's own module.
  TResourceStream res(nullptr, resName, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const char* p = static_cast<const char*>(res.Memory());
  int n = static_cast<int>(res.Size());
  // An empty resource gives empty text, which the converter then rejects with "'object' expected".
  if (n == 0) return std::wstring();
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 return 0, which fails with the resource name. The
  // first call only sizes the buffer, and the second call fills it.
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, n, nullptr, 0);
  if (units <= 0) throw EParserError(L"Layout " + resName + L" is not UTF-8 text");
  std::wstring text(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, n, text.data(), units);
  return text;
}

}  // namespace

void ObjectTextToBinary(std::wstring_view text, TStream& output)
{
  Converter(text, output).Run();
}

std::wstring ObjectBinaryToText(TStream& input)
{
  return TextWriter(input).Run();
}

void ReadComponentText(std::wstring_view text, TComponent* root, TLoadSession* session)
{
  TMemoryStream stored;
  ObjectTextToBinary(text, stored);
  // The stream is rewound so that TReader starts at the signature just written.
  stored.SetPosition(0);
  TReader reader(stored, session);
  reader.ReadRootComponent(root);
}

void ReadComponentRes(const std::wstring& resName, TComponent* instance, TLoadSession* session)
{
  ReadComponentText(LayoutText(resName), instance, session);
}

bool InitInheritedComponent(TComponent* instance, const TClassInfo& rootAncestor)
{
  std::vector<const TClassInfo*> chain;
  // Walks from the instance's class toward rootAncestor, excluding it. The walk also stops at
  // TComponent or at a class with no parent.
  for (const TClassInfo* c = &instance->ClassInfo(); c && c != &rootAncestor; c = c->parent) {
    if (c == &TComponent::StaticClassInfo()) break;
    chain.push_back(c);
  }
  // One session is shared by every read, so fixups and Loaded run once, at the end, over all
  // layouts.
  TLoadSession session;
  bool found = false;
  // Reverse order reads ancestors first. For TForm2 derived from TForm1 with rootAncestor TForm,
  // the chain is TForm2, TForm1, so TForm1's layout is read first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::wstring name = (*it)->name;
    // Classes without a layout resource are skipped.
    if (!TResourceStream::Exists(nullptr, name, MAKEINTRESOURCEW(10))) continue;
    TMemoryStream stored;
    ObjectTextToBinary(LayoutText(name), stored);
    stored.SetPosition(0);
    TReader reader(stored, &session);
    // chain.front() is the instance's own class; every other layout is read as an ancestor.
    reader.SetReadingAncestor(*it != chain.front());
    reader.ReadRootComponent(instance);
    found = true;
  }
  // Finish runs only when at least one layout was read.
  if (found) session.Finish();
  return found;
}

void LoadLayout(TComponent* instance, const TClassInfo& rootAncestor)
{
  if (!InitInheritedComponent(instance, rootAncestor))
    throw EResNotFound(L"Resource " + instance->ClassName() + L" not found");
}
