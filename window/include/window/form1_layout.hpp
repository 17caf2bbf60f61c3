#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <cstddef>

#include "panel/types.hpp"

namespace window::layout {

// Positions and sizes are kept in twips (1/1440 inch) and shown at 15 twips
// per device-independent pixel: 1440 twips per inch at 96 dpi. Qt scales
// device-independent pixels on high-dpi screens.
inline constexpr int kTwipsPerPixel = 15;

struct Twips {
  int left;
  int top;
  int width;
  int height;
};

constexpr QRect ToPixels(Twips twips) {
  return {twips.left / kTwipsPerPixel, twips.top / kTwipsPerPixel, twips.width / kTwipsPerPixel,
          twips.height / kTwipsPerPixel};
}

// Form1's client area, on the screen; the other controls in the client area.
inline constexpr Twips kForm1{1140, 1515, 3735, 3900};
inline constexpr Twips kCombo1{240, 240, 3375, 315};
inline constexpr Twips kFrame1{120, 720, 1695, 3135};
inline constexpr Twips kFrame2{2040, 720, 1575, 1695};
inline constexpr Twips kCommand1{2040, 3480, 1575, 375};
inline constexpr Twips kCommand2{2040, 2520, 1575, 375};
inline constexpr Twips kCommand3{2040, 3000, 1575, 375};

// The boxes, inside their frames: the first at (240, 240), each next one 360 lower.
constexpr int BoxTop(std::size_t index) {
  return 240 + 360 * static_cast<int>(index);
}
constexpr Twips Check1(std::size_t index) {
  return {240, BoxTop(index), 1095, 255};
}
constexpr Twips Check2(std::size_t index) {
  return {240, BoxTop(index), 1215, 255};
}

// The font of every control. DejaVu Sans (Debian's fonts-dejavu-core) at
// 10 pixels: the widest box caption, "OUT 0 (2)", needs 49 of the 53 pixels
// Fusion leaves beside the indicator of a 73-pixel box.
inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr int kFontPixelSize = 10;

inline QFont Font() {
  QFont font(QString::fromLatin1(kFontFamily));
  font.setPixelSize(kFontPixelSize);
  return font;
}

}  // namespace window::layout

namespace window::texts {

inline const QString kWindowTitle = QStringLiteral("Form1");
inline const QString kFrame1 = QStringLiteral("Salidas");
inline const QString kFrame2 = QStringLiteral("Entradas");
inline const QString kCommand1 = QStringLiteral("&Salir");
inline const QString kCommand2 = QStringLiteral("&Leer entradas");
inline const QString kCommand3 = QStringLiteral("&Ejemplo");

// Each box names the connector pin of its line.
inline const std::array<QString, panel::kOutputLineCount> kCheck1{
    QStringLiteral("OUT 0 (2)"), QStringLiteral("OUT 1 (3)"), QStringLiteral("OUT 2 (4)"),
    QStringLiteral("OUT 3 (5)"), QStringLiteral("OUT 4 (6)"), QStringLiteral("OUT 5 (7)"),
    QStringLiteral("OUT 6 (8)"), QStringLiteral("OUT 7 (9)")};
inline const std::array<QString, panel::kInputLineCount> kCheck2{
    QStringLiteral("INP 0 (15)"), QStringLiteral("INP 1 (13)"), QStringLiteral("INP 2 (12)"),
    QStringLiteral("INP 3 (10)")};

}  // namespace window::texts
