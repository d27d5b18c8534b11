// Inherits the stored form: its ancestor's older forms are not applied.
inherited UniStoredForm1: TUniStoredChildForm
  Hint = 'child hint'
end
