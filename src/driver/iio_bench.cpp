#include "driver/iio_bench.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pilote {

namespace fs = std::filesystem;

namespace {
std::string Trimmed(std::string text) {
    const auto last = text.find_last_not_of(" \t\r\n");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return Trimmed(text.str());
}

int ChannelCount(const std::string& directory, const std::string& prefix) {
    int count = 0;
    for (int k = 0; k < 16; ++k) {
        std::error_code ec;
        if (fs::exists(directory + "/" + prefix + std::to_string(k) + "_raw", ec)) count = k + 1;
    }
    return count;
}
} // namespace

IioBench::IioBench(std::string directory, std::string name, double fullScale, std::string node)
    : m_directory(std::move(directory)), m_name(std::move(name)), m_fullScale(fullScale),
      m_node(std::move(node)) {
    m_caps.analogInputs = ChannelCount(m_directory, "in_voltage");
    m_caps.analogOutputs = ChannelCount(m_directory, "out_voltage");
}

std::optional<double> IioBench::ReadNumber(const std::string& file, bool required) {
    const std::string path = m_directory + "/" + file;
    const auto text = ReadText(path);
    if (text) {
        char* end = nullptr;
        const double value = std::strtod(text->c_str(), &end);
        if (end != text->c_str() && *end == '\0' && std::isfinite(value)) return value;
    }
    if ((required || text) && m_reported.insert(path).second)
        std::fprintf(stderr, "ondivar-pilote : %s %s.\n", path.c_str(),
                     text ? "ne contient pas un nombre" : "illisible");
    return std::nullopt;
}

double IioBench::Attribute(const std::string& prefix, int k, const std::string& attribute, double fallback) {
    std::error_code ec;
    const std::string own = prefix + std::to_string(k) + "_" + attribute;
    if (fs::exists(m_directory + "/" + own, ec)) return ReadNumber(own, true).value_or(fallback);
    const std::string shared = prefix + "_" + attribute;
    if (fs::exists(m_directory + "/" + shared, ec)) return ReadNumber(shared, true).value_or(fallback);
    return fallback;
}

std::uint16_t IioBench::ReadInput(int k, bool offsetBinary) {
    const auto raw = ReadNumber("in_voltage" + std::to_string(k) + "_raw", true);
    if (!raw) return 0;
    const double millivolts =
        (*raw + Attribute("in_voltage", k, "offset", 0.0)) * Attribute("in_voltage", k, "scale", 1.0);
    return VoltsToCode(millivolts / 1000.0 * 10.0 / m_fullScale, offsetBinary);
}

void IioBench::WriteOutput(int k, std::int16_t value) {
    const double millivolts = OutputVolts(value) * m_fullScale / 10.0 * 1000.0;
    const double scale = Attribute("out_voltage", k, "scale", 1.0);
    const double offset = Attribute("out_voltage", k, "offset", 0.0);
    const long raw = std::lround(scale != 0.0 ? millivolts / scale - offset : 0.0);
    const std::string path = m_directory + "/out_voltage" + std::to_string(k) + "_raw";
    std::FILE* file = std::fopen(path.c_str(), "w");
    const bool ok = file && std::fprintf(file, "%ld\n", raw) > 0;
    const bool closed = file && std::fclose(file) == 0;
    if ((!ok || !closed) && m_reported.insert(path).second)
        std::fprintf(stderr, "ondivar-pilote : écriture impossible dans %s (%s).\n", path.c_str(),
                     std::strerror(errno));
}

bool IioBench::Buffered() const {
    std::error_code ec;
    return fs::is_directory(m_directory + "/scan_elements", ec) &&
           fs::exists(m_directory + "/buffer/enable", ec) &&
           fs::exists(m_directory + "/sampling_frequency", ec) && fs::exists(m_node, ec);
}

