// Entry point of every test program.
#include <gtest/gtest.h>
#include "platform/Win.h"

int main(int argc, char** argv)
{
  // A crash must end the test, not wait on a Wine dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
