inherited TestForm1: TTestChildForm
  Caption = 'Child'
  inherited Edit1: TTestWidget
    Number = 8
  end
  object Extra1: TTestWidget
    Buddy = Button1
  end
end
