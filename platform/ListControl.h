// What a control that holds a list of texts with objects (a list view, a
// list box, a combo box) offers to code that copies items into it.
#pragma once

#include <string>

class TObject;

class IListItemTarget {
public:
  // Appends an item with that text carrying object.
  virtual void AddItem(const std::wstring& text, TObject* object) = 0;

protected:
  ~IListItemTarget() = default;
};
