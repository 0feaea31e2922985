#include "commands/pcx_decode.h"

#include "core/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace toolkit;

namespace commands {

namespace {

constexpr std::size_t HeaderSize = 128;
constexpr std::size_t VgaPaletteSize = 769; // 0x0C then 256 x RGB

unsigned Word(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// Header palette: 16 RGB triples at offset 16. Some writers leave it zero; the
// standard palette stands in then.
std::vector<Rgb> HeaderPalette(std::span<const std::uint8_t> bytes) {
    std::vector<Rgb> palette(16);
    bool allZero = true;
    for (int i = 0; i < 16; ++i) {
        palette[i] = {bytes[16 + 3 * i], bytes[17 + 3 * i], bytes[18 + 3 * i]};
        if (palette[i].R || palette[i].G || palette[i].B) allZero = false;
    }
    if (allZero) std::copy(Palette(), Palette() + 16, palette.begin());
    return palette;
}

} // namespace

Expected<RgbImage> DecodePcx(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < HeaderSize || bytes[0] != 0x0A) {
        return Unexpected("ce n'est pas une image PCX");
    }
    if (bytes[1] > 5 || bytes[2] != 1) {
        return Unexpected("image PCX d'un codage inconnu");
    }
    const int bits = bytes[3];
    const int planes = bytes[65];
    const int xmin = static_cast<int>(Word(bytes, 4)), ymin = static_cast<int>(Word(bytes, 6));
    const int xmax = static_cast<int>(Word(bytes, 8)), ymax = static_cast<int>(Word(bytes, 10));
    const long bytesPerLine = static_cast<long>(Word(bytes, 66));
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (width <= 0 || height <= 0 || width > PcxMaxSide || height > PcxMaxSide ||
        static_cast<long>(width) * height > PcxMaxPixels) {
        return Unexpected("image PCX aux dimensions impossibles");
    }
    const bool packed = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    const bool bitPlanes = bits == 1 && planes >= 2 && planes <= 4;
    const bool trueColour = bits == 8 && (planes == 3 || planes == 4);
    if (!packed && !bitPlanes && !trueColour) {
        return Unexpected("image PCX de " + std::to_string(bits) + " bits en " + std::to_string(planes) +
                          " plans : forme non prise en charge");
    }
    if (bytesPerLine * 8 < static_cast<long>(width) * bits) {
        return Unexpected("image PCX aux lignes trop courtes");
    }

    // The 256-colour palette sits after the pixel data, announced by 0x0C.
    std::size_t dataEnd = bytes.size();
    std::vector<Rgb> palette;
    if (bits == 8 && planes == 1) {
        if (bytes.size() >= HeaderSize + VgaPaletteSize && bytes[bytes.size() - VgaPaletteSize] == 0x0C) {
            dataEnd = bytes.size() - VgaPaletteSize;
            const std::size_t p = dataEnd + 1;
            palette.resize(256);
            for (int i = 0; i < 256; ++i)
                palette[i] = {bytes[p + 3 * i], bytes[p + 3 * i + 1], bytes[p + 3 * i + 2]};
        } else {
            palette.resize(256);
            for (int i = 0; i < 256; ++i)
                palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
        }
    } else if (bits == 1 && planes == 1) {
        palette = {{0, 0, 0}, {255, 255, 255}};
    } else if (!trueColour) {
        palette = HeaderPalette(bytes);
    }

    // RLE: a byte with its two top bits set repeats the next byte (low six bits) times.
    // Runs may cross the end of a line, as some writers make them.
    const std::size_t lineBytes = static_cast<std::size_t>(bytesPerLine) * planes;
    // Two bytes of RLE make at most 63: a short file cannot hold a large image, and is
    // refused before anything is allocated for it.
    const std::size_t encoded = dataEnd > HeaderSize ? dataEnd - HeaderSize : 0;
    if (lineBytes * height > encoded * 63) {
        return Unexpected("image PCX tronquée");
    }
    std::vector<std::uint8_t> data(lineBytes * height);
    std::size_t in = HeaderSize, out = 0;
    while (out < data.size()) {
        if (in >= dataEnd) {
            return Unexpected("image PCX tronquée");
        }
        std::uint8_t b = bytes[in++];
        std::size_t count = 1;
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            if (in >= dataEnd) {
                return Unexpected("image PCX tronquée");
            }
            b = bytes[in++];
        }
        count = std::min(count, data.size() - out);
        std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(out), count, b);
        out += count;
    }

    RgbImage image;
    image.Width = width;
    image.Height = height;
    image.Pixels.assign(static_cast<std::size_t>(width) * height, Rgb{0, 0, 0});
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = data.data() + lineBytes * y;
        Rgb* row = image.Pixels.data() + static_cast<std::size_t>(width) * y;
        for (int x = 0; x < width; ++x) {
            if (trueColour) {
                row[x] = {line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]};
                continue;
            }
            unsigned index = 0;
            if (packed) {
                const long bit = static_cast<long>(x) * bits;
                const unsigned byte = line[bit / 8];
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                index = (byte >> shift) & ((1u << bits) - 1);
            } else {
                for (int p = 0; p < planes; ++p)
                    index |= ((line[bytesPerLine * p + x / 8] >> (7 - x % 8)) & 1u) << p;
            }
            row[x] = index < palette.size() ? palette[index] : Rgb{0, 0, 0};
        }
    }
    return image;
}

std::uint8_t NearestPaletteColour(Rgb colour) {
    const Rgb* palette = Palette();
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = long(colour.R) - palette[i].R, dg = long(colour.G) - palette[i].G,
                   db = long(colour.B) - palette[i].B;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

PaletteImage ReduceToPalette(const RgbImage& image) {
    PaletteImage out;
    out.Width = image.Width;
    out.Height = image.Height;
    out.Pixels.reserve(image.Pixels.size());
    // Images have few distinct colours: remember the last one.
    Rgb last{0, 0, 0};
    std::uint8_t lastIndex = NearestPaletteColour(last);
    for (const Rgb& c : image.Pixels) {
        if (c.R != last.R || c.G != last.G || c.B != last.B) {
            last = c;
            lastIndex = NearestPaletteColour(c);
        }
        out.Pixels.push_back(lastIndex);
    }
    return out;
}

Expected<PaletteImage> LoadPcxFile(const std::string& path) {
    // Opened without waiting, so that a pipe cannot hold the program; only a regular
    // file no larger than the largest image is read.
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return Unexpected(path + " : " +
                          (errno == ENOENT ? std::string("fichier introuvable") : std::strerror(errno)));
    }
    const int fd = file.Get();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return Unexpected(
            path + " : " +
            (S_ISDIR(st.st_mode) ? "c'est un répertoire" : "ce n'est pas un fichier ordinaire"));
    }
    const auto tooLarge = [&] {
        return Unexpected(path + " : image trop grande (" + std::to_string(PcxMaxFileBytes >> 20) +
                          " Mio au plus)");
    };
    if (static_cast<unsigned long long>(st.st_size) > PcxMaxFileBytes) return tooLarge();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            return Unexpected(path + " : lecture impossible");
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > PcxMaxFileBytes) return tooLarge();
    }
    const Expected<RgbImage> rgb = DecodePcx(bytes);
    if (!rgb) return Unexpected(path + " : " + rgb.message());
    return ReduceToPalette(*rgb);
}

} // namespace commands
