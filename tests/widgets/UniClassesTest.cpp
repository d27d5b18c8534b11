// Wide string lists, their files and their stored form; the wide file stream.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/Filer.h"
#include "platform/LayoutReader.h"
#include "platform/TypInfo.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

using kestr::test::PathExists;
using kestr::test::ReadFileBytes;
using kestr::test::TempFolder;
using kestr::test::WriteFileBytes;

namespace {

using W = std::vector<std::wstring>;

// Copies the items in index order into a plain vector, so that whole lists can be compared with
// EXPECT_EQ and printed when a check fails.
W Items(const TWideStrings& list)
{
  W items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

// UTF-16LE bytes of a text.
std::string LE(const std::wstring& text)
{
  // Takes the wide characters' own storage as bytes, two per character. This is little-endian
  // UTF-16 only where wchar_t is two bytes on a little-endian machine, which the Win32 calls in
  // these tests already assume.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Big-endian counterpart of LE: each character gives its high byte first and then its low byte, so
// L"a" becomes the two bytes 0x00, 0x61.
std::string BE(const std::wstring& text)
{
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// Counts how often OnChanging and OnChange fire on one list. Attach replaces both handlers on that
// list, and the lambdas capture this, so the counter must outlive any event the list can still
// fire.
struct EventCounter {
  int changing = 0, changed = 0;
  void Attach(TUniStringList& list)
  {
    list.OnChanging = TNotifyEvent::From([this](TObject*) { ++changing; });
    list.OnChange = TNotifyEvent::From([this](TObject*) { ++changed; });
  }
};

// The list starts out holding "old", so every expectation built on this helper also shows that
// loading replaces the items rather than appending to them.
W LoadBytes(const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // WriteBuffer leaves the position at the end of the data, so without the rewind the load would
  // read no bytes.
  stream.SetPosition(0);
  TUniStringList list;
  list.Add(L"old");
  list.LoadFromStream(stream);
  return Items(list);
}

}  // namespace

TEST(UniClasses, SavedFilesAreExactBytes)
{
  TempFolder folder;
  // The file name is not ASCII, which checks that the wide path reaches the file system intact.
  std::wstring name = folder / L"\u5217\u8868.dxq";
  TUniStringList list;
  list.SaveToFile(name);
  // An empty list is saved as the two-byte little-endian mark alone. Loading that file then
  // empties the list and drops the "x" added first.
  EXPECT_EQ(ReadFileBytes(name), "\xFF\xFE");
  list.Add(L"x");
  list.LoadFromFile(name);
  EXPECT_EQ(list.Count(), 0);

  list.Add(L"a");
  list.Add(L"b");
  list.SaveToFile(name);
  // The expected length is 14: 2 mark bytes plus 6 UTF-16LE characters, with each item followed by
  // CR LF. The explicit length is needed because the literal contains zero bytes that would
  // otherwise end the string early.
  EXPECT_EQ(ReadFileBytes(name), std::string("\xFF\xFE"
                                             "a\0\r\0\n\0b\0\r\0\n\0",
                                             14));
  TUniStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(Items(back), (W{L"a", L"b"}));

  // Items are written as they stand: a line break inside one splits it.
  list.Put(0, L"x\ry");
  list.SaveToFile(name);
  back.LoadFromFile(name);
  EXPECT_EQ(Items(back), (W{L"x", L"y", L"b"}));
  // Nothing but the file itself is left in the folder.
  WIN32_FIND_DATAW data;
  // The search for *.tmp in the folder must find nothing, so any intermediate file that saving
  // uses has to be gone once SaveToFile returns.
  HANDLE search = FindFirstFileW((folder.Path() + L"\\*.tmp").c_str(), &data);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// Marks and their absence; depends on the ANSI code page for unmarked text.
TEST(UniClassesCodePage, LoadDetectsTheByteOrderMark)
{
  // How these unmarked bytes are read depends on the system ANSI code page. The expected items for
  // them are therefore built with StringToWide instead of written as fixed wide text.
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  struct Case {
    const char* what;
    std::string bytes;
    W items;
  };
  // Each case is loaded into a list that starts with "old", and an empty item vector means the
  // load emptied the list. Other cases show that a trailing odd byte after UTF-16 text is dropped,
  // that a zero character ends big-endian text so the "b" after it is lost, and that UTF-8 without
  // its mark is read as ANSI. A lone 0xFF is too short to be a mark.
  const Case cases[] = {
      {"empty", "", {}},
      {"LE mark only", "\xFF\xFE", {}},
      {"LE", "\xFF\xFE" + LE(L"a\r\n\u4E2D"), {L"a", L"\u4E2D"}},
      {"LE odd length", "\xFF\xFE" + LE(L"ab") + "c", {L"ab"}},
      {"BE", "\xFE\xFF" + BE(L"a\r\n\u4E2D\u6587"), {L"a", L"\u4E2D\u6587"}},
      {"BE odd length", "\xFE\xFF" + BE(L"xy") + "z", {L"xy"}},
      {"BE stops at U+0000", "\xFE\xFF" + BE(std::wstring(L"a\0b", 3)), {L"a"}},
      {"UTF-8",
       "\xEF\xBB\xBF"
       "\xE4\xB8\xAD\r\nx",
       {L"\u4E2D", L"x"}},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {}},
      {"UTF-8 without mark", "\xE4\xB8\xAD", {StringToWide("\xE4\xB8\xAD")}},
      {"ANSI", gbk + "\r\n", {StringToWide(gbk)}},
      {"one byte", "x", {L"x"}},
      {"two bytes, no mark", "ab", {L"ab"}},
      {"FF alone", "\xFF", {StringToWide("\xFF")}},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadBytes(c.bytes), c.items) << c.what;
  // The unmarked gbk bytes become these two characters only when GetACP() returns 936, so this
  // check runs only on such a system.
  if (GetACP() == 936) {
    EXPECT_EQ(LoadBytes(gbk), (W{L"\u4E2D\u6587"}));
  }

  TMemoryStream stream;
  stream.WriteBuffer(
      "\xFF\xFE"
      "a\0",
      4);
  stream.SetPosition(0);
  // When the stream starts with the mark, the result is csUnicode and the position moves past the
  // two mark bytes.
  EXPECT_EQ(DetectStreamCharSet(stream), csUnicode);
  EXPECT_EQ(stream.Position(), 2);
  // From position 1 the next bytes are 0xFE and 'a', which are not a mark. The result is csAnsi
  // and the position is left unchanged.
  stream.SetPosition(1);
  EXPECT_EQ(DetectStreamCharSet(stream), csAnsi);
  EXPECT_EQ(stream.Position(), 1);  // no mark: where it was
  // At position 3 only one byte remains, which is too few for any mark.
  stream.SetPosition(3);
  EXPECT_EQ(DetectStreamCharSet(stream), csAnsi);  // one byte left
  EXPECT_EQ(stream.Position(), 3);
}

TEST(UniClasses, TextSplitsIntoLines)
{
  struct Case {
    std::wstring text;
    W items;
  };
  // Each of CR, LF, CR LF and U+2028 ends a line. LF followed by CR counts as two breaks, giving
  // an empty item, while U+2028 straight after CR LF adds no empty item. A U+0000 ends the text,
  // so the "c" after it is lost and a text that starts with zero gives no items. A trailing break
  // adds no empty item, but "\r\n" alone gives one empty item.
  const Case cases[] = {
      {L"", {}},
      {L"a\r\n", {L"a"}},
      {L"a", {L"a"}},
      {L"\r\n", {L""}},
      {L"a\r\rb", {L"a", L"", L"b"}},
      {L"a\n\rb", {L"a", L"", L"b"}},
      {L"a\nb\rc\r\nd", {L"a", L"b", L"c", L"d"}},
      {L"a\u2028b", {L"a", L"b"}},
      {L"a\r\n\u2028b", {L"a", L"b"}},
      {std::wstring(L"a\r\nb\0c", 6), {L"a", L"b"}},
      {std::wstring(L"\0a", 2), {}},
  };
  TUniStringList list;
  for (const auto& c : cases) {
    list.SetTextStr(c.text);
    EXPECT_EQ(Items(list), c.items) << testing::PrintToString(c.text);
  }
  list.SetTextStr(L"x\r\ny");
  // Text() ends every item with CR LF, the last one included, so "x\r\ny" reads back with a
  // trailing break.
  EXPECT_EQ(list.Text(), L"x\r\ny\r\n");
  // GetText returns a newly allocated buffer, which the caller releases with WideBufFree.
  wchar_t* buffer = list.GetText();
  EXPECT_STREQ(buffer, L"x\r\ny\r\n");
  WideBufFree(buffer);
  list.SetText(L"p\nq");
  EXPECT_EQ(Items(list), (W{L"p", L"q"}));
}

TEST(UniClasses, SearchSortAndDuplicates)
{
  TUniStringList list;
  list.SetTextStr(L"pear\r\nABC\r\nkey=v\r\n\u4E2D");
  EXPECT_EQ(list.IndexOf(L"abc"), 1);  // case-insensitive by default
  EXPECT_EQ(list.IndexOf(L"missing"), -1);
  // IndexOfName matches the part before '=' without regard to case.
  EXPECT_EQ(list.IndexOfName(L"KEY"), 2);
  EXPECT_EQ(list.IndexOfName(L"pear"), -1);  // no separator
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(L"abc"), -1);
  list.SetCaseSensitive(false);

  list.SetSorted(true);
  // After sorting, the order is ABC, key=v, pear and then the CJK item, so "pear" sits at index 2.
  EXPECT_EQ(list.IndexOf(L"PEAR"), list.Count() - 2);
  EXPECT_EQ(list.IndexOfName(L"key"), 1);
  EXPECT_EQ(list.IndexOfName(L"ke"), -1);
  int index = -1;
  // On a sorted list, Find returns false for "b" and sets index to its insertion point: after
  // "ABC" at 0 and before "key=v" at 1.
  EXPECT_FALSE(list.Find(L"b", index));
  EXPECT_EQ(index, 1);             // where it would go
  // By default a sorted list ignores duplicates. "abc" equals "ABC" when case is ignored, so Add
  // returns the existing index 0 and the count stays at 4.
  EXPECT_EQ(list.Add(L"abc"), 0);  // ignored duplicate: the index found
  EXPECT_EQ(list.Count(), 4);

  // With dupError, "Pear" throws because it equals "pear" when case is ignored.
  list.SetDuplicates(TDuplicates::dupError);
  try {
    list.Add(L"Pear");
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), L"String list does not allow duplicates");
  }
  list.SetDuplicates(TDuplicates::dupAccept);
  // With dupAccept, both new entries equal to "ABC" are kept, which brings the count to 6.
  list.Add(L"abc");
  list.Add(L"ABC");
  EXPECT_TRUE(list.Find(L"abc", index));
  EXPECT_EQ(index, 0);  // the first equal item
  EXPECT_EQ(list.Count(), 6);
  // A sorted list refuses Put and Insert at a caller's index, since either could break the order.
  EXPECT_THROW(list.Put(0, L"x"), EStringListError);
  EXPECT_THROW(list.Insert(0, L"x"), EStringListError);

