#pragma once
// A film opened through FFmpeg's libraries (whatever they read: .mp4, .avi, .mov, .mkv,
// .webm), decoded on demand into grey images. Opening reads the packets once without
// decoding them, to know every image's presentation time from the container (a variable
// frame rate is kept as it is) and where the keyframes are; an image is then decoded by
// seeking to the keyframe before it and decoding forward, or by going on decoding when it
// follows the last one decoded. A few decoded images are kept (the cache's size, 8 by
// default), never the whole film. Images are numbered from 0 in presentation order.
//
// The images are given the way the film is meant to be seen: a phone held upright stores
// a landscape picture with a display matrix that turns it (a quarter turn, a half turn,
// maybe a mirror), and the image is turned so; a film of non-square pixels (an anamorphic
// 720 x 576) is stretched to square pixels, along x when its pixels are wide and along y
// when they are tall, so that a length measures the same along x and along y.
// Width() and Height() are those of the image so shown.
//
// A slow-motion film is shot at one rate and stored to play at a slower one: given the
// rate at which it was shot (or read from the tag "com.android.capture.fps" that Android
// phones write), its times are the container's scaled by the nominal rate over that one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // The quarter turns clockwise that bring the stored picture to the shown one (0 to 3),
    // and whether it is also mirrored.
    int QuarterTurns() const { return m_turns; }
    bool Mirrored() const { return m_mirrored; }
    int ImageCount() const { return static_cast<int>(m_times.size()); }
    // Seconds from the first image of the film to image `index`: the container's
    // timestamps, scaled by NominalRate() / CaptureRate().
    double Time(int index) const { return m_times[static_cast<std::size_t>(index)]; }
    const std::vector<double>& Times() const { return m_times; }
    const std::string& Path() const { return m_path; }

    // Images a second the container plays the film at (its mean rate).
    double NominalRate() const { return m_nominalRate; }
    // The rate at which the film was shot, as its metadata tell it, if they do.
    std::optional<double> TaggedCaptureRate() const { return m_taggedRate; }
    // The rate at which the film was shot, as given by the user; it wins over the tag.
    // Nothing goes back to the tag, or to the container's times without one. A rate that
    // is not a positive number is refused (false, nothing changed).
    bool SetCaptureRate(std::optional<double> imagesPerSecond);
    std::optional<double> GivenCaptureRate() const { return m_givenRate; }
    // The rate the times are measured at: given, else tagged, else nominal.
    double CaptureRate() const;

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
    // The shown size and the turn, from the stored size, the pixels' aspect (width over
    // height, 0 when unknown) and the display matrix (null when there is none).
    void SetGeometry(int storedWidth, int storedHeight, int aspectNum, int aspectDen,
                     const std::int32_t* matrix);
    void ComputeTimes();
    void Orient(const std::uint8_t* stored, GreyImage& shown) const;

    std::unique_ptr<Impl> m_impl;
    std::string m_path;
    int m_width = 0;
    int m_height = 0;
    int m_uprightWidth = 0; // the stored picture in square pixels, before it is turned
    int m_uprightHeight = 0;
    // Shown (x', y') = (A x + C y + shift, B x + D y + shift) of the stored (x, y), y
    // downward; the entries are -1, 0 or 1.
    int m_a = 1, m_b = 0, m_c = 0, m_d = 1;
    int m_turns = 0;
    bool m_mirrored = false;
    double m_timeBase = 0; // seconds a unit of the timestamps
    double m_nominalRate = 0;
    std::optional<double> m_taggedRate;
    std::optional<double> m_givenRate;
    std::vector<std::int64_t> m_timestamps; // in the stream's time base, presentation order
    std::vector<double> m_times;            // seconds from the first image, scaled
    std::vector<int> m_keyframes;           // indices of the keyframes, increasing
    std::size_t m_cacheSize = 8;
    std::vector<std::pair<int, std::shared_ptr<const GreyImage>>> m_cache; // most recent last
    int m_lastDecoded = -1; // the decoder's position: the last image it gave, -1 after a seek
    bool m_drained = false; // the decoder was told the end and needs a seek to go on
    std::int64_t m_decoded = 0;
    std::int64_t m_seeks = 0;
};

} // namespace video
