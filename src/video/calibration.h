#pragma once
// From the pixels of a film's image to measurements: a scale (units per pixel, from two
// points a known length apart or from a number of pixels), an origin and the direction of
// the x axis (to the right by default; a second point on the x axis turns the axes). y is
// upward, a quarter turn counter-clockwise from x as the image is seen.

#include <string>
#include <string_view>

#include "core/expected.h"
#include "video/image.h"

namespace video {

struct Scale {
    double UnitsPerPixel = 1;
    std::string Unit; // "m", "cm"...; empty for pixels
};

// A length as a user types it: a number (decimal point or comma) and an optional unit,
// "1 m", "0,5 m", "25cm", "2". A French message for anything else.
struct Length {
    double Value = 0;
    std::string Unit;
};
core::Expected<Length> ParseLength(std::string_view text);

// The scale of two points `length` apart; a zero length or two points at the same place
// give a French message.
core::Expected<Scale> ScaleFromPoints(Point a, Point b, const Length& length);
// The scale of `pixels` pixels for `length`.
core::Expected<Scale> ScaleFromPixels(double pixels, const Length& length);

struct Axes {
    Point Origin;
    double Angle = 0; // of the x axis, radians counter-clockwise from the image's rightward direction
};

// The axes at `origin` with x toward `onXAxis`; the same point twice gives a French message.
core::Expected<Axes> AxesThrough(Point origin, Point onXAxis);

// Axes at the image's bottom-left pixel (0, height - 1), x to the right, y upward.
Axes DefaultAxes(int imageHeight);

struct Calibration {
    Scale Scaling;
    Axes Reference;

    Point ToMeasure(Point pixel) const;
    Point ToPixel(Point measure) const;
};

} // namespace video
