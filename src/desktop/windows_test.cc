/*
 * Checks the wildcard matcher against a table of rules, then against a plain recursive matcher
 * over exhaustive short inputs and random longer ones, and last on long patterns full of stars.
 * The window tests describe a list of windows in a Scenario, start a SimFixture from it and then
 * call the functions, which act on the simulated windows. The order of that list matters, since
 * the search returns the first match in Z order.
 */
#include "desktop/windows.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "desktop/desktop_test_util.h"

namespace runvex::desktop {
namespace {

using platform::Rect;
using testing::SimFixture;

// The matching rules written as their plain recursion: exponential, fine for short inputs.
bool RecursiveMatch(std::u16string_view p, std::u16string_view t) {
  if (p.empty()) return t.empty();
  // Decided before the star branch, so a second star has nothing to match here: "a**" against "a"
  // ends as "**" against "" and fails.
  if (t.empty()) return p == u"*";
  if (p[0] == u'?') return RecursiveMatch(p.substr(1), t.substr(1));
  if (p[0] == u'*') {
    // k stops short of t.size(), so the rest of the pattern is not tried against an empty text in
    // this loop.
    for (size_t k = 0; k < t.size(); ++k)
      if (RecursiveMatch(p.substr(1), t.substr(k))) return true;
    // Only a star that ends the pattern may swallow the whole remaining text.
    return p.size() == 1;
  }
  return p[0] == t[0] && RecursiveMatch(p.substr(1), t.substr(1));
}

TEST(MatchWildcard, Rules) {
  struct Case {
    std::u16string pattern, text;
    bool want;
  } cases[] = {
      {u"*notepad", u"untitled - notepad", true},
      {u"notepad", u"untitled - notepad", false},
      {u"calc?lator", u"calculator", true},
      {u"calc?", u"calc", false},
      {u"", u"", true},
      {u"", u"a", false},
      {u"*", u"", true},
      {u"*", u"anything", true},
      {u"a*", u"a", true},
      // At the end of the text only a single "*" is left to match.
      {u"a**", u"a", false},
      {u"**", u"", false},
      {u"**", u"ab", true},
      {u"*?", u"a", true},
      {u"a*b*c", u"axxbyyc", true},
      {u"a*b*c", u"axxbyy", false},
      {u"?*", u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.want) << base::Utf16ToUtf8(c.pattern) << " / " << base::Utf16ToUtf8(c.text);
}

// Every pattern up to six characters over a, b, * and ? against every text up to four
// characters over the same alphabet, and longer random pairs: the same results as the
// recursion.
TEST(MatchWildcard, SameResultsAsTheRecursion) {
  const std::u16string alphabet = u"ab*?";
  auto all = [&](size_t max_len) {
    std::vector<std::u16string> out{u""};
    for (size_t begin = 0, len = 1; len <= max_len; ++len) {
      // Taken before the inner loop, because out grows there; [begin, end) holds exactly the
      // strings of length len - 1.
      const size_t end = out.size();
      for (size_t i = begin; i < end; ++i)
        for (char16_t c : alphabet) out.push_back(out[i] + c);
      begin = end;
    }
    return out;
  };
  // 5461 patterns (1 + 4 + 16 + ... + 4096) and 341 texts, about 1.86 million pairs; one more
  // character on either side roughly quadruples that.
  const std::vector<std::u16string> patterns = all(6), texts = all(4);
  size_t matched = 0;
  for (const auto& p : patterns) {
    for (const auto& t : texts) {
      const bool want = RecursiveMatch(p, t);
      matched += want;
      ASSERT_EQ(MatchWildcard(p, t), want) << base::Utf16ToUtf8(p) << " / " << base::Utf16ToUtf8(t);
    }
  }
  EXPECT_GT(matched, 10000u);  // the cases reach both answers

  // A fixed seed, so a failing pair comes up again on the next run.
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    std::u16string p, t;
    // Patterns have 0 to 11 characters from the whole alphabet, texts 0 to 9 from its first two, a
    // and b, so here the wildcards stand in the pattern only.
    for (int k = int(rng() % 12); k > 0; --k) p += alphabet[rng() % 4];
    for (int k = int(rng() % 10); k > 0; --k) t += alphabet[rng() % 2];
    ASSERT_EQ(MatchWildcard(p, t), RecursiveMatch(p, t)) << base::Utf16ToUtf8(p) << " / " << base::Utf16ToUtf8(t);
  }
}

// Inputs on which the recursion would take longer than the age of the universe.
TEST(MatchWildcard, ManyStarsAreNoBacktrackingTrap) {
  std::u16string stars;
  for (int k = 0; k < 2000; ++k) stars += u"*a";
  // No text of a's can end in the final b, so a backtracking matcher would try each way of
  // spreading the stars before giving up.
  EXPECT_FALSE(MatchWildcard(stars + u"b", std::u16string(260, u'a')));
  EXPECT_TRUE(MatchWildcard(u"*" + std::u16string(50, u'?') + u"*", std::u16string(260, u'a')));
}

platform::sim::Scenario::Window Win(std::u16string title, std::u16string class_name = u"Window", bool visible = true,
                                    bool minimized = false) {
  platform::sim::Scenario::Window w;
  w.title = std::move(title);
  w.class_name = std::move(class_name);
  w.visible = visible;
  w.minimized = minimized;
  return w;
}

TEST(FindWindowByTitle, FirstVisibleTitledWindowInZOrder) {
  platform::sim::Scenario scenario;
  // The first four windows must each be passed over: hidden, "Progman", untitled, "Button". That
  // is why "*" finds the fifth.
  scenario.windows = {
      Win(u"Untitled - Notepad (hidden)", u"Notepad", false),
      Win(u"Program Manager", u"Progman"),
      Win(u""),
      Win(u"OK", u"Button"),
      Win(u"Untitled - Notepad", u"Notepad"),
      Win(u"Notes - Notepad", u"Notepad"),
      Win(std::u16string(300, u'x') + u"END"),
      Win(u"\u0395\u039B\u039B\u0391\u0394\u0391"),  // Greek capitals
  };
  SimFixture f(scenario);
  // The pattern with a 0 unit is built with an explicit length of 10 (six characters, the 0, three
  // more), since a constructor without one would stop at the 0.
  struct Case {
    std::u16string pattern, want;  // the title found, empty for none
  } cases[] = {
      {u"*NOTEPAD", u"Untitled - Notepad"},
      {u"notes*", u"Notes - Notepad"},
      {u"*", u"Untitled - Notepad"},
      {u"*(hidden)", u""},
      {u"program manager", u""},
      {u"ok", u""},
      {u"", u""},
      {u"x*", std::u16string(300, u'x') + u"END"},
      {u"*end", u""},  // the title is read up to 260 characters
      {std::u16string(u"notes*\0zzz", 10), u"Notes - Notepad"},  // the pattern ends at a 0 unit
      {u"\u03B5\u03BB\u03BB\u03B1\u03B4\u03B1", u"\u0395\u039B\u039B\u0391\u0394\u0391"},
  };
  for (const Case& c : cases) {
    platform::WindowHandle w = FindWindowByTitle(c.pattern);
    // Handle 0 reads as an empty title. The title is fetched whole from the simulator, so "x*"
    // returns all 303 characters although the search compared only the first 260.
    EXPECT_EQ(w ? f.sim().WindowTitle(w) : u"", c.want) << base::Utf16ToUtf8(c.pattern);
  }
}

TEST(ActivateWindow, RestoresOnlyAMinimizedWindow) {
  platform::sim::Scenario scenario;
  scenario.windows = {Win(u"Small", u"Window", true, true), Win(u"Open")};
  SimFixture f(scenario);
  // "Open" goes first although it is second in Z order, so the records below show the order of the
  // calls.
  ActivateWindow(FindWindowByTitle(u"open"));
  ActivateWindow(FindWindowByTitle(u"small"));
  std::vector<std::string> actions;
  for (const auto& r : f.Records("window")) actions.push_back(r["action"].get<std::string>() + " " + r["title"].get<std::string>());
  // The whole list is compared: "Open" must leave no restore record, and the restore of "Small"
  // must come before its activation.
  EXPECT_EQ(actions, (std::vector<std::string>{"activate Open", "restore Small", "activate Small"}));
  EXPECT_FALSE(f.sim().IsWindowMinimized(FindWindowByTitle(u"small")));
}

// Truncation shows when the dialog is wider than the outer rectangle: (100 - 201) / 2 is -50, not
// -51, so left is -50 and right is -50 + 201 = 151. With a positive odd remainder, (101 - 10) / 2
// gives 45.
TEST(CenterRect, IntegerDivisionTowardZero) {
  struct Case {
    Rect outer;
    int32_t width, height;
    Rect want;
  } cases[] = {
      {{0, 0, 1920, 1080}, 400, 300, {760, 390, 1160, 690}},
      {{0, 0, 101, 101}, 10, 10, {45, 45, 55, 55}},
      {{100, 50, 300, 150}, 50, 20, {175, 90, 225, 110}},
      {{0, 0, 100, 100}, 201, 50, {-50, 25, 151, 75}},
  };
  for (const Case& c : cases) EXPECT_EQ(CenterRect(c.outer, c.width, c.height), c.want) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace runvex::desktop
