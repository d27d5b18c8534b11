// Layouts: text to components through the published-property table, the
// stored form, fixups, events and the Loaded pass; and the property table's
// access by name.
#include <gtest/gtest.h>

#include <memory>

#include "platform/LayoutReader.h"
#include "platform/Strings.h"

namespace {

// Named enums, so layouts and property text can use values such as tsSquare and toBold by name.
KESTR_ENUM(TTestShape, tsCircle, tsSquare, tsTriangle)
KESTR_ENUM(TTestOption, toBold, toBig, toRound)

const TIdentMapEntry kTestColors[] = {{0x0000FF, L"clTestRed"}, {0x00FF00, L"clTestGreen"}};

// Component names in the order their Loaded ran. Each test that checks it clears it first.
std::vector<std::wstring> gLoadedOrder;

// A collection item with two published fields. Width defaults to 50, so an item read without a
// Width keeps 50.
class TTestItem : public TCollectionItem {
  KESTR_CLASS(TTestItem, TCollectionItem)
public:
  static void Publish(TPublisher<TTestItem>& p)
  {
    p.Property(L"Caption", &TTestItem::Caption);
    p.Property(L"Width", &TTestItem::Width).Default(50);
  }
  using TCollectionItem::TCollectionItem;
  // Copies both fields from another TTestItem, and hands any other source to the base class.
  void Assign(TPersistent* source) override
  {
    auto* s = dynamic_cast<TTestItem*>(source);
    if (!s) return TCollectionItem::Assign(source);
    Caption = s->Caption;
    Width = s->Width;
  }
  std::wstring Caption;
  int Width = 50;
};

// A persistent sub-object reached through the widget's Font getter, so layout values such as
// Font.Height go into it.
class TTestFont : public TPersistent {
  KESTR_CLASS(TTestFont, TPersistent)
public:
  static void Publish(TPublisher<TTestFont>& p)
  {
    p.Property(L"Height", &TTestFont::Height);
    p.Property(L"Name", &TTestFont::Name);
    p.Property(L"Style", &TTestFont::Style);
  }
  int Height = 0;
  std::wstring Name;
  TSet<TTestOption> Style;
};

// Covers the value kinds the reader handles: 32- and 64-bit integers, bool, enum, set, narrow and
// wide strings, char, a name-mapped integer, a component reference, a nested persistent, a
// collection, an event, a read-only value and a string list, plus the custom properties in
// DefineProperties.
class TTestWidget : public TComponent {
  KESTR_CLASS(TTestWidget, TComponent)
public:
  static void Publish(TPublisher<TTestWidget>& p)
  {
    // A property equal to its Default is left out when written, as the round-trip test checks for
    // Number = 0.
    p.Property(L"Number", &TTestWidget::Number, &TTestWidget::SetNumber).Default(0);
    p.Property(L"Big", &TTestWidget::Big);
    p.Property(L"Flag", &TTestWidget::Flag).Default(false);
    p.Property(L"Shape", &TTestWidget::Shape).Default(tsCircle);
    p.Property(L"Options", &TTestWidget::Options).Default(TSet<TTestOption>{});
    p.Property(L"Ansi", &TTestWidget::Ansi);
    p.Property(L"Wide", &TTestWidget::Wide);
    p.Property(L"Mark", &TTestWidget::Mark).Default(L'\0');
    // Color accepts the names in kTestColors as well as numbers. Number has no such map, so
    // clTestRed is refused there.
    p.Property(L"Color", &TTestWidget::Color).Idents(kTestColors).Default(0);
    p.Property(L"Buddy", &TTestWidget::Buddy);
    p.Property(L"Font", &TTestWidget::GetFont, nullptr);
    p.Property(L"Items", &TTestWidget::GetItems, nullptr);
    p.Property(L"OnClick", &TTestWidget::OnClick);
    p.Property(L"ReadOnlyCount", &TTestWidget::ReadOnlyCount, nullptr);
    p.Property(L"Names", &TTestWidget::GetNames, nullptr);
  }

