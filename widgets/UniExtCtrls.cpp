/*
 * Registers TUniPanel and TUniImage for layouts, makes panel windows in their Unicode class, and
 * gives each image a TUniPicture.
 */
#include "widgets/UniExtCtrls.h"

const int kUniExtCtrlsUnit = 0;

namespace {

RegisterComponentClass<TUniPanel> registerUniPanel;
RegisterComponentClass<TUniImage> registerUniImage;

}  // namespace

void TUniCustomPanel::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"");
}

TUniImage::TUniImage(TComponent* owner) : TUniControlPattern<TImage>(owner)
{
  ReplacePicture(new TUniPicture);
}
