/*
 * Feeds generated strokes to the recognizer and checks the name, the score and, for strokes
 * without a result, the text printed to standard output. Templates must be loaded or added before
 * recognize can match anything; each test builds its own Recognizer, so no templates carry over
 * between tests.
 */
#include "app/custom/dollar_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using DollarRecognizer::Path2D;
using DollarRecognizer::Recognizer;

namespace {

// Returns n + 1 points, the last closing the circle on the first. With y down, a start of -pi/2 is
// the top, and the falling angle then leads to the left.
Path2D circle(double cx, double cy, double r, int n, double start = 0.0) {
  Path2D p;
  for (int i = 0; i <= n; ++i) {
    const double a = start - 2.0 * M_PI * i / n;  // y down: left from the top, then down
    p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return p;
}

Path2D line(int n) {
  Path2D p;
  for (int i = 0; i < n; ++i) p.emplace_back(i * 10.0, i * 3.0);
  return p;
}

}  // namespace

TEST(DollarRecognizer, BuiltInTemplateIsOneCircle) {
  Recognizer r;
  r.loadTemplates();
  ASSERT_EQ(r.templates().size(), 1u);
  EXPECT_EQ(r.templates()[0].name, "Circle");
  EXPECT_EQ(r.templates()[0].points.size(), 128u);
  EXPECT_DOUBLE_EQ(r.halfDiagonal(), 176.7766952966369);
}

TEST(DollarRecognizer, DrawnCircleScoresNearOne) {
  Recognizer r;
  r.loadTemplates();
  // A circle drawn the template's way round (screen coordinates, y down), a little off the top.
  const auto res = r.recognize(circle(300, 300, 80, 60, -M_PI / 2 - 0.1));
  EXPECT_EQ(res.name, "Circle");
  EXPECT_GT(res.score, 0.8);
  EXPECT_LE(res.score, 1.0);
  // The template's own points, normalised again and searched at +-15 radians.
  const auto& t = r.templates()[0];
  const auto same = r.recognize(Path2D(t.points));
  EXPECT_EQ(same.name, "Circle");
  EXPECT_GT(same.score, 0.95);
}

TEST(DollarRecognizer, ScoresAndTexts) {
  struct Case {
    const char* what;
    bool templates;
    Path2D stroke;
    const char* name;
    double score;
    const char* printed;
  };
  const Case cases[] = {
      {"no templates", false, circle(0, 0, 10, 20), "Unknown", 0.0, Recognizer::kNoTemplates},
      // A straight line has no height once scaled: nothing to compare.
      {"horizontal line", true, Path2D{{0, 5}, {10, 5}, {20, 5}}, "Unknown", 0.0, Recognizer::kNoMatch},
      {"one point", true, Path2D{{3, 4}}, "Unknown", 0.0, Recognizer::kNoMatch},
      {"all points equal", true, Path2D{{3, 4}, {3, 4}, {3, 4}}, "Unknown", 0.0, Recognizer::kNoMatch},
      {"empty", true, Path2D{}, "Unknown", 0.0, Recognizer::kNoMatch},
  };
  for (const Case& c : cases) {
    Recognizer r;
    if (c.templates) r.loadTemplates();
    // Captured per case, so the comparison covers the whole output of one recognize call: the
    // expected text and a single line break.
    testing::internal::CaptureStdout();
    const auto res = r.recognize(c.stroke);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(res.name, c.name) << c.what;
    EXPECT_EQ(res.score, c.score) << c.what;
    EXPECT_EQ(out, std::string(c.printed) + "\n") << c.what;
  }
}

TEST(DollarRecognizer, FirstOfEqualTemplatesWinsAndDuplicatesStay) {
  Recognizer r;
  r.addTemplate("first", line(20));
  r.addTemplate("second", line(20));
  r.addTemplate("first", circle(0, 0, 10, 30));
  EXPECT_EQ(r.templates().size(), 3u);
  // Both line templates score alike, so a later one must be strictly better to replace the best so
  // far.
  EXPECT_EQ(r.recognize(line(20)).name, "first");
  EXPECT_EQ(r.recognize(circle(5, 5, 40, 50)).name, "first");
}

TEST(DollarRecognizer, ScoreIsNotClamped) {
  Recognizer r;
  Path2D a{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  // The same corners as a in reverse order. Points are compared pair by pair in drawing order, so
  // the direction of a stroke counts; the low score still comes with the name, as no minimum is
  // applied.
  Path2D b{{100, 0}, {100, 100}, {0, 100}, {0, 0}};
  r.addTemplate("a", a);
  const auto res = r.recognize(b);
  EXPECT_EQ(res.name, "a");
  EXPECT_LT(res.score, 0.5);
}

TEST(DollarRecognizer, DistanceStaysWithinTheShorterPath) {
  Path2D a{{0, 0}, {1, 0}, {2, 0}};
  Path2D b{{0, 1}, {1, 1}};
  // Only the two common pairs count, each 1 apart: 2 / 2 = 1. Dividing by the longer length would
  // give 2 / 3.
  EXPECT_DOUBLE_EQ(Recognizer::pathDistance(a, b), 1.0);
  EXPECT_DOUBLE_EQ(Recognizer::pathDistance(b, a), 1.0);
  // With no pair to compare the distance is infinite, so an empty path cannot pass for a perfect
  // match.
  EXPECT_TRUE(std::isinf(Recognizer::pathDistance(a, {})));
}