  // The collection gets its owner, item class and factory here, before any layout can add items to
  // it.
  explicit TTestWidget(TComponent* owner)
      : TComponent(owner), items_(this, TTestItem::StaticClassInfo(), TCollection::FactoryOf<TTestItem>())
  {
  }

  void DefineProperties(TFiler& filer) override
  {
    // Lines is stored as a list of wide strings and written only when it is not empty.
    filer.DefineProperty(
        L"Lines",
        [this](TReader& r) {
          Lines.clear();
          r.ReadListBegin();
          while (!r.EndOfList()) Lines.push_back(r.ReadWideString());
          r.ReadListEnd();
        },
        [this](TWriter& w) {
          w.WriteListBegin();
          for (auto& l : Lines) w.WriteWideString(l);
          w.WriteListEnd();
        },
        !Lines.empty());
    // Ratio is written only when it is non-zero.
    filer.DefineProperty(
        L"Ratio", [this](TReader& r) { Ratio = r.ReadFloat(); }, [this](TWriter& w) { w.WriteFloat(Ratio); },
        Ratio != 0);
    // The stream passed to the reader holds only the binary value, so its Size is the blob's
    // length.
    filer.DefineBinaryProperty(
        L"Blob",
        [this](TStream& s) {
          Blob.resize(static_cast<size_t>(s.Size()));
          s.ReadBuffer(Blob.data(), s.Size());
        },
        [this](TStream& s) { s.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }, !Blob.empty());
    // Note has no writer and is never written. It is only read, and records whether it came from
    // an ancestor layout.
    filer.DefineProperty(
        L"Note", [this](TReader& r) { NoteReadAsAncestor = r.ReadingAncestor(), Note = r.ReadWideString(); }, nullptr,
        false);
  }

  // The parent is kept apart from the owner: the form owns every widget, while a nested object
  // gets the widget it sits in as its parent.
  void SetParentComponent(TComponent* parent) override { Parent = parent; }
  TComponent* GetParentComponent() const override { return Parent; }
  bool HasParent() const override { return true; }
  // Offers the root's widgets whose parent is this widget, which is what lets them be written
  // nested inside it.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override
  {
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TTestWidget*>(root->Components(i)); w && w->Parent == this) proc(w);
  }
  // Records the call order and takes a snapshot of Buddy, to show that references are resolved
  // before Loaded runs.
  void Loaded() override
  {
    TComponent::Loaded();
    gLoadedOrder.push_back(Name());
    BuddyAtLoaded = Buddy;
  }

  int Number = 0;
  void SetNumber(int n) { Number = n; }
  int64_t Big = 0;
  bool Flag = false;
  TTestShape Shape = tsCircle;
  TSet<TTestOption> Options;
  std::string Ansi;
  std::wstring Wide;
  wchar_t Mark = 0;
  int32_t Color = 0;
  TTestWidget* Buddy = nullptr;
  TTestWidget* BuddyAtLoaded = nullptr;
  TNotifyEvent OnClick;
  // It has only a getter, so setting it from a layout or through SetPropText fails as read-only.
  // It always returns 3.
  int ReadOnlyCount() const { return 3; }
  TTestFont* GetFont() { return &font_; }
  TCollection* GetItems() { return &items_; }
  TStringList* GetNames() { return &names_; }
  std::vector<std::wstring> Lines;
  std::vector<uint8_t> Blob;
  double Ratio = 0;
  std::wstring Note;
  bool NoteReadAsAncestor = false;
  TComponent* Parent = nullptr;

private:
  TTestFont font_;
  TCollection items_;
  TStringList names_;
};