  // Sorting an unsorted list, by the list's order and by a caller's.
  TUniStringList words;
  words.SetTextStr(L"delta\r\nAlpha\r\ncharlie\r\nbravo\r\necho");
  words.Sort();
  EXPECT_EQ(Items(words), (W{L"Alpha", L"bravo", L"charlie", L"delta", L"echo"}));
  // CustomSort takes a comparison that returns a negative, zero or positive int, here the
  // difference in length. The check allows any order among words of equal length.
  words.CustomSort([](TUniStringList& l, int a, int b) { return int(l[a].size()) - int(l[b].size()); });
  for (int i = 1; i < words.Count(); ++i) EXPECT_LE(words[i - 1].size(), words[i].size());

  // A comparison that contradicts itself still keeps every item in place.
  TUniStringList many;
  // The 200 items are the remainders 0 to 36 written as text, so many of them repeat.
  for (int i = 0; i < 200; ++i) many.Add(std::to_wstring(i % 37));
  std::mt19937 random(7);
  // This comparison ignores its arguments and returns -1, 0 or 1 at random. The fixed seed 7 makes
  // every run the same.
  many.CustomSort([&](TUniStringList&, int, int) { return static_cast<int>(random() % 3) - 1; });
  EXPECT_EQ(many.Count(), 200);
  many.Sort();
  // After a normal Sort, every neighbouring pair compares at most 0 under the list's own
  // CompareStrings.
  for (int i = 1; i < many.Count(); ++i) EXPECT_LE(many.CompareStrings(many[i - 1], many[i]), 0);
  int zeros = 0;
  for (int i = 0; i < many.Count(); ++i) zeros += many[i] == L"0";
  // The number of "0" items matches how many were added, so the contradictory sort neither lost
  // nor duplicated any item.
  EXPECT_EQ(zeros, 6);  // 0, 37, 74, 111, 148, 185
}

