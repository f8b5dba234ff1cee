// A whole file image from arbitrary bytes, as runvex-describe takes it: the marker scan, the
// settings, the root script, sub-script resolution from the package, and the description.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/package.h"
#include "fuzz_check.h"
#include "tools/describe.h"

using namespace runvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out, error;
  int status = tools::DescribeImage(data, size, u"fuzz.rvs", out, error);
  FUZZ_CHECK(status == tools::kDescribed || status == tools::kNotDescribable);
  FUZZ_CHECK(status == tools::kDescribed ? error.empty() : out.empty() && !error.empty());
  FUZZ_CHECK(out.empty() || out.back() == '\n');

  // The same bytes read as a package straight away (no marker needed).
  format::Package package(data, size);
  (void)package.ReadSettings();
  (void)package.RootScript();
  for (const char16_t* name : {u"a", u"main.rvs", u"sub\\one.rvs"})
    if (auto b = package.FindPackagedScript(name))
      FUZZ_CHECK(b->data >= data && b->length <= size && b->data + b->length <= data + size);
  return 0;
}
