/*
 * Normalises strokes and templates through the same steps, so that a drawn stroke can be scored
 * against the stored ones point by point. addTemplate and recognize both take their path by value
 * and run normalise on that copy: resample, scaleToSquare, then translateToOrigin. recognize then
 * asks distanceAtBestAngle for the smallest mean point distance to each template and turns the
 * winner into a score. The template list is the only state that changes after construction, and it
 * starts empty, so loadTemplates or addTemplate has to run before recognize can match.
 */
#include "app/custom/dollar_recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace DollarRecognizer {

namespace {

double distance(const Point2D& a, const Point2D& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

struct Box {
  double minX, minY, width, height;
};

// An empty path leaves the start values in place, so width and height come out negative and
// scaleToSquare refuses it.
Box boundingBox(const Path2D& path) {
  double minX = std::numeric_limits<double>::max(), minY = minX;
  double maxX = -std::numeric_limits<double>::max(), maxY = maxX;
  for (const Point2D& p : path) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

// The one built-in template.
const double kCircle[][2] = {
    {127, 141}, {124, 140}, {120, 139}, {118, 139}, {116, 139}, {111, 140}, {109, 141}, {104, 144}, {100, 147},
    {96, 152},  {93, 157},  {90, 163},  {87, 169},  {85, 175},  {83, 181},  {82, 190},  {82, 195},  {83, 200},
    {84, 205},  {88, 213},  {91, 216},  {96, 219},  {103, 222}, {108, 224}, {111, 224}, {120, 224}, {133, 223},
    {142, 222}, {152, 218}, {160, 214}, {167, 210}, {173, 204}, {178, 198}, {179, 196}, {182, 188}, {182, 177},
    {178, 167}, {170, 150}, {163, 138}, {152, 130}, {143, 129}, {140, 131}, {129, 136}, {126, 139}};

}  // namespace

// halfDiagonal_ is worked out from the literal 250 that squareSize_ also holds, about 176.78;
// change both together or the scores lose their scale. goldenRatio_ is about 0.618.
Recognizer::Recognizer()
    : halfDiagonal_(0.5 * std::sqrt(250.0 * 250.0 + 250.0 * 250.0)),
      angleRange_(15.0),
      anglePrecision_(2.0),
      goldenRatio_(0.5 * (-1.0 + std::sqrt(5.0))),
      numPoints_(128),
      squareSize_(250),
      rotationInvariant_(false) {}

void Recognizer::loadTemplates() {
  Path2D circle;
  for (const auto& p : kCircle) circle.emplace_back(p[0], p[1]);
  addTemplate("Circle", std::move(circle));
}

void Recognizer::addTemplate(const std::string& name, Path2D path) {
  // A template without extent would only hold NaN points: nothing to match.
  if (!normalise(path)) return;
  templates_.push_back({name, std::move(path)});
}

double Recognizer::pathLength(const Path2D& path) {
  double d = 0.0;
  for (size_t i = 1; i < path.size(); ++i) d += distance(path[i - 1], path[i]);
  return d;
}

// An empty path divides zero by zero and gives NaN coordinates; the callers here only use the
// result inside loops over the same path, which then do not run.
Point2D Recognizer::centroid(const Path2D& path) {
  double x = 0.0, y = 0.0;
  for (const Point2D& p : path) {
    x += p.x;
    y += p.y;
  }
  const double n = static_cast<double>(path.size());
  return {x / n, y / n};
}

double Recognizer::pathDistance(const Path2D& a, const Path2D& b) {
  // Resampling may leave one path a point short of the other.
  const size_t n = std::min(a.size(), b.size());
  // Infinity is never below the best distance in recognize, so an empty path cannot win.
  if (n == 0) return std::numeric_limits<double>::infinity();
  double d = 0.0;
  for (size_t i = 0; i < n; ++i) d += distance(a[i], b[i]);
  return d / static_cast<double>(n);
}

// Turns around the centroid rather than the origin, so the path stays centred where it was while
// the search tries angles.
Path2D Recognizer::rotateBy(const Path2D& path, double theta) {
  const Point2D c = centroid(path);
  const double cosT = std::cos(theta), sinT = std::sin(theta);
  Path2D out;
  out.reserve(path.size());
  for (const Point2D& p : path) {
    out.emplace_back((p.x - c.x) * cosT - (p.y - c.y) * sinT + c.x, (p.x - c.x) * sinT + (p.y - c.y) * cosT + c.y);
  }
  return out;
}

// Walks the stroke and drops a point at every interval of arc length; a stroke of length 254 gets
// one every 254 / 127 = 2 units. The path is a private copy because the walk inserts points into
// it. Call it with a positive length only, as normalise ensures: with a zero interval the walk
// would keep inserting.
Path2D Recognizer::resample(Path2D path) const {
  const double interval = pathLength(path) / (numPoints_ - 1);
  double D = 0.0;
  Path2D out;
  if (path.empty()) return out;
  out.push_back(path.front());
  for (size_t i = 1; i < path.size(); ++i) {
    const double d = distance(path[i - 1], path[i]);
    if (D + d >= interval) {
      // D is the length walked since the last output point, so k is the fraction of this segment
      // still needed. With interval 2, D 0.5 and d 3, k is 0.5 and q lies halfway.
      const double k = (interval - D) / d;
      const Point2D q(path[i - 1].x + k * (path[i].x - path[i - 1].x), path[i - 1].y + k * (path[i].y - path[i - 1].y));
      out.push_back(q);
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(i), q);  // the next step starts from q
      D = 0.0;
    } else {
      D += d;
    }
  }
  // Rounding can leave the walk just short of the last interval; the stroke's end point then fills
  // the missing place.
  if (out.size() == static_cast<size_t>(numPoints_ - 1)) out.push_back(path.back());
  return out;
}

bool Recognizer::scaleToSquare(Path2D& path) const {
  const Box box = boundingBox(path);
  // The negated form also refuses a NaN extent, and the return comes before any point is changed.
  if (!(box.width > 0.0) || !(box.height > 0.0)) return false;
  for (Point2D& p : path) {
    // Each axis gets its own factor, so the aspect ratio is lost: a 50 by 100 stroke becomes 250
    // by 250. The position is scaled too, which translateToOrigin then removes.
    p.x = p.x * squareSize_ / box.width;
    p.y = p.y * squareSize_ / box.height;
  }
  return true;
}

void Recognizer::translateToOrigin(Path2D& path) {
  const Point2D c = centroid(path);
  for (Point2D& p : path) {
    p.x -= c.x;
    p.y -= c.y;
  }
}

bool Recognizer::normalise(Path2D& path) const {
  // A stroke of no length would resample forever on zero-length steps.
  if (path.size() < 2 || !(pathLength(path) > 0.0)) return false;
  // From here on the path is already replaced, so a false from scaleToSquare leaves the caller
  // with the resampled points, not the original ones.
  path = resample(std::move(path));
  (void)rotationInvariant_;  // never set: the indicative-angle rotation is not part of it
  if (!scaleToSquare(path)) return false;
  translateToOrigin(path);
  return true;
}

// Golden-section search, which assumes a single minimum in the range. It keeps b < x2 < x1 < a;
// the first probes are about 3.54 and -3.54. Each round cuts the bracket to 0.618 of its width,
// from 30 to about 1.67 in six rounds.
double Recognizer::distanceAtBestAngle(const Path2D& path, const Template& t) const {
  double a = angleRange_, b = -angleRange_;
  const double phi = goldenRatio_;
  double x1 = phi * a + (1.0 - phi) * b;
  double f1 = pathDistance(rotateBy(path, x1), t.points);
  double x2 = (1.0 - phi) * a + phi * b;
  double f2 = pathDistance(rotateBy(path, x2), t.points);
  while (std::fabs(a - b) > anglePrecision_) {
    // The minimum lies below x1, so a moves down to it. Because phi * phi equals 1 - phi, the old
    // x2 is exactly the new x1, and only one new distance has to be computed per round.
    if (f2 < f1) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = (1.0 - phi) * a + phi * b;
      f2 = pathDistance(rotateBy(path, x2), t.points);
    } else {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = phi * a + (1.0 - phi) * b;
      f1 = pathDistance(rotateBy(path, x1), t.points);
    }
  }
  return f1 < f2 ? f1 : f2;
}

Result Recognizer::recognize(Path2D path) const {
  if (templates_.empty()) {
    std::printf("%s\n", kNoTemplates);
    return {"Unknown", 0.0};
  }
  int index = -1;
  if (normalise(path)) {
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i < templates_.size(); ++i) {
      const double d = distanceAtBestAngle(path, templates_[i]);
      // Strictly smaller, so of two equally close templates the one added first wins.
      if (d < best) {
        best = d;
        index = static_cast<int>(i);
      }
    }
    // A mean distance of 17.68 gives 1 - 17.68 / 176.78, about 0.9. The index stays -1 when no
    // distance was a usable number.
    if (index >= 0) return {templates_[static_cast<size_t>(index)].name, 1.0 - best / halfDiagonal_};
  }
  // No match scores 0: a stroke that could not be compared is no perfect match.
  std::printf("%s\n", kNoMatch);
  return {"Unknown", 0.0};
}

}  // namespace DollarRecognizer