TEST(UniClasses, ChangeEventsAndUpdates)
{
  TempFolder folder;
  TUniStringList list;
  EventCounter events;
  events.Attach(list);
  list.Clear();  // empty: nothing fires
  EXPECT_EQ(events.changing + events.changed, 0);

  // SetTextStr replaces all the items with a single pair of events, not one pair per line.
  list.SetTextStr(L"a\r\nb\r\nc");
  EXPECT_EQ(events.changing, 1);
  EXPECT_EQ(events.changed, 1);

  list.SaveToFile(folder / L"f.txt");
  events = {};
  events.Attach(list);
  // Loading a file likewise fires exactly one pair of events.
  list.LoadFromFile(folder / L"f.txt");
  EXPECT_EQ(events.changing, 1);
  EXPECT_EQ(events.changed, 1);

  events = {};
  events.Attach(list);
  // BeginUpdate nests, so events are held back until the same number of EndUpdate calls have been
  // made.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(L"d");
  list.Delete(0);
  list.Exchange(0, 1);
  list.EndUpdate();
  EXPECT_TRUE(list.Updating());
  EXPECT_EQ(events.changed, 0);
  list.EndUpdate();
  EXPECT_FALSE(list.Updating());
  // The three edits inside the batch are reported as one changing and one changed.
  EXPECT_EQ(events.changing, 1);
  EXPECT_EQ(events.changed, 1);

  // Outside an update, Add, Put and PutObject each fire their own pair, which takes both counts
  // from 1 to 4.
  list.Add(L"e");
  list.Put(0, L"x");
  list.PutObject(0, &list);
  EXPECT_EQ(events.changing, 4);
  EXPECT_EQ(events.changed, 4);

  // A failed load changes nothing.
  W before = Items(list);
  // The missing file raises EWideFOpenError, and the items stay exactly as they were.
  EXPECT_THROW(list.LoadFromFile(folder / L"missing.txt"), EWideFOpenError);
  EXPECT_EQ(Items(list), before);

  // Freeing fires nothing.
  auto* owned = new TUniStringList;
  owned->Add(L"x");
  EventCounter late;
  late.Attach(*owned);
  delete owned;
  EXPECT_EQ(late.changing + late.changed, 0);
}

