// The sheet of pointed positions.

#include "video/pointing.h"

#include <algorithm>

namespace video {

// Erasing the image's entry before appending keeps at most one entry an image and makes a
// re-pointed image the newest, so RemoveLast takes it back; the replaced position does not return.
void PointingSheet::Set(int image, Point pixel) {
    std::erase_if(m_points, [image](const Entry& e) { return e.Image == image; });
    m_points.push_back({image, pixel});
}

bool PointingSheet::RemoveLast() {
    if (m_points.empty()) return false;
    m_points.pop_back();
    return true;
}

// The pointer leads into m_points: it holds only until the next Set, RemoveLast or Clear.
const Point* PointingSheet::At(int image) const {
    for (const Entry& e : m_points)
        if (e.Image == image) return &e.Pixel;
    return nullptr;
}

std::vector<int> PointingSheet::Images() const {
    std::vector<int> images;
    for (const Entry& e : m_points)
        images.push_back(e.Image);
    std::sort(images.begin(), images.end());
    return images;
}

std::vector<Measurement> PointingSheet::Measurements(const std::vector<double>& times, int zeroImage,
                                                     const Calibration& calibration) const {
    std::vector<Measurement> rows;
    // With a zero image outside `times`, the times are left unshifted.
    const double zero = zeroImage >= 0 && zeroImage < static_cast<int>(times.size())
                            ? times[static_cast<std::size_t>(zeroImage)]
                            : 0;
    for (int image : Images()) {
        if (image < 0 || image >= static_cast<int>(times.size())) continue;
        // At cannot be null here, since `image` comes from Images(); points beyond `times` were
        // skipped just above.
        const Point m = calibration.ToMeasure(*At(image));
        rows.push_back({times[static_cast<std::size_t>(image)] - zero, m.X, m.Y});
    }
    return rows;
}

} // namespace video
