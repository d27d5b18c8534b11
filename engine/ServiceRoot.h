// The root address of the maker's services (parse service, update folder,
// key-value file) that requests are sent to.
#pragma once

#include <string>

// ServiceSiteRoot (engine/Tasks.h), unless the environment variable
// KESTR_SERVICE_ROOT names another root (tests and the demo point it at a
// local server). Narrow text, without a trailing "/".
std::string ServiceRoot();
