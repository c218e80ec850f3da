#include <algorithm>
#include <utility>
#include <vector>

#include "surface/region.h"

namespace lanternslide::surface {

namespace {

// The union of many rectangles that fall into few kinds: rectangles with the same rows form a
// group, and groups whose columns are the same share one `kind`. A bar lattice has one group per
// band of its row pass and one per class of its column pass, but only a handful of kinds.
struct RectGroups {
  struct Group {
    int top;
    int bottom;
    std::size_t kind;
  };
  std::vector<Group> groups;             // sorted by top
  std::vector<std::vector<Span>> kinds;  // the columns of each kind, merged
};

// Sorted spans merged where they overlap or touch.
void MergeSpans(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.left < b.left; });
  std::size_t kept = 0;
  for (const Span& s : spans) {
    if (kept > 0 && s.left <= spans[kept - 1].right) {
      spans[kept - 1].right = std::max(spans[kept - 1].right, s.right);
    } else {
      spans[kept++] = s;
    }
  }
  spans.resize(kept);
}

RectGroups GroupRects(std::vector<Rect> rects) {
  std::erase_if(rects, [](Rect& r) {
    r = r.Normalized();
    return r.IsEmpty();
  });
  std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
    return a.top != b.top ? a.top < b.top : a.bottom < b.bottom;
  });
  RectGroups out;
  std::vector<Span> columns;
  for (std::size_t i = 0; i < rects.size();) {
    std::size_t j = i;
    columns.clear();
    for (; j < rects.size() && rects[j].top == rects[i].top && rects[j].bottom == rects[i].bottom;
         ++j) {
      columns.push_back({rects[j].left, rects[j].right});
    }
    MergeSpans(columns);
    const auto known = std::find(out.kinds.begin(), out.kinds.end(), columns);
    const auto kind = static_cast<std::size_t>(known - out.kinds.begin());
    if (known == out.kinds.end()) out.kinds.push_back(columns);
    out.groups.push_back({rects[i].top, rects[i].bottom, kind});
    i = j;
  }
  return out;
}

// Follows the groups of one union down the picture: Advance(y) brings the list of the groups
// covering the rows from y on up to date and returns their kinds, sorted and without repeats.
class GroupSweep {
 public:
  explicit GroupSweep(const RectGroups& g) : g_(g) {}
  const std::vector<std::size_t>& Advance(int y) {
    std::erase_if(active_, [y](const RectGroups::Group& a) { return a.bottom <= y; });
    while (next_ < g_.groups.size() && g_.groups[next_].top <= y)
      active_.push_back(g_.groups[next_++]);
    kinds_.clear();
    for (const RectGroups::Group& a : active_) kinds_.push_back(a.kind);
    std::sort(kinds_.begin(), kinds_.end());
    kinds_.erase(std::unique(kinds_.begin(), kinds_.end()), kinds_.end());
    return kinds_;
  }

 private:
  const RectGroups& g_;
  std::size_t next_ = 0;
  std::vector<RectGroups::Group> active_;
  std::vector<std::size_t> kinds_;
};

// The columns of the union of the given kinds.
std::vector<Span> ColumnsOf(const RectGroups& g, const std::vector<std::size_t>& kinds) {
  std::vector<Span> spans;
  for (std::size_t k : kinds) spans.insert(spans.end(), g.kinds[k].begin(), g.kinds[k].end());
  MergeSpans(spans);
  return spans;
}

}  // namespace

Region IntersectRectUnions(std::vector<Rect> a, std::vector<Rect> b) {
  const RectGroups ga = GroupRects(std::move(a));
  const RectGroups gb = GroupRects(std::move(b));
  std::vector<int> ys;
  for (const RectGroups* g : {&ga, &gb}) {
    for (const RectGroups::Group& group : g->groups) {
      ys.push_back(group.top);
      ys.push_back(group.bottom);
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  struct Combination {
    std::vector<std::size_t> kindsA;
    std::vector<std::size_t> kindsB;
    std::vector<Span> spans;
  };
  std::vector<Combination> known;
  GroupSweep sweepA(ga);
  GroupSweep sweepB(gb);
  RegionBandWriter out;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::vector<std::size_t>& kindsA = sweepA.Advance(ys[k]);
    const std::vector<std::size_t>& kindsB = sweepB.Advance(ys[k]);
    if (kindsA.empty() || kindsB.empty()) continue;
    auto found = std::find_if(known.begin(), known.end(), [&](const Combination& c) {
      return c.kindsA == kindsA && c.kindsB == kindsB;
    });
    if (found == known.end()) {
      const std::vector<Span> sa = ColumnsOf(ga, kindsA);
      const std::vector<Span> sb = ColumnsOf(gb, kindsB);
      Combination c{kindsA, kindsB, {}};
      std::size_t i = 0;
      std::size_t j = 0;
      while (i < sa.size() && j < sb.size()) {
        const int l = std::max(sa[i].left, sb[j].left);
        const int r = std::min(sa[i].right, sb[j].right);
        if (l < r) c.spans.push_back({l, r});
        if (sa[i].right < sb[j].right) {
          ++i;
        } else {
          ++j;
        }
      }
      known.push_back(std::move(c));
      found = known.end() - 1;
    }
    out.Append(ys[k], ys[k + 1], found->spans);
  }
  return out.Finish();
}

}  // namespace lanternslide::surface
