// Tab through the configuration window on a desktop with a window manager, pressed with xdotool
// as a user presses it, against the places where the controls stand on screen.
//
// The order that follows the screen: the controls are read as text is, row by row from the top,
// each row from left to right. Two controls share a row when their tops differ by less than half
// the height of the smaller one (controls of one row are centred on it, so their tops differ by a
// few pixels; the next row starts a whole control lower). A control inside a box (the
// scroll box that holds the settings page, a group box) takes the box's place among its
// neighbours and is read inside the box by the same rule; the page is read whole, as if scrolled
// to its start, so that its order does not depend on how far it is scrolled. A set of radio
// buttons is one stop: Tab enters it once and the arrow keys move inside it.
// Whichever way Tab goes, the control it reaches is wholly in sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/x_desktop.h"

namespace {

using testsupport::XDesktop;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Stop {
  std::string name;  // a set of radio buttons goes by the name of its box
  std::vector<Rect> place;  // the boxes' rectangles, outermost first, then the control's own
};

// What the child told: the boxes and the stops of the window.
struct Layout {
  std::map<std::string, Rect> boxes;
  std::vector<Stop> stops;
};

Rect readRect(std::istringstream& in) {
  Rect r;
  in >> r.x >> r.y >> r.w >> r.h;
  return r;
}

// One level of the rule: the distinct places at that level, read row by row, left to right.
std::vector<Rect> readingOrder(std::vector<Rect> places) {
  std::sort(places.begin(), places.end(),
            [](const Rect& a, const Rect& b) { return std::tie(a.y, a.x, a.w, a.h) < std::tie(b.y, b.x, b.w, b.h); });
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::vector<Rect> out;
  for (size_t row = 0; row < places.size();) {
    size_t end = row + 1;
    while (end < places.size() && places[end].y - places[row].y < std::min(places[end].h, places[row].h) / 2) ++end;
    std::stable_sort(places.begin() + row, places.begin() + end,
                     [](const Rect& a, const Rect& b) { return a.x < b.x; });
    out.insert(out.end(), places.begin() + row, places.begin() + end);
    row = end;
  }
  return out;
}

// The stops whose place starts with prefix, in the order that follows the screen.
void screenOrder(const std::vector<Stop>& stops, std::vector<Rect> prefix, std::vector<std::string>& out) {
  const size_t level = prefix.size();
  std::vector<Rect> here;
  for (const Stop& s : stops)
    if (s.place.size() > level && std::equal(prefix.begin(), prefix.end(), s.place.begin()))
      here.push_back(s.place[level]);
  for (const Rect& r : readingOrder(here)) {
    prefix.push_back(r);
    // The box itself (when it takes the focus) before what it holds.
    for (const Stop& s : stops)
      if (s.place == prefix && std::find(out.begin(), out.end(), s.name) == out.end()) out.push_back(s.name);
    screenOrder(stops, prefix, out);
    prefix.pop_back();
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

class ConfigurationWindowTabOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = XDesktop::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
    desktop_ = std::make_unique<XDesktop>();
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    window_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{PALVREN_FORM1_FOCUS_CHILD, folder_.str()}, desktop_->env());
  }

  // Reads the boxes and stops up to "ready", then the focus the window gets when it becomes active.
  Layout readLayout() {
    Layout layout;
    std::vector<std::pair<std::string, std::string>> pending;  // stop or radio, with its line
    for (std::string line = window_->readLine(20000); line != "ready"; line = window_->readLine(20000)) {
      if (line.empty()) {
        ADD_FAILURE() << "the window never told its layout";
        return layout;
      }
      std::istringstream in(line);
      std::string kind, name;
      in >> kind >> name;
      if (kind == "box") layout.boxes[name] = readRect(in);
      else if (kind == "stop" || kind == "radio") pending.emplace_back(kind, line);
      else if (kind == "focus") focus_ = name;
    }
    for (const auto& [kind, line] : pending) {
      std::istringstream in(line);
      std::string k, name, boxes;
      in >> k >> name;
      const Rect own = readRect(in);
      in >> boxes;
      Stop stop{name, {}};
      std::istringstream list(boxes == "-" ? "" : boxes);
      std::string box;
      for (std::string b; std::getline(list, b, ',');) {
        stop.place.push_back(layout.boxes.at(b));
        box = b;
      }
      stop.place.push_back(own);
      if (kind == "radio") {
        radioSet_[name] = box;
        stop.name = box;
      }
      layout.stops.push_back(stop);
    }
    if (focus_.empty()) focus_ = nextFocus().first;
    return layout;
  }

  // The stop that the focus went to, and whether it stands wholly in sight.
  std::pair<std::string, bool> nextFocus() {
    std::istringstream in(window_->readLine(10000));
    std::string kind, name, sight;
    in >> kind >> name >> sight;
    if (radioSet_.count(name)) name = radioSet_[name];
    return {name, sight == "shown"};
  }

  // Presses keys count times; the stops reached, and those reached out of sight.
  std::vector<std::string> walk(const std::string& keys, size_t count, std::vector<std::string>& outOfSight) {
    std::vector<std::string> reached;
    for (size_t i = 0; i < count; ++i) {
      desktop_->key(keys);
      const auto [name, shown] = nextFocus();
      reached.push_back(name);
      if (!shown) outOfSight.push_back(name);
    }
    return reached;
  }

  testsupport::TempDir folder_;
  std::unique_ptr<XDesktop> desktop_;
  std::unique_ptr<testsupport::ChildProcess> window_;
  std::map<std::string, std::string> radioSet_;  // radio button -> its box
  std::string focus_;
};

TEST_F(ConfigurationWindowTabOrder, TabAndShiftTabFollowTheScreenAndKeepTheFocusInSight) {
  const Layout layout = readLayout();
  ASSERT_FALSE(layout.stops.empty());
  std::vector<std::string> order;
  screenOrder(layout.stops, {}, order);
  const auto start = std::find(order.begin(), order.end(), focus_);
  ASSERT_NE(start, order.end()) << "the window opened with the focus on " << focus_;

  // A whole round each way from where the window opened, backwards first, while the page is
  // still at its start: from "Fermer", Shift+Tab comes back in at the page's far end.
  std::vector<std::string> forward(start + 1, order.end());
  forward.insert(forward.end(), order.begin(), start + 1);
  std::vector<std::string> backward(forward.rbegin() + 1, forward.rend());
  backward.push_back(focus_);

  std::vector<std::string> outOfSight;
  EXPECT_EQ(joined(walk("shift+Tab", order.size(), outOfSight)), joined(backward));
  EXPECT_EQ(joined(walk("Tab", order.size(), outOfSight)), joined(forward));
  EXPECT_EQ(joined(outOfSight), "");
}

}  // namespace