bool IioBench::WriteAttribute(const std::string& file, const std::string& value) {
    const std::string path = m_directory + "/" + file;
    std::FILE* f = std::fopen(path.c_str(), "w");
    const bool ok = f && std::fprintf(f, "%s\n", value.c_str()) > 0;
    const bool closed = f && std::fclose(f) == 0;
    if ((!ok || !closed) && m_reported.insert(path).second)
        std::fprintf(stderr, "ondivar-pilote : écriture impossible dans %s (%s).\n", path.c_str(),
                     std::strerror(errno));
    return ok && closed;
}

SampleInterval IioBench::BlockInterval(std::uint32_t microseconds) const {
    if (!Buffered()) return Backend::BlockInterval(microseconds);
    // The device is asked for the rate and says what it took.
    auto* self = const_cast<IioBench*>(this);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", 1e6 / microseconds);
    self->WriteAttribute("sampling_frequency", rate);
    const double got = self->ReadNumber("sampling_frequency", true).value_or(0.0);
    if (!(got >= 1.0)) return {0, 1};
    self->m_rate = got;
    const auto hz = static_cast<std::uint64_t>(std::llround(got));
    const unsigned m = RateDecimation(microseconds, hz);
    return m ? RateInterval(m, hz) : SampleInterval{0, 1};
}

std::optional<IioBench::ScanChannel> IioBench::Scan(int input) {
    const std::string base = "scan_elements/in_voltage" + std::to_string(input);
    const auto type = ReadText(m_directory + "/" + base + "_type");
    const auto index = ReadNumber(base + "_index", true);
    if (!type || !index) return std::nullopt;
    // "le:s12/16>>4": byte order, sign, bits used, bits stored, shift.
    ScanChannel c;
    char order[3] = {}, sign = 0;
    int bits = 0, storage = 0, shift = 0;
    if (std::sscanf(type->c_str(), "%2[lb]e:%c%d/%d>>%d", order, &sign, &bits, &storage, &shift) != 5 ||
        (storage != 8 && storage != 16 && storage != 32) || bits < 1 || bits > storage) {
        if (m_reported.insert(base + "_type").second)
            std::fprintf(stderr, "ondivar-pilote : type IIO illisible « %s ».\n", type->c_str());
        return std::nullopt;
    }
    c.input = input;
    c.index = static_cast<int>(*index);
    c.bigEndian = order[0] == 'b';
    c.isSigned = sign == 's';
    c.bits = bits;
    c.storageBytes = storage / 8;
    c.shift = shift;
    c.millivoltsOffset = Attribute("in_voltage", input, "offset", 0.0);
    c.millivoltsScale = Attribute("in_voltage", input, "scale", 1.0);
    return c;
}

bool IioBench::StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                          BlockBuffer& buffer) {
    if (!Buffered()) return Backend::StartBlock(settings, interval, buffer);
    StopBlock();
    // Only the block's inputs go into the records.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_directory + "/scan_elements", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 3 && file.ends_with("_en")) WriteAttribute("scan_elements/" + file, "0");
    }
    std::vector<ScanChannel> channels;
    for (int input : {settings.first, settings.second}) {
        if (input < 0) continue;
        auto c = Scan(input);
        if (!c) return false;
        WriteAttribute("scan_elements/in_voltage" + std::to_string(input) + "_en", "1");
        channels.push_back(*c);
    }
    // Records hold the enabled channels by index, each aligned on its own size.
    std::vector<ScanChannel> byIndex = channels;
    std::sort(byIndex.begin(), byIndex.end(),
              [](const ScanChannel& a, const ScanChannel& b) { return a.index < b.index; });
    std::size_t size = 0, widest = 1;
    for (auto& c : byIndex) {
        size = (size + c.storageBytes - 1) / c.storageBytes * c.storageBytes;
        for (auto& same : channels)
            if (same.index == c.index) same.offset = size;
        size += static_cast<std::size_t>(c.storageBytes);
        widest = std::max<std::size_t>(widest, static_cast<std::size_t>(c.storageBytes));
    }
    size = (size + widest - 1) / widest * widest;
    WriteAttribute("buffer/length", "4096");
    if (!WriteAttribute("buffer/enable", "1")) return false;
    m_fd.Reset(::open(m_node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!m_fd) {
        std::fprintf(stderr, "ondivar-pilote : %s illisible (%s).\n", m_node.c_str(), std::strerror(errno));
        WriteAttribute("buffer/enable", "0");
        return false;
    }
    const auto rate = static_cast<double>(m_rate);
    const unsigned decimation = std::max(1u, static_cast<unsigned>(std::llround(interval.Seconds() * rate)));
    m_stopReader = false;
    m_reader = std::thread([this, channels, size, settings, decimation, &buffer] {
        ReadBuffer(channels, size, settings, decimation, &buffer);
    });
    return true;
}

