// Decoding on demand: one pass over the packets at the opening for the timestamps and the
// keyframes, then seek-and-decode-forward for each image that is not kept.

#include "video/film.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace video {

using core::Unexpected;

namespace {

enum class FilmError { Unreadable = 1, NoVideo, NoDecoder, NoImage, Decoding, OutOfRange };

std::string Quoted(const std::string& path) {
    return "« " + path + " »";
}

// Why FFmpeg could not open or read a file, in French.
std::string Reason(int code) {
    if (code == AVERROR(ENOENT)) return "fichier introuvable";
    if (code == AVERROR(EACCES) || code == AVERROR(EPERM)) return "accès refusé";
    if (code == AVERROR(EISDIR)) return "c'est un dossier";
    if (code == AVERROR_INVALIDDATA) return "format inconnu ou fichier endommagé";
    if (code == AVERROR_EOF) return "fichier vide ou tronqué";
    return "erreur de lecture (code FFmpeg " + std::to_string(code) + ")";
}

// At most eight decoding threads: the machine is shared with the rest of the program.
int DecodingThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// The display matrix of the stream (nine 32-bit numbers), or null when it has none.
const std::int32_t* DisplayMatrix(const AVStream* stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    const AVPacketSideData* data = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (!data || data->size < 9 * sizeof(std::int32_t)) return nullptr;
    return reinterpret_cast<const std::int32_t*>(data->data);
#else
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(std::int32_t)) return nullptr;
    return reinterpret_cast<const std::int32_t*>(data);
#endif
}

// A positive rate written as a number ("240", "239.76"), or nothing.
std::optional<double> RateOf(const char* text) {
    if (!text) return std::nullopt;
    const char* end = text + std::char_traits<char>::length(text);
    double value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0 || value > 1e6)
        return std::nullopt;
    return value;
}

constexpr const char* CaptureRateTag = "com.android.capture.fps";

} // namespace

struct Film::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> upright; // the stored picture in grey, before it is turned
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    ~Impl() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

Film::~Film() = default;

