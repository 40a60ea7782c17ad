#pragma once
// A text sample of a text media: styled runs drawn in a box over a background (or keyed
// over the picture below), and its encoding as sample data.

#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct QTTextRun {
  std::string text; // UTF-8
  std::string fontName;
  double size = 12.0;
  QTPixel colour{0, 0, 0, 255};
  bool bold = false;
  bool italic = false;
  bool operator==(const QTTextRun&) const = default;
};

struct QTTextBox {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const QTTextBox&) const = default;
};

constexpr uint32_t kQTTextShrinkToFit = 0x10;
constexpr uint32_t kQTTextKeyed = 0x4000;

struct QTTextSample {
  std::vector<QTTextRun> runs;
  QTPixel background{255, 255, 255, 255};
  int16_t justification = 0; // 0 default (left), 1 centred, -1 right, -2 left
  QTTextBox box;
  uint32_t displayFlags = 0;
  bool wrap = true;

  std::vector<uint8_t> Encode() const;
  // False for anything malformed; `sample` is then left as it was.
  static bool Decode(const uint8_t* data, size_t size, QTTextSample& sample);
  bool operator==(const QTTextSample&) const = default;
};

// Drawing and measuring with QtGui; both need a running QGuiApplication (a null picture
// and zero sizes without one).
class QTTextRenderer {
public:
  static QTImage Render(const QTTextSample& sample, int width, int height);
  // Height of all lines and the width of the widest line, laid out `boxWidth` wide.
  static void Measure(const QTTextSample& sample, int boxWidth, int& textHeight, int& lineWidth);
};
