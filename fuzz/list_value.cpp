// Layout list values. Input: one value. Properties: the message shows once exactly when there
// are more than six commas; fields 0..5 never hold a comma.
#include <algorithm>

#include "FuzzSupport.h"
#include "settings/ListValue.h"

using namespace kestran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value = fuzz::AsText(data, size);
  fuzz::CountingShell shell;
  const ListFields f = SplitListValue(value, shell);
  const long commas = std::count(value.begin(), value.end(), ',');
  fuzz::Check(shell.messages == (commas > 6 ? 1 : 0), "one message for too many commas");
  if (commas > 0)
    for (int i = 0; i < 6; ++i) fuzz::Check(f[size_t(i)].find(',') == std::string::npos, "field");
  for (const std::string& field : f) fuzz::Check(field.size() <= value.size(), "field size");
  return 0;
}