void IioBench::ReadBuffer(std::vector<ScanChannel> channels, std::size_t recordSize, BlockSettings settings,
                          unsigned decimation, BlockBuffer* buffer) {
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    std::uint64_t phase = 0;
    const auto code = [&](const ScanChannel& c, const unsigned char* record) {
        std::uint32_t word = 0;
        for (int b = 0; b < c.storageBytes; ++b) {
            const unsigned char byte =
                record[c.offset + static_cast<std::size_t>(c.bigEndian ? b : c.storageBytes - 1 - b)];
            word = (word << 8) | byte;
        }
        word >>= c.shift;
        const std::uint32_t mask = c.bits >= 32 ? 0xFFFFFFFFu : ((1u << c.bits) - 1);
        word &= mask;
        double raw = word;
        if (c.isSigned && c.bits < 32 && (word & (1u << (c.bits - 1))))
            raw -= static_cast<double>(1u << c.bits);
        const double millivolts = (raw + c.millivoltsOffset) * c.millivoltsScale;
        return VoltsToCode(millivolts / 1000.0 * 10.0 / m_fullScale, settings.offsetBinary);
    };
    while (!m_stopReader) {
        pollfd p{m_fd.Get(), POLLIN, 0};
        ::poll(&p, 1, 20);
        const ssize_t n = ::read(m_fd.Get(), chunk, sizeof chunk);
        if (n <= 0) {
            // Nothing yet (a FIFO without a writer reads as its end).
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        data.insert(data.end(), chunk, chunk + n);
        std::size_t used = 0;
        for (; used + recordSize <= data.size(); used += recordSize) {
            if (phase++ % decimation != 0) continue;
            const unsigned char* record = data.data() + used;
            const std::uint16_t a = code(channels[0], record);
            const std::uint16_t b = channels.size() > 1 ? code(channels[1], record) : 0;
            if (!buffer->Push(a, b)) return;
        }
        data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(used));
    }
}

void IioBench::StopBlock() {
    m_stopReader = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_fd) {
        m_fd.Reset();
        WriteAttribute("buffer/enable", "0");
    }
    Backend::StopBlock();
}

MadeBackend MakeIioBench(const std::string& device, const BackendOptions& options) {
    if (!(options.fullScale > 0.0)) {
        return core::Unexpected("échelle incorrecte");
    }
    std::error_code ec;
    std::string directory;
    if (device.find('/') == std::string::npos && fs::is_directory(options.root + "/" + device, ec)) {
        directory = options.root + "/" + device;
    } else {
        // Otherwise the device is named by the content of its "name" file.
        for (const auto& entry : fs::directory_iterator(options.root, ec)) {
            if (ReadText(entry.path().string() + "/name") == device) {
                directory = entry.path().string();
                break;
            }
        }
    }
    if (directory.empty()) {
        return core::Unexpected("périphérique IIO « " + device + " » introuvable sous " + options.root);
    }
    const std::string name = ReadText(directory + "/name").value_or(device);
    const std::string node = options.devices + "/" + fs::path(directory).filename().string();
    auto bench = std::make_unique<IioBench>(directory, name, options.fullScale, node);
    if (bench->Describe().analogInputs == 0 && bench->Describe().analogOutputs == 0) {
        return core::Unexpected("le périphérique IIO " + directory + " n'a ni entrée ni sortie de tension");
    }
    return bench;
}

} // namespace pilote
