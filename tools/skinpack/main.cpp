// skinpack: the skin packer's command line (see SkinPack.h).
#include <iostream>

#include "tools/skinpack/SkinPack.h"

int main(int argc, char** argv)
{
  return skinpack::RunSkinPack(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