// The layout root. Its Method entries let event values name ButtonClick or OtherShape, and its
// Field entries bind Panel1, Button1 and Edit1 to the components with those names.
class TTestForm : public TComponent {
  KESTR_CLASS(TTestForm, TComponent)
public:
  static void Publish(TPublisher<TTestForm>& p)
  {
    p.Property(L"Caption", &TTestForm::Caption);
    p.Method(L"ButtonClick", &TTestForm::ButtonClick);
    p.Method(L"OtherShape", &TTestForm::OtherShape);
    p.Field(L"Panel1", &TTestForm::Panel1);
    p.Field(L"Button1", &TTestForm::Button1);
    p.Field(L"Edit1", &TTestForm::Edit1);
  }
  using TComponent::TComponent;
  void Loaded() override
  {
    TComponent::Loaded();
    gLoadedOrder.push_back(Name());
  }
  // Offers only the widgets whose parent is the form itself. Widgets inside other widgets come
  // through their parent's GetChildren.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override
  {
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TTestWidget*>(Components(i)); w && w->Parent == this) proc(w);
  }
  // Counts clicks and keeps the sender, so a test can tell which widget's event fired.
  void ButtonClick(TObject* sender) { lastSender = sender, ++clicks; }
  // Its signature differs from that of the OnClick event, so naming it for OnClick is refused.
  int OtherShape(TObject*, int) { return 0; }

  std::wstring Caption;
  TTestWidget* Panel1 = nullptr;
  TTestWidget* Button1 = nullptr;
  TTestWidget* Edit1 = nullptr;
  int clicks = 0;
  TObject* lastSender = nullptr;
};

class TTestChildForm : public TTestForm {
  KESTR_CLASS(TTestChildForm, TTestForm)
public:
  using TTestForm::TTestForm;
};

// No layout resource exists for this class, which gives the missing-resource error.
class TNoLayoutForm : public TTestForm {
  KESTR_CLASS(TNoLayoutForm, TTestForm)
public:
  using TTestForm::TTestForm;
};

RegisterComponentClass<TTestWidget> registerWidget;

// Reads layout text into a new TTestForm root. An exception propagates, and the unique_ptr frees
// the form.
std::unique_ptr<TTestForm> Load(std::wstring_view text)
{
  auto form = std::make_unique<TTestForm>(nullptr);
  ReadComponentText(text, form.get());
  return form;
}

