// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {
namespace {

// Filters are removed by their ids, also from inside a filter while it runs; the others keep
// their order and go on seeing events.
TEST(ConnectionTest, FiltersRunInOrderUntilRemoved) {
  Connection x;
  ASSERT_TRUE(x.Open()) << "needs an X display (tests/x11/with_x.sh)";
  std::string seen;
  int once = 0;
  once = x.AddEventFilter([&](XEvent&) {
    seen += "once ";
    x.RemoveEventFilter(once);  // itself, while it runs
    return false;
  });
  const int second = x.AddEventFilter([&](XEvent&) {
    seen += "second ";
    return true;  // consumed: later filters do not see it
  });
  x.AddEventFilter([&](XEvent&) {
    seen += "last ";
    return true;
  });
  XEvent event{};
  event.type = ClientMessage;
  x.Dispatch(event);
  EXPECT_EQ(seen, "once second ");
  seen.clear();
  x.Dispatch(event);
  EXPECT_EQ(seen, "second ");
  seen.clear();
  x.RemoveEventFilter(second);
  x.Dispatch(event);
  EXPECT_EQ(seen, "last ");
}

}  // namespace
}  // namespace runvex::platform::x11
