#include "driver/iio_bench.h"

#include <cerrno>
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

IioBench::IioBench(std::string directory, std::string name, double fullScale)
    : m_directory(std::move(directory)), m_name(std::move(name)), m_fullScale(fullScale) {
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

std::unique_ptr<Backend> MakeIioBench(const std::string& device, const BackendOptions& options,
                                      std::string& error) {
    if (!(options.fullScale > 0.0)) {
        error = "échelle incorrecte";
        return nullptr;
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
        error = "périphérique IIO « " + device + " » introuvable sous " + options.root;
        return nullptr;
    }
    const std::string name = ReadText(directory + "/name").value_or(device);
    auto bench = std::make_unique<IioBench>(directory, name, options.fullScale);
    if (bench->Describe().analogInputs == 0 && bench->Describe().analogOutputs == 0) {
        error = "le périphérique IIO " + directory + " n'a ni entrée ni sortie de tension";
        return nullptr;
    }
    return bench;
}

} // namespace pilote