// Returns the message of any Exception the read raises, or "(no error)" when the read succeeds.
std::wstring ReadError(std::wstring_view text)
{
  try {
    Load(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"(no error)";
}

}  // namespace

TEST(Layout, LoadsNestedComponentsEveryValueKindReferencesAndEvents)
{
  gLoadedOrder.clear();
  TTestForm form(nullptr);
  LoadLayout(&form, TComponent::StaticClassInfo());

  EXPECT_EQ(form.Name(), L"TestForm1");
  EXPECT_EQ(form.Caption, L"Main 中文 form");
  ASSERT_TRUE(form.Panel1 && form.Button1 && form.Edit1);
  // There are three components: Button1 sits inside Panel1 but is still owned by the form.
  EXPECT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Panel1->Owner(), &form);
  EXPECT_EQ(form.Panel1->Parent, &form);
  EXPECT_EQ(form.Button1->Parent, form.Panel1);
  EXPECT_EQ(form.Button1->Owner(), &form);

  TTestWidget& p = *form.Panel1;
  EXPECT_EQ(p.Number, -42);
  EXPECT_EQ(p.Big, 12345678901ll);
  EXPECT_TRUE(p.Flag);
  EXPECT_EQ(p.Shape, tsSquare);
  EXPECT_EQ(p.Options, (TSet<TTestOption>{toBold, toRound}));
  EXPECT_EQ(p.Ansi, "GBK 你好");  // bytes of the ANSI code page
  EXPECT_EQ(p.Wide, L"宽字符 ✓");
  EXPECT_EQ(p.Mark, L'*');
  EXPECT_EQ(p.Color, 0x0000FF);
  EXPECT_EQ(p.Ratio, 1.5);
  EXPECT_EQ(p.GetFont()->Height, -12);
  EXPECT_EQ(p.GetFont()->Name, L"Tahoma");
  EXPECT_EQ(p.GetFont()->Style, TSet<TTestOption>{toBig});
  EXPECT_EQ(p.Lines, (std::vector<std::wstring>{L"first", L"second line continued", L"中"}));
  EXPECT_EQ(p.Blob, (std::vector<uint8_t>{0x00, 0x01, 0x7F, 0xFF}));
  ASSERT_EQ(p.GetItems()->Count(), 2);
  auto* item0 = static_cast<TTestItem*>(p.GetItems()->Items(0));
  auto* item1 = static_cast<TTestItem*>(p.GetItems()->Items(1));
  EXPECT_EQ(item0->Caption, L"One");
  EXPECT_EQ(item0->Width, 100);
  EXPECT_EQ(item1->Caption, L"Two");
  // The second item gave no Width, so it keeps the default of 50.
  EXPECT_EQ(item1->Width, 50);
  EXPECT_EQ(form.Button1->Number, 16);
  EXPECT_EQ(form.Edit1->Mark, L'☺');
  EXPECT_EQ(p.Note, L"ancestor note");
  // The note came from the form's own layout, not from an ancestor's.
  EXPECT_FALSE(p.NoteReadAsAncestor);

  // A reference to a component read later, and one qualified by the root's name.
  EXPECT_EQ(p.Buddy, form.Edit1);
  EXPECT_EQ(form.Edit1->Buddy, form.Panel1);
  EXPECT_EQ(p.BuddyAtLoaded, form.Edit1) << "references are fixed up before Loaded";

  ASSERT_TRUE(p.OnClick);
  // Both events are bound to the form's ButtonClick, so the two calls make two clicks and the
  // sender is the last caller.
  p.OnClick(&p);
  form.Button1->OnClick(form.Button1);
  EXPECT_EQ(form.clicks, 2);
  EXPECT_EQ(form.lastSender, form.Button1);

  // The root's Loaded runs first, then each child's in reading order.
  EXPECT_EQ(gLoadedOrder, (std::vector<std::wstring>{L"TestForm1", L"Panel1", L"Button1", L"Edit1"}));
  for (TComponent* c : {static_cast<TComponent*>(&form), static_cast<TComponent*>(form.Panel1)})
    EXPECT_FALSE(c->HasState(csLoading | csReading));

  // Freeing a component clears the form's field that named it.
  form.Button1->Free();
  EXPECT_EQ(form.Button1, nullptr);
}

TEST(Layout, BadValuesAndBadLayoutsRaise)
{
  const std::wstring head = L"object F: TTestForm\n object W: TTestWidget\n";
  const std::wstring tail = L"\n end\nend\n";
  struct Case {
    const wchar_t* body;
    const wchar_t* message;
  } cases[] = {
      {L"Number = 'x'", L"Invalid property value"},
      {L"Number = 4294967296", L"Invalid property value"},
      {L"Number = clTestRed", L"Invalid property value"},  // names only where the property has them
      {L"Color = clNoSuchColor", L"Invalid property value"},
      {L"Flag = 1", L"Invalid property value"},
      {L"Shape = tsHexagon", L"Invalid property value"},
      {L"Options = [toBold, toNone]", L"Invalid property value"},
      {L"Wide = 12", L"Invalid property value"},
      {L"Mark = 'ab'", L"Invalid property value"},
      {L"Buddy = 'W'", L"Invalid property value"},
      {L"Items = 3", L"Invalid property value"},
      {L"OnClick = 'x'", L"Invalid property value"},
      {L"OnClick = OtherShape", L"Invalid property value"},  // another signature
      {L"OnClick = NoSuchMethod", L"Method 'NoSuchMethod' not found"},
      {L"Buddy = Nobody", L"Unresolved reference to 'Nobody'"},
      {L"Colour = 1", L"Property Colour does not exist"},
      {L"Font.Weight = 1", L"Property Weight does not exist"},
      {L"ReadOnlyCount = 1", L"Property ReadOnlyCount is read-only"},
      {L"object X: TNoSuchClass\n end", L"Class TNoSuchClass not found"},
      {L"Caption = 'unterminated", L"Unterminated string on line 3"},
      {L"Blob = { 0 }", L"Invalid binary value on line 3"},
      {L"Number 1", L"'=' expected on line 3"},
  };
  // Each body sits inside object W. 4294967296 is 2^32, too large for the 32-bit Number.
  for (const Case& c : cases) EXPECT_EQ(ReadError(head + c.body + tail), c.message) << c.body;

  // Two objects with the same name under one root are refused.
  EXPECT_EQ(ReadError(L"object F: TTestForm\n object W: TTestWidget\n end\n object W: TTestWidget\n end\nend"),
            L"A component named W already exists");
  EXPECT_EQ(ReadError(L"object F: TTestForm\n"), L"'end' expected on line 2");
}

