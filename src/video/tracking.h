#pragma once
// Automatic pointing of an object in a film, in pixel coordinates:
// - TemplateTracker follows an object from a first click: the patch around it is looked for
//   in each next image within a window around the position expected from the last two
//   (least sum of squared differences, refined between pixels by a parabola), and taken
//   only where it correlates with the patch;
// - on a still background, the object is the moving blob: the background is the median of
//   images spread over the film, and the object the largest connected set of pixels that
//   differ from it, at its centroid weighted by the difference.
// TrackTemplate and TrackMovingBlob run them over a range of a film's images.

#include <optional>
#include <span>
#include <vector>

#include "core/expected.h"
#include "video/image.h"

namespace video {

class Film;

class TemplateTracker {
  public:
    // The object is at `start` of `image`; the patch is (2 halfSize + 1) pixels square and
    // the search reaches searchRadius pixels around the expected position.
    TemplateTracker(const GreyImage& image, Point start, int halfSize = 12, int searchRadius = 48);

    // The object's position in the next image, or nothing when no place of the window
    // looks like the patch (the object has left the image or is hidden).
    std::optional<Point> Next(const GreyImage& image);
    // The user's correction: the object is at `position` of `image`; the patch is taken there again.
    void Correct(const GreyImage& image, Point position);

  private:
    void TakePatch(const GreyImage& image, Point at);

    int m_half;
    int m_radius;
    std::vector<int> m_patch;
    double m_contrast = 0; // the patch's squared differences from its own mean
    Point m_last;
    std::optional<Point> m_previous;
};

// The per-pixel median of the images (all of one size; at least one).
GreyImage MedianBackground(std::span<const GreyImage* const> images);

struct BlobOptions {
    int Threshold = 30;  // grey levels from the background for a pixel to be the object's
    int MinimumArea = 6; // pixels; a smaller blob is noise
};

// The centroid of the largest blob of `image` that differs from `background`, or nothing
// (also when that blob touches the image's edge: the object is partly out of view).
std::optional<Point> FindMovingBlob(const GreyImage& image, const GreyImage& background,
                                    const BlobOptions& options = {});

struct TrackedPoint {
    int Image = 0;
    Point Pixel;
};

// Images first to last (included) of the film; only those where the object was found.
core::Expected<std::vector<TrackedPoint>>
TrackMovingBlob(Film& film, int first, int last, const BlobOptions& options = {}, int backgroundImages = 21);
core::Expected<std::vector<TrackedPoint>> TrackTemplate(Film& film, int first, int last, Point start);

} // namespace video
