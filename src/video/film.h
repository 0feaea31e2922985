#pragma once
// A film opened through FFmpeg's libraries (whatever they read: .mp4, .avi, .mov, .mkv,
// .webm), decoded on demand into grey images. Opening reads the packets once without
// decoding them, to know every image's presentation time from the container (a variable
// frame rate is kept as it is) and where the keyframes are; an image is then decoded by
// seeking to the keyframe before it and decoding forward, or by going on decoding when it
// follows the last one decoded. A few decoded images are kept (the cache's size, 8 by
// default), never the whole film. Images are numbered from 0 in presentation order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/expected.h"
#include "video/image.h"

namespace video {

class Film {
  public:
    // The film of `path`, or a French message: a file FFmpeg cannot read, a file without a
    // video stream, a video without any image, a codec without decoder.
    static core::Expected<std::unique_ptr<Film>> Open(const std::string& path, std::size_t cacheImages = 8);
    ~Film();
    Film(const Film&) = delete;
    Film& operator=(const Film&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ImageCount() const { return static_cast<int>(m_times.size()); }
    // Seconds from the first image of the film to image `index`, from the container's timestamps.
    double Time(int index) const { return m_times[static_cast<std::size_t>(index)]; }
    const std::vector<double>& Times() const { return m_times; }
    const std::string& Path() const { return m_path; }

    // Image `index` (0 to ImageCount() - 1), decoded now or taken from the kept images; it
    // stays valid as long as the caller holds it. An index out of range or a decoding
    // failure gives a French message.
    core::Expected<std::shared_ptr<const GreyImage>> Image(int index);

    // What the decoding has cost since the opening, for the tests of decoding on demand.
    std::int64_t DecodedImages() const { return m_decoded; }
    std::int64_t Seeks() const { return m_seeks; }

  private:
    struct Impl;
    Film() = default;

    std::shared_ptr<const GreyImage> Cached(int index);
    void Keep(int index, std::shared_ptr<const GreyImage> image);
    core::Expected<void> DecodeUpTo(int index);
    int IndexOfTimestamp(std::int64_t timestamp) const;
    int KeyframeAtOrBefore(int index) const;

    std::unique_ptr<Impl> m_impl;
    std::string m_path;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::int64_t> m_timestamps; // in the stream's time base, presentation order
    std::vector<double> m_times;            // seconds from the first image
    std::vector<int> m_keyframes;           // indices of the keyframes, increasing
    std::size_t m_cacheSize = 8;
    std::vector<std::pair<int, std::shared_ptr<const GreyImage>>> m_cache; // most recent last
    int m_lastDecoded = -1; // the decoder's position: the last image it gave, -1 after a seek
    bool m_drained = false; // the decoder was told the end and needs a seek to go on
    std::int64_t m_decoded = 0;
    std::int64_t m_seeks = 0;
};

} // namespace video
