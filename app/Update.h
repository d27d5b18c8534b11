// Tupdate: the update check. It fetches the update file from the maker's
// download server and, when the file names another build than the running
// one, offers to open the update package.
#pragma once

#include <string>

#include "platform/Threads.h"

// The running build, as the update file names it.
inline constexpr char BuildIdentifier[] = "130307";

// Addresses on the maker's download server (narrow text).
std::string UpdateFileAddress();
std::string UpdatePackageAddress();

class Tupdate : public TThread {
  KESTR_CLASS(Tupdate, TThread)
public:
  // Suspended and freeing itself when it ends; the second string is kept
  // and read by nothing.
  Tupdate(const std::string& build, const std::string& second);

protected:
  void Execute() override;

private:
  std::string build_;
  std::string second_;
};

// What the update file's text asks for: nothing when, trimmed, it is blank
// or the build; else the question.
bool UpdateOffered(const std::string& updateText, const std::string& build);
