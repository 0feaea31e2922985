#pragma once
// The points of a pointing: at most one position of the object an image, in image
// pixels, kept in the order they were given so that the last can be taken back, and
// turned into measurements (t from the image chosen as zero, x and y through the
// calibration).

#include <vector>

#include "video/calibration.h"
#include "video/image.h"

namespace video {

struct Measurement {
    double T = 0, X = 0, Y = 0;
};

class PointingSheet {
  public:
    // The object at `pixel` of image `image`; a point already there is replaced.
    void Set(int image, Point pixel);
    // Takes back the point given last; false when there is none.
    bool RemoveLast();
    void Clear() { m_points.clear(); }
    bool Empty() const { return m_points.empty(); }
    int Count() const { return static_cast<int>(m_points.size()); }
    // The point of that image, if there is one.
    const Point* At(int image) const;
    // The images that have a point, in increasing order.
    std::vector<int> Images() const;

    // One measurement an image, in image order: t = times[image] - times[zeroImage], x and
    // y through the calibration. `times` holds every image's time (Film::Time).
    std::vector<Measurement> Measurements(const std::vector<double>& times, int zeroImage,
                                          const Calibration& calibration) const;

  private:
    struct Entry {
        int Image;
        Point Pixel;
    };
    std::vector<Entry> m_points; // in the order given
};

} // namespace video
