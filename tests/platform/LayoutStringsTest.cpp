// The stored forms of wide string lists, read from layout resources.
#include <gtest/gtest.h>

#include "platform/LayoutReader.h"
#include "widgets/UniClasses.h"

namespace {

// Publishes four wide string lists through getters only, so a layout fills each member in place.
// The layout resource stores each list in a different form.
class TStringsForm : public TComponent {
  KESTR_CLASS(TStringsForm, TComponent)
public:
  static void Publish(TPublisher<TStringsForm>& p)
  {
    p.Property(L"Lines", &TStringsForm::GetLines, nullptr);
    p.Property(L"Older", &TStringsForm::GetOlder, nullptr);
    p.Property(L"Encoded", &TStringsForm::GetEncoded, nullptr);
    p.Property(L"Utf7", &TStringsForm::GetUtf7, nullptr);
  }
  using TComponent::TComponent;
  TUniStringList* GetLines() { return &lines; }
  TUniStringList* GetOlder() { return &older; }
  TUniStringList* GetEncoded() { return &encoded; }
  TUniStringList* GetUtf7() { return &utf7; }
  TUniStringList lines, older, encoded, utf7;
};

// Loaded with its ancestor's layout and its own, which give different results for the encoded
// lists.
class TStringsChildForm : public TStringsForm {
  KESTR_CLASS(TStringsChildForm, TStringsForm)
public:
  using TStringsForm::TStringsForm;
};

// Copies the list into a vector so that a whole list can be compared in one expectation.
std::vector<std::wstring> Items(TWideStrings& list)
{
  std::vector<std::wstring> items;
  for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.Get(i));
  return items;
}

using W = std::vector<std::wstring>;

}  // namespace

TEST(LayoutStrings, EveryStoredFormLoadsFromALayoutResource)
{
  TStringsForm form(nullptr);
  // Passing TComponent as the bound lets the layout of TStringsForm be read.
  LoadLayout(&form, TComponent::StaticClassInfo());
  // ANSI values go through the ANSI code page (936), wide ones as they are.
  EXPECT_EQ(Items(form.lines), (W{L"plain", L"GBK 你好", L"宽字符", L"中"}));
  EXPECT_EQ(Items(form.older), (W{L"old", L"form"}));
  EXPECT_EQ(Items(form.encoded), (W{L"中文", L"b"}));
  EXPECT_EQ(Items(form.utf7), (W{L"中文", L"a+b"}));
}

TEST(LayoutStrings, AnInheritedFormIgnoresTheEncodedFormsOfItsAncestor)
{
  TStringsChildForm form(nullptr);
  LoadLayout(&form, TComponent::StaticClassInfo());
  EXPECT_EQ(Items(form.lines), (W{L"plain", L"GBK 你好", L"宽字符", L"中"}));
  // Only the child's own value remains, with none of the ancestor's encoded items.
  EXPECT_EQ(Items(form.encoded), (W{L"base"}));
  EXPECT_EQ(Items(form.utf7), W{});
  EXPECT_EQ(Items(form.older), (W{L"x", L"y"})) << "one value is the whole text";
}
