inherited StringsForm1: TStringsChildForm
  Older.Strings = 'x'#13#10'y'
end