TEST(UniClasses, CapacityGrowsInSteps)
{
  TUniStringList list;
  // Each pair is a count and the capacity expected at that count. Capacity grows by 4 while it is
  // at most 8 (4, 8, 12) and by 16 while it is at most 64 (28, 44, 60, 76). Above 64 it grows by a
  // quarter, so 76 becomes 95.
  std::vector<std::pair<int, int>> expected = {{1, 4}, {5, 8}, {9, 12}, {13, 28}, {29, 44}, {61, 76}, {77, 95}};
  int added = 0;
  for (auto [count, capacity] : expected) {
    while (added < count) list.Add(std::to_wstring(added++));
    EXPECT_EQ(list.Capacity(), capacity) << count;
  }
  list.Clear();
  // Clear also releases the storage, so the capacity drops to 0.
  EXPECT_EQ(list.Capacity(), 0);
  // Above 64 a quarter more: 64 becomes 80, 80 becomes 100.
  list.SetCapacity(64);
  for (int i = 0; i < 65; ++i) list.Add(L"x");
  EXPECT_EQ(list.Capacity(), 80);
  for (int i = 65; i < 81; ++i) list.Add(L"x");
  EXPECT_EQ(list.Capacity(), 100);
  list.Clear();
  list.SetCapacity(10);
  list.Add(L"a");
  // A capacity below the current count of 1 is refused.
  EXPECT_THROW(list.SetCapacity(0), EStringListError);
}