TEST(Layout, AFailedReadLeavesNoComponentLoading)
{
  gLoadedOrder.clear();
  TTestForm form(nullptr);
  // The bad enum value is met after W has been created.
  EXPECT_THROW(ReadComponentText(L"object F: TTestForm\n object W: TTestWidget\n Shape = nope\n end\nend", &form),
               EReadError);
  // W remains, owned by the form, with its loading flags cleared, and Loaded ran for no component.
  ASSERT_EQ(form.ComponentCount(), 1);
  EXPECT_FALSE(form.Components(0)->HasState(csLoading | csReading));
  EXPECT_FALSE(form.HasState(csLoading | csReading));
  EXPECT_TRUE(gLoadedOrder.empty());
}

TEST(Layout, MissingLayoutResourceRaises)
{
  TNoLayoutForm form(nullptr);
  try {
    // The resource is looked up under the class name of the form.
    LoadLayout(&form, TTestForm::StaticClassInfo());
    FAIL() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), L"Resource TNoLayoutForm not found");
  }
  // A raw resource name that does not exist raises the same exception type.
  EXPECT_THROW(ReadComponentRes(L"TNOSUCHLAYOUT", &form), EResNotFound);
}

TEST(Layout, InheritedLayoutAdjustsItsAncestors)
{
  gLoadedOrder.clear();
  TTestChildForm form(nullptr);
  // Both TTestForm's layout and the child's layout are read into one form.
  LoadLayout(&form, TComponent::StaticClassInfo());
  EXPECT_EQ(form.Caption, L"Child");
  ASSERT_TRUE(form.Edit1);
  // The child's layout overrides Edit1's Number, while Panel1 keeps -42 from the ancestor.
  EXPECT_EQ(form.Edit1->Number, 8);
  EXPECT_EQ(form.Panel1->Number, -42);
  auto* extra = dynamic_cast<TTestWidget*>(form.FindComponent(L"Extra1"));
  ASSERT_TRUE(extra);
  // A component added by the child layout can refer to one created by the ancestor layout.
  EXPECT_EQ(extra->Buddy, form.Button1);
  // Note is read while the ancestor layout is being read.
  EXPECT_TRUE(form.Panel1->NoteReadAsAncestor);
  // Loaded runs once per component, after both layouts.
  EXPECT_EQ(gLoadedOrder, (std::vector<std::wstring>{L"TestForm1", L"Panel1", L"Button1", L"Edit1", L"Extra1"}));
}

