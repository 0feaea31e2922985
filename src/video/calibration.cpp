// The scale and axes of a film: pixels (y downward) to measurements (y upward) and back.

#include "video/calibration.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace video {

using core::Unexpected;

// Only the syntax is checked here: "-2 m" parses as -2 and is refused later by CheckLength, when a
// scale is made from it.
core::Expected<Length> ParseLength(std::string_view text) {
    std::string number;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // A sign is taken only as the first character; a comma is stored as a point, so "0,5 m" leaves
    // "0.5" here and "m" as the unit.
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                               text[i] == ',' || ((text[i] == '-' || text[i] == '+') && number.empty()))) {
        number += text[i] == ',' ? '.' : text[i];
        ++i;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string unit(text.substr(i));
    while (!unit.empty() && unit.back() == ' ')
        unit.pop_back();
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // A unit holding a space or starting with a digit is refused, so "1 000" (number "1", rest
    // "000") is an error and not a length of 1.
    const bool unitOk = unit.find(' ') == std::string::npos &&
                        (unit.empty() || !std::isdigit(static_cast<unsigned char>(unit.front())));
    // strtod must use up the whole number: "1.2.3" stops after "1.2" and fails. An empty number
    // needs its own test, since end then equals the string's end; an overflow gives infinity.
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(value) || !unitOk)
        return Unexpected("Longueur illisible : « " + std::string(text) + " » (par exemple « 1 m »).");
    return Length{value, unit};
}

namespace {

core::Expected<void> CheckLength(const Length& length) {
    // Written as a negation so that NaN is refused too.
    if (!(length.Value > 0)) return Unexpected("L'échelle doit avoir une longueur non nulle et positive.");
    return {};
}

} // namespace

core::Expected<Scale> ScaleFromPoints(Point a, Point b, const Length& length) {
    const double pixels = std::hypot(b.X - a.X, b.Y - a.Y);
    if (pixels == 0)
        return Unexpected("Les deux points de l'échelle sont confondus : la longueur en pixels est nulle.");
    return ScaleFromPixels(pixels, length);
}

core::Expected<Scale> ScaleFromPixels(double pixels, const Length& length) {
    if (!(pixels > 0) || !std::isfinite(pixels))
        return Unexpected("L'échelle doit avoir un nombre de pixels non nul et positif.");
    if (auto ok = CheckLength(length); !ok) return Unexpected(ok.error());
    // For example, 0.5 m over 250 pixels gives 0.002 m per pixel.
    return Scale{length.Value / pixels, length.Unit};
}

core::Expected<Axes> AxesThrough(Point origin, Point onXAxis) {
    if (origin.X == onXAxis.X && origin.Y == onXAxis.Y)
        return Unexpected("Le point de l'axe des x est confondu avec l'origine.");
    // The image's y goes downward: the angle is measured with y turned upward.
    return Axes{origin, std::atan2(origin.Y - onXAxis.Y, onXAxis.X - origin.X)};
}

Axes DefaultAxes(int imageHeight) {
    // Rows count from 0, so an image 480 high has its origin at y = 479.
    return Axes{{0, static_cast<double>(imageHeight - 1)}, 0};
}

// Flips y, turns by -Angle, then scales. With Angle a quarter turn, a pixel 50 above the origin
// has dx = 0, dy = 50 and gives x = 50, y = 0 before scaling.
Point Calibration::ToMeasure(Point pixel) const {
    const double dx = pixel.X - Reference.Origin.X;
    const double dy = Reference.Origin.Y - pixel.Y;
    const double c = std::cos(Reference.Angle), s = std::sin(Reference.Angle);
    return {(dx * c + dy * s) * Scaling.UnitsPerPixel, (-dx * s + dy * c) * Scaling.UnitsPerPixel};
}

// Undoes ToMeasure in reverse order: unscale, turn by +Angle, flip y. UnitsPerPixel must not be
// zero.
Point Calibration::ToPixel(Point measure) const {
    const double x = measure.X / Scaling.UnitsPerPixel, y = measure.Y / Scaling.UnitsPerPixel;
    const double c = std::cos(Reference.Angle), s = std::sin(Reference.Angle);
    return {Reference.Origin.X + x * c - y * s, Reference.Origin.Y - (x * s + y * c)};
}

} // namespace video
