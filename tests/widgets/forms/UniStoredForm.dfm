// A form whose wide texts are stored in their older forms: UTF-8 bytes
// ("CaptionW"), UTF-7 ("Hint_UTF7") and a one-character "MarkW".
object UniStoredForm1: TUniStoredForm
  Caption = 'plain'
  CaptionW = #229#174#189#229#173#151#231#172#166#32#206#169
  Hint_UTF7 = '+Ti1lhw-'
  MarkW = #226#156#147
end
