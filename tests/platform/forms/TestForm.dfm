// A layout with every kind of value the reader knows.
object TestForm1: TTestForm
  Caption = 'Main '#20013#25991' form'
  object Panel1: TTestWidget
    Number = -42
    Big = 12345678901
    Flag = True
    Shape = tsSquare
    Options = [toBold, toRound]
    Ansi = 'GBK '#196#227#186#195
    Wide = '宽字符 ✓'
    Mark = '*'
    Color = clTestRed
    Ratio = 1.5
    Note = 'ancestor note'
    Buddy = Edit1
    Font.Height = -12
    Font.Name = 'Tahoma'
    Font.Style = [toBig]
    Lines = (
      'first'
      'second line' + ' continued'
      #$4E2D)
    Blob = {
      00 01 7F FF}
    Items = <
      item
        Caption = 'One'
        Width = 100
      end
      item
        Caption = 'Two'
      end>
    OnClick = ButtonClick
    object Button1: TTestWidget
      Number = $10
      OnClick = ButtonClick
    end
  end
  object Edit1: TTestWidget
    Number = 7
    Buddy = TestForm1.Panel1
    Mark = #$263A
  end
end