core::Expected<std::unique_ptr<Film>> Film::Open(const std::string& path, std::size_t cacheImages) {
    std::unique_ptr<Film> film(new Film);
    film->m_impl = std::make_unique<Impl>();
    film->m_path = path;
    film->m_cacheSize = std::max<std::size_t>(cacheImages, 1);
    Impl& av = *film->m_impl;
    // FFmpeg's own notes (in English, on standard error) would only mix with the program's
    // output: its failures come back as French messages.
    av_log_set_level(AV_LOG_QUIET);

    const std::string unreadable = "Impossible de lire le film " + Quoted(path) + " : ";
    if (int r = avformat_open_input(&av.format, path.c_str(), nullptr, nullptr); r < 0)
        return Unexpected(FilmError::Unreadable, unreadable + Reason(r) + ".");
    if (int r = avformat_find_stream_info(av.format, nullptr); r < 0)
        return Unexpected(FilmError::Unreadable, unreadable + Reason(r) + ".");

    const AVCodec* decoder = nullptr;
    av.stream = av_find_best_stream(av.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // A cover picture attached to a sound file is no film.
    if (av.stream == AVERROR_STREAM_NOT_FOUND ||
        (av.stream >= 0 && (av.format->streams[av.stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)))
        return Unexpected(FilmError::NoVideo, "Le fichier " + Quoted(path) + " ne contient pas de vidéo.");
    if (av.stream < 0 || !decoder)
        return Unexpected(FilmError::NoDecoder,
                          "Aucun décodeur pour la vidéo du fichier " + Quoted(path) + ".");
    AVStream* stream = av.format->streams[av.stream];
    const int storedWidth = stream->codecpar->width, storedHeight = stream->codecpar->height;
    if (storedWidth <= 0 || storedHeight <= 0)
        return Unexpected(FilmError::NoImage,
                          "La vidéo du fichier " + Quoted(path) + " n'a pas de taille d'image.");
    const AVRational aspect = av_guess_sample_aspect_ratio(av.format, stream, nullptr);
    film->SetGeometry(storedWidth, storedHeight, aspect.num, aspect.den, DisplayMatrix(stream));

    av.codec = avcodec_alloc_context3(decoder);
    av.packet = av_packet_alloc();
    av.frame = av_frame_alloc();
    if (!av.codec || !av.packet || !av.frame)
        return Unexpected(FilmError::Decoding, "Mémoire insuffisante !");
    if (avcodec_parameters_to_context(av.codec, stream->codecpar) < 0)
        return Unexpected(FilmError::NoDecoder,
                          "Aucun décodeur pour la vidéo du fichier " + Quoted(path) + ".");
    av.codec->thread_count = DecodingThreads();
    if (avcodec_open2(av.codec, decoder, nullptr) < 0)
        return Unexpected(FilmError::NoDecoder,
                          "Aucun décodeur pour la vidéo du fichier " + Quoted(path) + ".");

    // The index: every packet of the stream, read without decoding. A read error ends the
    // pass as the end of the file does: the images before it stay usable.
    struct Entry {
        std::int64_t Timestamp;
        bool Key;
    };
    std::vector<Entry> entries;
    while (av_read_frame(av.format, av.packet) >= 0) {
        if (av.packet->stream_index == av.stream && !(av.packet->flags & AV_PKT_FLAG_DISCARD)) {
            const std::int64_t ts = av.packet->pts != AV_NOPTS_VALUE ? av.packet->pts : av.packet->dts;
            if (ts != AV_NOPTS_VALUE) entries.push_back({ts, (av.packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(av.packet);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Timestamp < b.Timestamp; });
    for (const Entry& e : entries) {
        if (!film->m_timestamps.empty() && film->m_timestamps.back() == e.Timestamp) {
            if (e.Key && film->m_keyframes.back() != static_cast<int>(film->m_timestamps.size()) - 1)
                film->m_keyframes.push_back(static_cast<int>(film->m_timestamps.size()) - 1);
            continue;
        }
        film->m_timestamps.push_back(e.Timestamp);
        if (e.Key) film->m_keyframes.push_back(static_cast<int>(film->m_timestamps.size()) - 1);
    }
    if (film->m_timestamps.empty())
        return Unexpected(FilmError::NoImage,
                          "La vidéo du fichier " + Quoted(path) + " ne contient aucune image.");
    // The first image is always a place to start decoding from (the file's start).
    if (film->m_keyframes.empty() || film->m_keyframes.front() != 0)
        film->m_keyframes.insert(film->m_keyframes.begin(), 0);
    film->m_timeBase = av_q2d(stream->time_base);
    // The nominal rate: the container's mean rate, else the one its timestamps give.
    for (AVRational r : {stream->avg_frame_rate, stream->r_frame_rate})
        if (film->m_nominalRate <= 0 && r.num > 0 && r.den > 0) film->m_nominalRate = av_q2d(r);
    const double span =
        static_cast<double>(film->m_timestamps.back() - film->m_timestamps.front()) * film->m_timeBase;
    if (film->m_nominalRate <= 0 && span > 0)
        film->m_nominalRate = static_cast<double>(film->m_timestamps.size() - 1) / span;
    // The capture rate's tag is in the file's metadata; some writers put it on the stream.
    for (const AVDictionary* metadata : {const_cast<const AVDictionary*>(av.format->metadata),
                                         const_cast<const AVDictionary*>(stream->metadata)})
        if (!film->m_taggedRate)
            if (const AVDictionaryEntry* tag = av_dict_get(metadata, CaptureRateTag, nullptr, 0))
                film->m_taggedRate = RateOf(tag->value);
    film->ComputeTimes();
    // The index pass left the reader at the end: the first decoding seeks.
    film->m_drained = true;
    return film;
}

void Film::SetGeometry(int storedWidth, int storedHeight, int aspectNum, int aspectDen,
                       const std::int32_t* matrix) {
    // Square pixels: a wide pixel widens the picture, a tall one heightens it, so that no
    // detail is lost. An aspect beyond 1:4 or 4:1 is taken as a writer's mistake.
    m_uprightWidth = storedWidth;
    m_uprightHeight = storedHeight;
    if (aspectNum > 0 && aspectDen > 0 && aspectNum != aspectDen) {
        const double ratio = static_cast<double>(aspectNum) / aspectDen;
        if (ratio > 1 && ratio <= 4)
            m_uprightWidth = static_cast<int>(std::lround(storedWidth * ratio));
        else if (ratio < 1 && ratio >= 0.25)
            m_uprightHeight = static_cast<int>(std::lround(storedHeight / ratio));
    }
    // The matrix maps a stored point (x, y), y downward, to (a x + c y, b x + d y) on the
    // screen; only its signs count, taken to the nearest quarter turn.
    m_a = 1, m_b = 0, m_c = 0, m_d = 1;
    if (matrix) {
        const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
        const auto sign = [](double v) { return v < 0 ? -1 : 1; };
        if (std::fabs(a) + std::fabs(d) >= std::fabs(b) + std::fabs(c)) {
            m_a = sign(a);
            m_d = sign(d);
            m_b = m_c = 0;
        } else {
            m_a = m_d = 0;
            m_b = sign(b);
            m_c = sign(c);
        }
    }
    const bool across = m_a == 0;
    m_width = across ? m_uprightHeight : m_uprightWidth;
    m_height = across ? m_uprightWidth : m_uprightHeight;
    // As a mirror (x to -x) first, then quarter turns clockwise: the turn is the matrix
    // with its first column negated when the matrix mirrors, read from where it sends x.
    m_mirrored = m_a * m_d - m_b * m_c < 0;
    const int rx = m_mirrored ? -m_a : m_a, ry = m_mirrored ? -m_b : m_b;
    m_turns = rx == 1 ? 0 : ry == 1 ? 1 : rx == -1 ? 2 : 3;
}

void Film::Orient(const std::uint8_t* stored, GreyImage& shown) const {
    // Back from a shown pixel to its stored one: the matrix's transpose, since it is a
    // turn or a mirror; the shifts bring the turned picture back to positive coordinates.
    const int w = m_uprightWidth, h = m_uprightHeight;
    const int dx = (m_a < 0 ? w - 1 : 0) + (m_c < 0 ? h - 1 : 0);
    const int dy = (m_b < 0 ? w - 1 : 0) + (m_d < 0 ? h - 1 : 0);
    for (int y = 0; y < shown.Height; ++y)
        for (int x = 0; x < shown.Width; ++x) {
            const int sx = m_a * (x - dx) + m_b * (y - dy);
            const int sy = m_c * (x - dx) + m_d * (y - dy);
            shown.At(x, y) = stored[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(sx)];
        }
}

void Film::ComputeTimes() {
    const double rate = CaptureRate();
    const double scale = m_nominalRate > 0 && rate > 0 ? m_nominalRate / rate : 1;
    m_times.clear();
    for (std::int64_t ts : m_timestamps)
        m_times.push_back(static_cast<double>(ts - m_timestamps.front()) * m_timeBase * scale);
}

double Film::CaptureRate() const {
    if (m_givenRate) return *m_givenRate;
    if (m_taggedRate) return *m_taggedRate;
    return m_nominalRate;
}

bool Film::SetCaptureRate(std::optional<double> imagesPerSecond) {
    if (imagesPerSecond && !(std::isfinite(*imagesPerSecond) && *imagesPerSecond > 0)) return false;
    m_givenRate = imagesPerSecond;
    ComputeTimes();
    return true;
}

int Film::IndexOfTimestamp(std::int64_t timestamp) const {
    auto it = std::lower_bound(m_timestamps.begin(), m_timestamps.end(), timestamp);
    if (it == m_timestamps.end()) return static_cast<int>(m_timestamps.size()) - 1;
    if (it != m_timestamps.begin() && *it != timestamp && timestamp - *(it - 1) < *it - timestamp) --it;
    return static_cast<int>(it - m_timestamps.begin());
}

int Film::KeyframeAtOrBefore(int index) const {
    auto it = std::upper_bound(m_keyframes.begin(), m_keyframes.end(), index);
    return it == m_keyframes.begin() ? 0 : *(it - 1);
}

std::shared_ptr<const GreyImage> Film::Cached(int index) {
    auto it =
        std::find_if(m_cache.begin(), m_cache.end(), [index](const auto& e) { return e.first == index; });
    if (it == m_cache.end()) return nullptr;
    auto entry = *it;
    m_cache.erase(it);
    m_cache.push_back(entry);
    return entry.second;
}

void Film::Keep(int index, std::shared_ptr<const GreyImage> image) {
    std::erase_if(m_cache, [index](const auto& e) { return e.first == index; });
    m_cache.emplace_back(index, std::move(image));
    if (m_cache.size() > m_cacheSize) m_cache.erase(m_cache.begin());
}

core::Expected<void> Film::DecodeUpTo(int index) {
    Impl& av = *m_impl;
    const std::string failed =
        "Impossible de décoder l'image " + std::to_string(index + 1) + " du film " + Quoted(m_path) + ".";
    // Going on from where the decoder stands is cheaper than a seek while no keyframe lies
    // between the two images.
    bool forward = !m_drained && m_lastDecoded >= 0 && index > m_lastDecoded &&
                   KeyframeAtOrBefore(index) <= m_lastDecoded;
    int key = KeyframeAtOrBefore(index);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!forward) {
            // A seek that lands after the image (some containers seek on decoding times) is
            // tried again from the keyframe before, and last from the file's start.
            const std::int64_t ts = m_timestamps[static_cast<std::size_t>(attempt < 3 ? key : 0)];
            int r = avformat_seek_file(av.format, av.stream, INT64_MIN, ts, ts, 0);
            if (r < 0) r = av_seek_frame(av.format, av.stream, ts, AVSEEK_FLAG_BACKWARD);
            if (r < 0 && ts == m_timestamps.front()) r = av_seek_frame(av.format, -1, 0, AVSEEK_FLAG_BYTE);
            if (r < 0) {
                if (key == 0) return Unexpected(FilmError::Decoding, failed);
                key = 0;
                continue;
            }
            avcodec_flush_buffers(av.codec);
            m_lastDecoded = -1;
            m_drained = false;
            ++m_seeks;
        }
        bool first = true;
        bool tooLate = false;
        while (!tooLate) {
            int r = avcodec_receive_frame(av.codec, av.frame);
            if (r == 0) {
                ++m_decoded;
                const std::int64_t ts = av.frame->best_effort_timestamp != AV_NOPTS_VALUE
                                            ? av.frame->best_effort_timestamp
                                            : av.frame->pts;
                const int got = ts == AV_NOPTS_VALUE ? m_lastDecoded + 1 : IndexOfTimestamp(ts);
                if (first && !forward && got > index) {
                    av_frame_unref(av.frame);
                    tooLate = true;
                    break;
                }
                first = false;
                m_lastDecoded = got;
                if (got >= index - static_cast<int>(m_cacheSize) + 1 && got <= index) {
                    auto image = std::make_shared<GreyImage>(m_width, m_height);
                    av.scaler = sws_getCachedContext(av.scaler, av.frame->width, av.frame->height,
                                                     static_cast<AVPixelFormat>(av.frame->format),
                                                     m_uprightWidth, m_uprightHeight, AV_PIX_FMT_GRAY8,
                                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
                    if (!av.scaler) {
                        av_frame_unref(av.frame);
                        return Unexpected(FilmError::Decoding, failed);
                    }
                    // An upright picture goes straight into the image; another is turned after.
                    const bool upright = m_a == 1 && m_d == 1;
                    if (!upright)
                        av.upright.resize(static_cast<std::size_t>(m_uprightWidth) *
                                          static_cast<std::size_t>(m_uprightHeight));
                    std::uint8_t* planes[4] = {upright ? image->Pixels.data() : av.upright.data(), nullptr,
                                               nullptr, nullptr};
                    int strides[4] = {m_uprightWidth, 0, 0, 0};
                    sws_scale(av.scaler, av.frame->data, av.frame->linesize, 0, av.frame->height, planes,
                              strides);
                    if (!upright) Orient(av.upright.data(), *image);
                    Keep(got, std::move(image));
                }
                av_frame_unref(av.frame);
                if (got >= index) return {};
                continue;
            }
            if (r == AVERROR_EOF) {
                m_drained = true;
                return {};
            }
            if (r != AVERROR(EAGAIN)) return Unexpected(FilmError::Decoding, failed);
            // The decoder wants more: the next packet of the stream, or the end.
            bool sent = false;
            while (!sent) {
                r = av_read_frame(av.format, av.packet);
                if (r < 0) {
                    avcodec_send_packet(av.codec, nullptr);
                    sent = true;
                } else {
                    if (av.packet->stream_index == av.stream) {
                        // A damaged packet is skipped; the decoder goes on with the next.
                        const int s = avcodec_send_packet(av.codec, av.packet);
                        sent = s == 0 || s == AVERROR(EAGAIN) || s == AVERROR_INVALIDDATA;
                    }
                    av_packet_unref(av.packet);
                }
            }
        }
        forward = false;
        key = KeyframeAtOrBefore(key - 1);
        if (attempt >= 1) key = 0;
    }
    return Unexpected(FilmError::Decoding, failed);
}

core::Expected<std::shared_ptr<const GreyImage>> Film::Image(int index) {
    if (index < 0 || index >= ImageCount())
        return Unexpected(FilmError::OutOfRange, "Pas d'image " + std::to_string(index + 1) +
                                                     " dans le film " + Quoted(m_path) + " (images 1 à " +
                                                     std::to_string(ImageCount()) + ").");
    if (auto kept = Cached(index)) return kept;
    if (auto decoded = DecodeUpTo(index); !decoded) return Unexpected(decoded.error());
    if (auto kept = Cached(index)) return kept;
    return Unexpected(FilmError::Decoding, "Impossible de décoder l'image " + std::to_string(index + 1) +
                                               " du film " + Quoted(m_path) + ".");
}

} // namespace video
