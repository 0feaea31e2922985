// Template matching and moving-blob detection on grey images.

#include "video/tracking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "video/film.h"

namespace video {

using core::Unexpected;

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// The offset of a parabola's vertex through (-1, a), (0, b), (1, c), within half a pixel.
double Vertex(double a, double b, double c) {
    // d is the curve's second difference, positive only around a true minimum; a flat or downward
    // curve gives no offset. With costs 40, 10, 20, d is 40 and the offset 0.5 * 20 / 40 = 0.25,
    // towards the cheaper neighbour.
    const double d = a - 2 * b + c;
    if (d <= 0) return 0;
    return std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
}

} // namespace

TemplateTracker::TemplateTracker(const GreyImage& image, Point start, int halfSize, int searchRadius)
    : m_half(halfSize), m_radius(searchRadius) {
    // m_half must be set before this call, because the patch's size comes from it.
    TakePatch(image, start);
}

void TemplateTracker::TakePatch(const GreyImage& image, Point at) {
    const int side = 2 * m_half + 1;
    m_patch.assign(static_cast<std::size_t>(side * side), 0);
    const int cx = Round(at.X), cy = Round(at.Y);
    for (int dy = -m_half; dy <= m_half; ++dy)
        for (int dx = -m_half; dx <= m_half; ++dx) {
            // Near the image's edge the border pixels are repeated, so the patch keeps its full
            // size wherever the point is.
            const int x = std::clamp(cx + dx, 0, image.Width - 1),
                      y = std::clamp(cy + dy, 0, image.Height - 1);
            m_patch[static_cast<std::size_t>((dy + m_half) * side + dx + m_half)] = image.At(x, y);
        }
    double mean = 0;
    for (int level : m_patch)
        mean += level;
    mean /= static_cast<double>(m_patch.size());
    // The sum is kept undivided: it is the patch's factor in the correlation of Next. A uniform
    // patch gives 0, and Next then finds nothing until Correct takes another patch.
    m_contrast = 0;
    for (int level : m_patch)
        m_contrast += (level - mean) * (level - mean);
    m_last = {static_cast<double>(cx), static_cast<double>(cy)};
    // Without a previous position, the next search is centred on this point, with no motion
    // carried over from before a correction.
    m_previous.reset();
}

void TemplateTracker::Correct(const GreyImage& image, Point position) {
    TakePatch(image, position);
}

// The patch stays the one taken at the start or at the last correction: a match moves the
// positions but never refreshes the patch, so small errors do not build up in it.
std::optional<Point> TemplateTracker::Next(const GreyImage& image) {
    const int side = 2 * m_half + 1;
    Point expected = m_last;
    // The motion is assumed steady: from 100 to 110, the next position is expected at 120.
    if (m_previous) expected = {2 * m_last.X - m_previous->X, 2 * m_last.Y - m_previous->Y};
    const int ex = Round(expected.X), ey = Round(expected.Y);
    // The window is cut so that a whole patch fits around each candidate: with m_half 12 and a
    // width of 640, x stays within 12 to 627. The row pointers below read without clamping and
    // depend on this.
    const int x0 = std::max(ex - m_radius, m_half), x1 = std::min(ex + m_radius, image.Width - 1 - m_half);
    const int y0 = std::max(ey - m_radius, m_half), y1 = std::min(ey + m_radius, image.Height - 1 - m_half);
    // No candidate is left when the expected position is too far outside or the image is smaller
    // than the patch. The last positions stay as they were, as on each failure of this method.
    if (x0 > x1 || y0 > y1) return std::nullopt;
    const int w = x1 - x0 + 1;
    std::vector<double> cost(static_cast<std::size_t>(w * (y1 - y0 + 1)));
    double best = std::numeric_limits<double>::max();
    int bx = x0, by = y0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // A pixel can add 255 * 255 = 65025, so a sum of 64 bits leaves room for large
            // patches.
            std::int64_t sum = 0;
            for (int dy = -m_half; dy <= m_half; ++dy) {
                const std::uint8_t* row =
                    &image.Pixels[static_cast<std::size_t>(y + dy) * image.Width + x - m_half];
                const int* patch = &m_patch[static_cast<std::size_t>((dy + m_half) * side)];
                for (int dx = 0; dx < side; ++dx) {
                    const int d = row[dx] - patch[dx];
                    sum += d * d;
                }
            }
            const double c = static_cast<double>(sum);
            cost[static_cast<std::size_t>((y - y0) * w + x - x0)] = c;
            // The strict comparison keeps the first of equal places, in order from the top row
            // down and from left to right.
            if (c < best) {
                best = c;
                bx = x;
                by = y;
            }
        }
    // The object is there when the best place correlates with the patch (zero-mean
    // normalised correlation above one half): a plain place or another texture does not.
    {
        // The least cost always names some place, even when the object is gone, so that place must
        // also pass a test of likeness. Taking the means off makes the test ignore an even change
        // of brightness.
        double mean = 0;
        for (int dy = -m_half; dy <= m_half; ++dy)
            for (int dx = -m_half; dx <= m_half; ++dx)
                mean += image.At(bx + dx, by + dy);
        mean /= side * side;
        double patchMean = 0;
        for (int level : m_patch)
            patchMean += level;
        patchMean /= static_cast<double>(m_patch.size());
        double product = 0, energy = 0;
        for (int dy = -m_half; dy <= m_half; ++dy)
            for (int dx = -m_half; dx <= m_half; ++dx) {
                const double a = image.At(bx + dx, by + dy) - mean;
                product +=
                    a * (m_patch[static_cast<std::size_t>((dy + m_half) * side + dx + m_half)] - patchMean);
                energy += a * a;
            }
        // The zero tests come first to keep the division valid: a plain place has no energy and a
        // plain patch no contrast.
        if (energy <= 0 || m_contrast <= 0 || product / std::sqrt(energy * m_contrast) < 0.5)
            return std::nullopt;
    }
    auto at = [&](int x, int y) { return cost[static_cast<std::size_t>((y - y0) * w + x - x0)]; };
    Point found{static_cast<double>(bx), static_cast<double>(by)};
    // The parabola needs a cost on both sides, so a best place on the window's border keeps its
    // whole coordinate on that axis.
    if (bx > x0 && bx < x1) found.X += Vertex(at(bx - 1, by), best, at(bx + 1, by));
    if (by > y0 && by < y1) found.Y += Vertex(at(bx, by - 1), best, at(bx, by + 1));
    // The previous position takes the old last one before that is overwritten; the next expected
    // position is built from this pair.
    m_previous = m_last;
    m_last = found;
    return found;
}