TEST(UniClasses, IndexErrors)
{
  TUniStringList list;
  list.SetTextStr(L"a\r\nb");
  try {
    list.Get(5);
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    // The error message includes the bad index.
    EXPECT_EQ(e.Message(), L"List index out of bounds (5)");
  }
  EXPECT_THROW(list.Get(-1), EStringListError);
  EXPECT_THROW(list.GetObject(2), EStringListError);
  EXPECT_THROW(list.Delete(2), EStringListError);
  EXPECT_THROW(list.Exchange(0, 2), EStringListError);
  EXPECT_THROW(list.InsertObject(3, L"x", nullptr), EStringListError);
  // Inserting at index Count appends; index Count + 1 is refused, as the line above shows.
  list.InsertObject(2, L"c", nullptr);  // at the end is allowed
  // Moving the last item to the front turns a, b, c into c, a, b.
  list.Move(2, 0);
  EXPECT_EQ(Items(list), (W{L"c", L"a", L"b"}));
  // A bad index, either one, moves nothing and loses nothing.
  TObject marker;
  list.PutObject(0, &marker);
  // Each pair has one index out of range. After each failure, the object attached to item 0 must
  // still be in place along with every item's text.
  const std::pair<int, int> badMoves[] = {{0, 3}, {0, -1}, {3, 0}, {-1, 1}};
  for (auto [from, to] : badMoves) {
    EXPECT_THROW(list.Move(from, to), EStringListError) << from << "->" << to;
    EXPECT_EQ(Items(list), (W{L"c", L"a", L"b"}));
    EXPECT_EQ(list.GetObject(0), &marker);
  }
  list.PutObject(0, nullptr);
  TUniStringList other;
  other.SetTextStr(L"c\r\na\r\nb");
  EXPECT_TRUE(list.Equals(other));
  other.Put(0, L"C");
  EXPECT_FALSE(list.Equals(other));  // exact comparison
}

