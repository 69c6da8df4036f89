// Public: the $1 unistroke gesture recogniser (Wobbrock, Wilson and Li).
//
// A stroke is resampled to numPoints points, scaled to a square of
// squareSize and moved to the origin, then compared with every template at
// the best rotation that a golden-section search finds within
// +-angleRange (passed to sin/cos as they are). The closest template wins
// with the score 1 - distance / halfDiagonal (not clamped: negative beyond
// half the square's diagonal).
//
// A stroke that cannot be normalised (no length, or no extent on an axis)
// matches nothing: ("Unknown", 0), the score of no match, never the 1 of a
// perfect one. Paths of different lengths are compared over the shorter one.
//
// Main thread only; no shared state between recognisers.
#pragma once

#include <string>
#include <vector>

namespace DollarRecognizer {

struct Point2D {
  double x = 0.0;
  double y = 0.0;
  Point2D() = default;
  Point2D(double x_, double y_) : x(x_), y(y_) {}
};

using Path2D = std::vector<Point2D>;

struct Template {
  std::string name;
  Path2D points;  // normalised
};

struct Result {
  std::string name;
  double score = 0.0;
};

class Recognizer {
 public:
  static constexpr const char* kNoTemplates = "No templates loaded so no symbols to match.";
  static constexpr const char* kNoMatch = "Couldn't find a good match.";

  Recognizer();

  // The built-in templates: one, "Circle".
  void loadTemplates();
  // Normalises a copy of the path; a name already present adds a second template.
  void addTemplate(const std::string& name, Path2D path);
  Result recognize(Path2D path) const;

  const std::vector<Template>& templates() const { return templates_; }

  // The steps, public for tests.
  Path2D resample(Path2D path) const;
  // False when the box has no width or no height (the path is left as it was).
  bool scaleToSquare(Path2D& path) const;
  static void translateToOrigin(Path2D& path);
  // False when the stroke cannot be normalised.
  bool normalise(Path2D& path) const;
  double distanceAtBestAngle(const Path2D& path, const Template& t) const;

  static double pathLength(const Path2D& path);
  static Point2D centroid(const Path2D& path);
  // Mean distance of corresponding points, over the shorter path.
  static double pathDistance(const Path2D& a, const Path2D& b);
  static Path2D rotateBy(const Path2D& path, double theta);

  double halfDiagonal() const { return halfDiagonal_; }

 private:
  double halfDiagonal_;
  double angleRange_;
  double anglePrecision_;
  double goldenRatio_;
  int numPoints_;
  int squareSize_;
  bool rotationInvariant_;
  std::vector<Template> templates_;
};

}  // namespace DollarRecognizer