GreyImage MedianBackground(std::span<const GreyImage* const> images) {
    // There must be at least one image, and each needs as many pixels as the first, since one
    // index p serves them all.
    const GreyImage& first = *images.front();
    GreyImage background(first.Width, first.Height);
    std::vector<std::uint8_t> levels(images.size());
    // For an even number of images this is the upper of the two middle levels: with 4 images,
    // index 2, the third smallest.
    const std::size_t middle = images.size() / 2;
    for (std::size_t p = 0; p < first.Pixels.size(); ++p) {
        // The levels are filled anew for each pixel because nth_element reorders them.
        for (std::size_t i = 0; i < images.size(); ++i)
            levels[i] = images[i]->Pixels[p];
        std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(middle), levels.end());
        background.Pixels[p] = levels[middle];
    }
    return background;
}

std::optional<Point> FindMovingBlob(const GreyImage& image, const GreyImage& background,
                                    const BlobOptions& options) {
    // Both images must have the same size: one index addresses the pixel in each.
    const std::size_t count = image.Pixels.size();
    // 0: like the background; 1: differs, not yet in a blob; 2: taken.
    std::vector<std::uint8_t> state(count);
    for (std::size_t p = 0; p < count; ++p)
        state[p] = std::abs(image.Pixels[p] - background.Pixels[p]) >= options.Threshold ? 1 : 0;
    std::vector<std::size_t> stack;
    double bestWeight = 0, bestX = 0, bestY = 0;
    int bestArea = 0;
    bool bestCut = false;
    for (std::size_t seed = 0; seed < count; ++seed) {
        if (state[seed] != 1) continue;
        int area = 0;
        bool cut = false; // the blob reaches the image's edge
        double weight = 0, sx = 0, sy = 0;
        // A pixel is marked when it goes on the stack, not when it comes off, so it is never
        // stacked or counted twice.
        state[seed] = 2;
        // An explicit stack holds the pixels still to visit, so a large blob does not deepen the
        // call stack.
        stack.assign(1, seed);
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            // The index is turned back into column and row: with a width of 640, index 1290 is x =
            // 10, y = 2.
            const int x = static_cast<int>(p % image.Width), y = static_cast<int>(p / image.Width);
            const double d = std::abs(image.Pixels[p] - background.Pixels[p]);
            ++area;
            cut = cut || x == 0 || y == 0 || x == image.Width - 1 || y == image.Height - 1;
            weight += d;
            sx += d * x;
            sy += d * y;
            // Eight neighbours: a thin edge of the object stays in one blob.
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, image.Height - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, image.Width - 1); ++nx) {
                    const std::size_t q = static_cast<std::size_t>(ny) * image.Width + nx;
                    if (state[q] == 1) {
                        state[q] = 2;
                        stack.push_back(q);
                    }
                }
        }
        // Of blobs with equal areas, the first met in row order stays.
        if (area > bestArea) {
            bestArea = area;
            bestWeight = weight;
            bestX = sx;
            bestY = sy;
            bestCut = cut;
        }
    }
    // An object cut by the image's edge is partly out of view: its centroid would be wrong.
    if (bestArea < options.MinimumArea || bestWeight <= 0 || bestCut) return std::nullopt;
    // The centroid takes the pixels around the blob whose difference is below the
    // threshold too (the object's soft edge), so that it does not lean on the threshold.
    const int cx = Round(bestX / bestWeight), cy = Round(bestY / bestWeight);
    // The reach is the side of a square of the blob's area plus a margin of 2: an area of 30 gives
    // 6 + 2 = 8 pixels each way from the centre.
    const int reach = static_cast<int>(std::ceil(std::sqrt(bestArea))) + 2;
    double w = 0, x = 0, y = 0;
    // Differences up to a third of the threshold count for nothing, and the rest weigh by their
    // excess. With a threshold of 30 the floor is 10, so a soft-edge pixel differing by 25 weighs
    // 15.
    const int floor = options.Threshold / 3;
    for (int py = std::max(cy - reach, 0); py <= std::min(cy + reach, image.Height - 1); ++py)
        for (int px = std::max(cx - reach, 0); px <= std::min(cx + reach, image.Width - 1); ++px) {
            const int d = std::abs(image.At(px, py) - background.At(px, py)) - floor;
            if (d <= 0) continue;
            w += d;
            x += static_cast<double>(d) * px;
            y += static_cast<double>(d) * py;
        }
    // When no pixel of the square exceeds the floor, the blob's own weighted centroid serves.
    if (w <= 0) return Point{bestX / bestWeight, bestY / bestWeight};
    return Point{x / w, y / w};
}