TEST(UniClassesCodePage, AnsiListsAndTheAdapter)
{
  const bool cp936 = GetACP() == 936;
  TUniStringList wide;
  wide.Add(L"\u4E2D\u6587");
  wide.Add(L"plain");
  wide.SetDelimiter(L';');

  TStringList ansi;
  // Assigning a wide list to an ANSI one converts each item through the code page, and a character
  // with no mapping becomes one '?' per character. The delimiter is copied too.
  ansi.Assign(&wide);
  ASSERT_EQ(ansi.Count(), 2);
  EXPECT_EQ(ansi[0], cp936 ? "\xD6\xD0\xCE\xC4" : "??");
  EXPECT_EQ(ansi.Delimiter(), ';');

  TUniStringList back;
  ansi.Add(cp936 ? "\xD7\xD6" : "\xE9");
  ansi.SetQuoteChar('\'');
  // Converting the other way copies the quote character, while the name-value separator keeps its
  // default '='.
  back.Assign(&ansi);
  EXPECT_EQ(back[2], cp936 ? L"\u5B57" : L"\u00E9");
  EXPECT_EQ(back.QuoteChar(), L'\'');
  EXPECT_EQ(back.NameValueSeparator(), L'=');

  // The ANSI view reads and writes through to the wide list.
  TAnsiStringsForWideStringsAdapter* view = wide.AnsiStrings();
  EXPECT_EQ(view->Count(), 2);
  EXPECT_EQ(view->Get(1), "plain");
  view->Add(cp936 ? "\xD6\xD0" : "\xE9");
  EXPECT_EQ(wide[2], cp936 ? L"\u4E2D" : L"\u00E9");
  view->Delete(0);
  EXPECT_EQ(wide.Count(), 2);
  TMemoryStream stream;
  // The view saves ANSI bytes with CR LF after each item and no mark.
  view->SaveToStream(stream);
  EXPECT_EQ(std::string(static_cast<char*>(stream.Memory()), static_cast<size_t>(stream.Size())),
            cp936 ? "plain\r\n\xD6\xD0\r\n" : "plain\r\n\xE9\r\n");
  // SetAnsiStrings replaces the wide list's contents with the three items of the ANSI list.
  wide.SetAnsiStrings(&ansi);
  EXPECT_EQ(wide.Count(), 3);
  EXPECT_EQ(wide[1], L"plain");

  // Wide to wide keeps everything, the three characters included.
  TUniStringList copy;
  wide.SetNameValueSeparator(L':');
  copy.Assign(&wide);
  EXPECT_TRUE(copy.Equals(wide));
  EXPECT_EQ(copy.NameValueSeparator(), L':');
  // Assigning from nullptr throws EConvertError.
  EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(UniClasses, FileStreamModesAndErrors)
{
  TempFolder folder;
  std::wstring name = folder / L"\u6587\u4EF6.bin";
  WriteFileBytes(name, "old contents");
  {
    // fmCreate truncates the existing file before anything is written.
    TUniFileStream created(name, fmCreate);  // truncates
    EXPECT_EQ(created.Size(), 0);
    created.WriteBuffer("new", 3);
  }
  EXPECT_EQ(ReadFileBytes(name), "new");
  {
    TUniFileStream reader(name, fmOpenRead | fmShareDenyWrite);
    // Two readers that both deny writing can be open together, but a read-write open fails while
    // they are held.
    TUniFileStream second(name, fmOpenRead | fmShareDenyWrite);
    char buf[3];
    second.ReadBuffer(buf, 3);
    EXPECT_THROW(TUniFileStream(name, fmOpenReadWrite), EWideFOpenError);
  }
  std::wstring missing = folder / L"missing.txt";
  try {
    TUniFileStream s(missing, fmOpenRead);
    FAIL() << "no exception";
  } catch (const EWideFOpenError& e) {
    // The message starts with the expanded full path in quotes, followed by the system's reason.
    std::wstring expected = L"Cannot open file \"" + WideExpandFileName(missing) + L"\". ";
    EXPECT_EQ(e.Message().substr(0, expected.size()), expected);
    EXPECT_GT(e.Message().size(), expected.size());  // with the system's reason
  }
  try {
    // fmCreate in a folder that does not exist throws EWideFCreateError.
    TUniFileStream s(folder / L"no\\such\\file", fmCreate);
    FAIL() << "no exception";
  } catch (const EWideFCreateError& e) {
    EXPECT_EQ(e.Message().rfind(L"Cannot create file \"", 0), 0u);
  }
}

namespace {

// Writes part of its text, then fails, as a full disk would.
class TFailingList : public TUniStringList {
  KESTR_CLASS(TFailingList, TUniStringList)
public:
  // Writes a mark and one character, then throws, so the stream is left holding a partial save.
  void SaveToStream(TStream& stream) const override
  {
    stream.WriteBuffer(
        "\xFF\xFE"
        "x\0",
        4);
    throw EWriteError(L"Stream write error");
  }
};

}  // namespace

TEST(UniClasses, FailedSaveKeepsThePreviousFile)
{
  TempFolder folder;
  std::wstring name = folder / L"list.dxq";
  TUniStringList good;
  good.Add(L"keep me");
  good.SaveToFile(name);
  const std::string before = ReadFileBytes(name);

  TFailingList failing;
  failing.Add(L"lost");
  // The partial save never reaches the target file, which keeps the bytes of the earlier save.
  EXPECT_THROW(failing.SaveToFile(name), EWriteError);
  EXPECT_EQ(ReadFileBytes(name), before);

  // A file that cannot be replaced (held open without delete sharing).
  HANDLE held =
      CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TUniStringList other;
  other.Add(L"new");
  EXPECT_THROW(other.SaveToFile(name), EWideFCreateError);
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(name), before);

  EXPECT_THROW(good.SaveToFile(folder / L"no\\such\\list.dxq"), EWideFCreateError);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((folder.Path() + L"\\*.tmp").c_str(), &data);
  // None of the three failed saves leaves a *.tmp file behind.
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);  // no temporary file left behind
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

