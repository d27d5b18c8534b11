// The narrow string list: sorting, duplicates, Find, text and delimited text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/Strings.h"

namespace {

std::vector<std::string> Items(const TStrings& list)
{
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Strings, SortedListAndDuplicates)
{
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple", "banana"}) list.Add(s);
  // Case-insensitive by default: "apple" is a duplicate of "Apple", ignored.
  EXPECT_EQ(Items(list), (V{"Apple", "banana", "fig", "pear"}));
  int index = -1;
  EXPECT_TRUE(list.Find("FIG", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("cherry", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_FALSE(list.Find("zz", index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(list.IndexOf("PEAR"), 3);
  EXPECT_EQ(list.IndexOf("cherry"), -1);
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
  EXPECT_THROW(list.Put(0, "x"), EStringListError);

  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(list.Add("BANANA"), EStringListError);
  EXPECT_EQ(list.Count(), 4);

  list.SetDuplicates(TDuplicates::dupAccept);
  list.Add("fig");
  list.Add("fig");
  EXPECT_EQ(Items(list), (V{"Apple", "banana", "fig", "fig", "fig", "pear"}));
  EXPECT_TRUE(list.Find("fig", index));
  EXPECT_EQ(index, 2);  // the first of the equal items

  TStringList cased;
  cased.SetCaseSensitive(true);
  cased.SetSorted(true);
  cased.Add("a");
  cased.Add("A");
  EXPECT_EQ(cased.Count(), 2);
  EXPECT_EQ(cased.IndexOf("A"), cased.IndexOf("a") == 0 ? 1 : 0);
}

TEST(Strings, UnsortedListEditsAndEvents)
{
  TStringList list;
  int changes = 0, changing = 0;
  list.OnChange = TNotifyEvent::From([&](TObject*) { ++changes; });
  list.OnChanging = TNotifyEvent::From([&](TObject*) { ++changing; });
  list.SetTextStr("b\r\na\nc\rd\r\n");
  EXPECT_EQ(Items(list), (V{"b", "a", "c", "d"}));
  EXPECT_EQ(changes, 1);  // one update for the whole text
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(list.IndexOf("C"), 2);
  list.Move(0, 3);
  EXPECT_EQ(Items(list), (V{"a", "c", "d", "b"}));
  // A bad target moves nothing and loses nothing.
  EXPECT_THROW(list.Move(0, 4), EStringListError);
  EXPECT_THROW(list.Move(3, -1), EStringListError);
  EXPECT_EQ(Items(list), (V{"a", "c", "d", "b"}));
  list.Exchange(0, 3);
  EXPECT_EQ(Items(list), (V{"b", "c", "d", "a"}));
  list.Sort();
  EXPECT_EQ(Items(list), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_THROW(list.Get(4), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Insert(5, "x"), EStringListError);
  list.Insert(4, "e");
  EXPECT_EQ(list.Count(), 5);

  list.Clear();
  list.SetValue("key", "v1");
  list.Add("other=x=y");
  EXPECT_EQ(list.Values("KEY"), "v1");
  EXPECT_EQ(list.ValueFromIndex(1), "x=y");
  list.SetValue("key", "");
  EXPECT_EQ(list.IndexOfName("key"), -1);
}

TEST(Strings, DelimitedText)
{
  TStringList list;
  struct Case {
    const char* text;
    V items;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a b", {"a", "b"}},  // blanks separate too
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},
      {"", {}},
      {"  a ,  b  ", {"a", "b"}},
      {"\"unterminated", {"unterminated"}},
  };
  for (const auto& c : cases) {
    list.SetCommaText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text;
  }
  list.Clear();
  for (const char* s : {"plain", "with space", "q\"uote", "", "a,b"}) list.Add(s);
  std::string text = list.CommaText();
  EXPECT_EQ(text, "plain,\"with space\",\"q\"\"uote\",,\"a,b\"");
  TStringList back;
  back.SetCommaText(text);
  EXPECT_EQ(Items(back), Items(list));
  list.Clear();
  list.Add("");
  EXPECT_EQ(list.CommaText(), "\"\"");  // a lone empty item stays visible

  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  list.SetDelimitedText("x;'y;z';w");
  EXPECT_EQ(Items(list), (V{"x", "y;z", "w"}));
  EXPECT_EQ(list.Delimiter(), ';');  // CommaText leaves the list's own characters
}

TEST(Strings, SortByAComparisonThatContradictsItself)
{
  // Every item stays in the list, and a sort by the list's order after it
  // still gives a sorted list.
  TStringList list;
  for (int i = 0; i < 200; ++i) list.Add(std::to_string(i % 37));
  std::mt19937 random(7);
  list.CustomSort([&](TStringList& l, int a, int b) {
    // Reading the items checks that the sort only names indexes of the list.
    return static_cast<int>((l[a].size() + l[b].size() + random()) % 3) - 1;
  });
  ASSERT_EQ(list.Count(), 200);
  list.Sort();
  std::vector<std::string> items = Items(list), expected = items;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(items, expected);
  EXPECT_EQ(std::count(items.begin(), items.end(), "0"), 6);  // 0, 37, 74, 111, 148, 185
}
