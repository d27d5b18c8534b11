// Wide string lists in their stored forms, read from a layout resource.
object StringsForm1: TStringsForm
  Lines.Strings = (
    'plain'
    'GBK '#196#227#186#195
    '宽字符'
    #$4E2D)
  Older.WideStrings = ('old' 'form')
  Encoded.Strings = ('base')
  Encoded.WideStringsW = (#228#184#173#230#150#135 'b')
  Utf7.WideStrings_UTF7 = ('+Ti1lhw-' 'a+-b')
end