namespace {

// Both ends are included and count from 0, while the message counts images from 1 as the user sees
// them.
core::Expected<void> CheckRange(const Film& film, int first, int last) {
    if (first < 0 || last >= film.ImageCount() || first > last)
        return Unexpected("Images " + std::to_string(first + 1) + " à " + std::to_string(last + 1) +
                          " hors du film (images 1 à " + std::to_string(film.ImageCount()) + ").");
    return {};
}

} // namespace

core::Expected<std::vector<TrackedPoint>> TrackMovingBlob(Film& film, int first, int last,
                                                          const BlobOptions& options, int backgroundImages) {
    if (auto ok = CheckRange(film, first, last); !ok) return Unexpected(ok.error());
    // The background from images spread evenly over the range (the film's, when the range
    // is too short for the object to have moved off every pixel).
    int from = first, to = last;
    if (to - from + 1 < backgroundImages) {
        from = 0;
        to = film.ImageCount() - 1;
    }
    // No more samples are taken than there are images, so none is taken twice. backgroundImages
    // must be at least 1, as the median needs an image.
    const int samples = std::min(backgroundImages, to - from + 1);
    std::vector<std::shared_ptr<const GreyImage>> kept;
    std::vector<const GreyImage*> images;
    for (int i = 0; i < samples; ++i) {
        // Both ends of the range are sampled: images 0 to 100 with 21 samples give 0, 5, 10 and so
        // on to 100. A single sample is handled apart because the step would divide by zero.
        const int index =
            samples == 1
                ? from
                : from + static_cast<int>(std::lround(static_cast<double>(i) * (to - from) / (samples - 1)));
        auto image = film.Image(index);
        if (!image) return Unexpected(image.error());
        // The shared pointer keeps the image alive while MedianBackground reads it through the
        // plain pointer.
        kept.push_back(*image);
        images.push_back(kept.back().get());
    }
    const GreyImage background = MedianBackground(images);
    // The sampled images are released before the second pass reads the range; the plain pointers
    // go with them, as they no longer own a live image.
    kept.clear();
    images.clear();

    std::vector<TrackedPoint> points;
    for (int index = first; index <= last; ++index) {
        auto image = film.Image(index);
        if (!image) return Unexpected(image.error());
        // An image without a blob is skipped and the search goes on, so the image numbers of the
        // result may have gaps.
        if (auto found = FindMovingBlob(**image, background, options)) points.push_back({index, *found});
    }
    return points;
}

core::Expected<std::vector<TrackedPoint>> TrackTemplate(Film& film, int first, int last, Point start) {
    if (auto ok = CheckRange(film, first, last); !ok) return Unexpected(ok.error());
    if (start.X < 0 || start.Y < 0 || start.X > film.Width() - 1 || start.Y > film.Height() - 1)
        return Unexpected("Le point de départ est hors de l'image.");
    auto image = film.Image(first);
    if (!image) return Unexpected(image.error());
    TemplateTracker tracker(**image, start);
    // The patch is centred on the pixel of the click: positions are of that pixel.
    std::vector<TrackedPoint> points{{first, {std::round(start.X), std::round(start.Y)}}};
    for (int index = first + 1; index <= last; ++index) {
        image = film.Image(index);
        // A failed read gives up the whole result, points already found included, whereas a lost
        // object keeps them.
        if (!image) return Unexpected(image.error());
        auto found = tracker.Next(**image);
        if (!found) break; // lost: what follows would be guesses
        points.push_back({index, *found});
    }
    return points;
}

} // namespace video