namespace {

// The holder creates its list together with itself and deletes it in its destructor. Publish
// registers "Lines" with a getter and a nullptr setter, so layout text reaches the list only
// through Lines().
class TLinesHolder : public TComponent {
  KESTR_CLASS(TLinesHolder, TComponent)
public:
  explicit TLinesHolder(TComponent* owner) : TComponent(owner) {}
  ~TLinesHolder() override { delete lines_; }
  TUniStringList* Lines() const { return lines_; }
  static void Publish(TPublisher<TLinesHolder>& p) { p.Property(L"Lines", &TLinesHolder::Lines, nullptr); }

private:
  TUniStringList* lines_ = new TUniStringList;
};

}  // namespace

TEST(UniClasses, StoredFormInLayouts)
{
  struct Case {
    const wchar_t* value;
    W items;
  };
  // Lines.Strings takes a parenthesised list with one quoted string per item, where '' is an empty
  // item. The other property names are read into the same items.
  const Case cases[] = {
      {L"Lines.Strings = ('a' '\u4E2D\u6587' '')", {L"a", L"\u4E2D\u6587", L""}},
      {L"Lines.Strings = 'x'#13#10'y'", {L"x", L"y"}},  // one value: the whole text
      {L"Lines.WideStrings = ('old' 'form')", {L"old", L"form"}},
      {L"Lines.WideStringsW = (#228#184#173 'b')", {L"\u4E2D", L"b"}},
      {L"Lines.WideStrings_UTF7 = ('+Ti0' 'a+-b')", {L"\u4E2D", L"a+b"}},
  };
  for (const auto& c : cases) {
    TLinesHolder holder(nullptr);
    // The "replaced" item shows that reading a layout replaces the list's items rather than adding
    // to them.
    holder.Lines()->Add(L"replaced");
    ReadComponentText(std::wstring(L"object H: TLinesHolder\n  ") + c.value + L"\nend", &holder);
    EXPECT_EQ(Items(*holder.Lines()), c.items) << testing::PrintToString(std::wstring(c.value));
  }

  TLinesHolder source(nullptr);
  source.SetName(L"H");
  // Each call writes the component as it stands now in binary form, then converts that to text.
  auto written = [&] {
    TMemoryStream stored;
    TWriter(stored).WriteRootComponent(&source);
    stored.SetPosition(0);
    return ObjectBinaryToText(stored);
  };
  EXPECT_EQ(written().find(L"Strings"), std::wstring::npos);  // an empty list is not written
  source.Lines()->SetTextStr(L"one\r\n\u4E8C");
  std::wstring text = written();
  // A non-empty list is written only under Lines.Strings, and reading that text into a fresh
  // holder gives the same items back.
  EXPECT_NE(text.find(L"Lines.Strings"), std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"WideStrings"), std::wstring::npos) << text;
  TLinesHolder copy(nullptr);
  ReadComponentText(text, &copy);
  EXPECT_EQ(Items(*copy.Lines()), (W{L"one", L"\u4E8C"}));
}
