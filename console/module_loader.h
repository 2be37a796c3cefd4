// Loads the program's own modules: the window's, and the one that serves screen readers. A
// module is looked for beside the executable (a build) and then where the install puts modules.
#pragma once

#include <string>

namespace hollowmerle {

// The function `symbol` of the module `name`, loaded for good; null when it cannot be had, with
// the reason in `failure`: why the first copy found does not load or lacks the function, or why
// the last place looked at has none.
void* LoadModuleFunction(const char* name, const char* symbol, std::string& failure);

}  // namespace hollowmerle