TEST(Layout, WrittenComponentsReadBackTheSame)
{
  TTestForm source(nullptr);
  LoadLayout(&source, TComponent::StaticClassInfo());

  TMemoryStream stored;
  // The form is written in the binary stored form, which is then turned into text.
  TWriter(stored).WriteRootComponent(&source);
  stored.SetPosition(0);
  std::wstring text = ObjectBinaryToText(stored);
  EXPECT_NE(text.find(L"OnClick = ButtonClick"), std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"Number = 0"), std::wstring::npos) << "defaults are not written";

  TTestForm copy(nullptr);
  ReadComponentText(text, &copy);
  ASSERT_TRUE(copy.Panel1 && copy.Button1 && copy.Edit1);
  TTestWidget& a = *source.Panel1;
  TTestWidget& b = *copy.Panel1;
  EXPECT_EQ(copy.Caption, source.Caption);
  EXPECT_EQ(b.Number, a.Number);
  EXPECT_EQ(b.Big, a.Big);
  EXPECT_EQ(b.Options, a.Options);
  EXPECT_EQ(b.Ansi, a.Ansi);
  EXPECT_EQ(b.Wide, a.Wide);
  EXPECT_EQ(b.Color, a.Color);
  EXPECT_EQ(b.Ratio, a.Ratio);
  EXPECT_EQ(b.Lines, a.Lines);
  EXPECT_EQ(b.Blob, a.Blob);
  EXPECT_EQ(b.GetFont()->Style, a.GetFont()->Style);
  EXPECT_EQ(b.GetItems()->Count(), 2);
  EXPECT_EQ(b.Buddy, copy.Edit1);
  EXPECT_EQ(copy.Button1->Parent, copy.Panel1);
  EXPECT_EQ(copy.Edit1->Mark, L'☺');
  // The event was written as the method name ButtonClick and bound again to the copy's method.
  b.OnClick(&b);
  EXPECT_EQ(copy.clicks, 1);
}

TEST(Layout, ReaderValueKindsConvert)
{
  TMemoryStream s;
  TWriter w(s);
  w.WriteString("\xC4\xE3");  // 你 in code page 936
  w.WriteWideString(L"你");
  w.WriteUTF8String("\xE4\xBD\xA0");
  w.WriteInteger(300);
  w.WriteInteger(-5000000000ll);
  s.SetPosition(0);
  TReader r(s);
  // ReadWideString converts the ANSI value to wide text, and ReadString converts the wide value
  // back to ANSI bytes.
  EXPECT_EQ(r.ReadWideString(), L"你");
  EXPECT_EQ(r.ReadString(), "\xC4\xE3");
  EXPECT_EQ(r.ReadWideString(), L"你");
  // 300 is above 127, and NextValue reports the 16-bit kind without consuming the value, so
  // ReadInteger still returns 300.
  EXPECT_EQ(r.NextValue(), vaInt16);
  EXPECT_EQ(r.ReadInteger(), 300);
  EXPECT_THROW(r.ReadInteger(), EReadError);  // does not fit 32 bits
}

TEST(PublishedProperties, FoundByNameAndReadAndWrittenAsText)
{
  TTestWidget w(nullptr);
  // Property names match without regard to case.
  EXPECT_EQ(GetPropInfo(&w, L"number"), GetPropInfo(TTestWidget::StaticClassInfo(), L"Number"));
  EXPECT_EQ(GetPropInfo(&w, L"Missing"), nullptr);
  EXPECT_NE(GetPropInfo(&w, L"Tag"), nullptr) << "inherited from TComponent";
  auto list = GetPropList(TTestWidget::StaticClassInfo());
  // Inherited properties come first: Name is at index 0, and Number, the first property Publish
  // declares, is at index 2.
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0]->name, L"Name");
  EXPECT_EQ(list[2]->name, L"Number");

  struct Case {
    const wchar_t* prop;
    const wchar_t* text;
    const wchar_t* shown;
  } cases[] = {
      {L"Number", L"-17", L"-17"},
      {L"Big", L"9000000000", L"9000000000"},
      {L"Flag", L"true", L"True"},
      {L"Shape", L"TSTRIANGLE", L"tsTriangle"},
      {L"Options", L"[toBig,toRound]", L"toBig,toRound"},
      {L"Options", L"", L""},
      {L"Wide", L"中文", L"中文"},
      {L"Ansi", L"中文", L"中文"},
      {L"Mark", L"Ω", L"Ω"},
      {L"Color", L"clTestGreen", L"clTestGreen"},
      {L"Color", L"$FF0000", L"16711680"},
      {L"Tag", L"5555", L"5555"},
  };
  // Input is lenient about case and brackets, but the text shown is canonical. Enum names appear
  // as declared, sets without brackets and booleans as True. A Color with no name appears in
  // decimal, so $FF0000 becomes 16711680.
  for (const Case& c : cases) {
    SetPropText(&w, c.prop, c.text);
    EXPECT_EQ(GetPropText(&w, c.prop), c.shown) << c.prop << L" = " << c.text;
  }
  // Ansi was last set from wide text, so the field holds that text's bytes in the ANSI code page,
  // two per character.
  EXPECT_EQ(w.Ansi, "\xD6\xD0\xCE\xC4");

  const Case bad[] = {{L"Number", L"12x", L""},
                      {L"Shape", L"tsNone", L""},
                      {L"Flag", L"yes", L""},
                      {L"Options", L"[toBold,,toBig]", L""},
                      {L"Mark", L"ab", L""}};
  for (const Case& c : bad) EXPECT_THROW(SetPropText(&w, c.prop, c.text), EPropertyConvertError) << c.prop;
  EXPECT_THROW(SetPropText(&w, L"ReadOnlyCount", L"1"), EPropertyError);
  EXPECT_THROW(SetPropText(&w, L"Nothing", L"1"), EPropertyError);
  // TTestShape has three values, 0 to 2, so 3 is refused.
  EXPECT_THROW(SetOrdProp(&w, *GetPropInfo(&w, L"Shape"), 3), EPropertyConvertError);
  EXPECT_EQ(GetOrdProp(&w, *GetPropInfo(&w, L"ReadOnlyCount")), 3);

  TTestWidget other(nullptr);
  other.SetName(L"Other");
  SetObjectProp(&w, *GetPropInfo(&w, L"Buddy"), &other);
  EXPECT_EQ(GetPropText(&w, L"Buddy"), L"Other");
  TTestForm wrongClass(nullptr);
  // Buddy holds a TTestWidget, so a TTestForm is refused.
  EXPECT_THROW(SetObjectProp(&w, *GetPropInfo(&w, L"Buddy"), &wrongClass), EPropertyConvertError);
  EXPECT_FALSE(IsStoredProp(&w, *GetPropInfo(&w, L"Name")));
}

TEST(Layout, NarrowStringListsAreStoredAsStrings)
{
  // #196#227 are character codes, giving the bytes C4 and E3 at the end of the second string. '宽'
  // is converted to the ANSI code page.
  auto form = Load(
      L"object F: TTestForm\n object W: TTestWidget\n"
      L"  Names.Strings = ( 'one' 'GBK '#196#227 '宽' )\n end\nend");
  auto* w = static_cast<TTestWidget*>(form->FindComponent(L"W"));
  ASSERT_TRUE(w);
  TStringList& names = *w->GetNames();
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names[0], "one");
  EXPECT_EQ(names[1], "GBK \xC4\xE3");
  EXPECT_EQ(names[2], WideToString(L"宽"));

  TMemoryStream stored;
  TWriter(stored).WriteRootComponent(form.get());
  stored.SetPosition(0);
  std::wstring text = ObjectBinaryToText(stored);
  // The TStringList is written back as its Strings list, which reads in again equal item for item.
  EXPECT_NE(text.find(L"Names.Strings = ("), std::wstring::npos) << text;
  TTestForm copy(nullptr);
  ReadComponentText(text, &copy);
  EXPECT_TRUE(static_cast<TTestWidget*>(copy.FindComponent(L"W"))->GetNames()->Equals(names));
}
