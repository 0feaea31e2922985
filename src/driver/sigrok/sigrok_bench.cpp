#include "driver/sigrok/sigrok_bench.h"

#include "core/driver_protocol.h"

#include <libsigrokcxx/libsigrokcxx.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using namespace core;

namespace pilote {

namespace {

struct ChannelState {
    std::string name;
    double latest = 0.0;
    double sum = 0.0;
    long count = 0;
    bool seen = false;
};

class SigrokBench final : public Backend {
  public:
    SigrokBench(std::shared_ptr<sigrok::Context> context, std::shared_ptr<sigrok::HardwareDevice> device,
                double fullScale)
        : m_context(std::move(context)), m_device(std::move(device)), m_fullScale(fullScale) {
        for (const auto& channel : m_device->channels()) {
            if (channel->type() == sigrok::ChannelType::ANALOG && m_channels.size() < 16) {
                m_index[channel->name()] = static_cast<int>(m_channels.size());
                m_channels.push_back({channel->name()});
            } else {
                channel->set_enabled(false); // only analog data is of use here
            }
        }
        m_name = m_device->vendor();
        if (!m_name.empty() && !m_device->model().empty()) m_name += " ";
        m_name += m_device->model();
        try {
            if (m_device->config_check(sigrok::ConfigKey::SAMPLERATE, sigrok::Capability::GET))
                m_rate = Glib::VariantBase::cast_dynamic<Glib::Variant<guint64>>(
                             m_device->config_get(sigrok::ConfigKey::SAMPLERATE))
                             .get();
        } catch (const std::exception&) {
            m_rate = 0;
        }
        m_thread = std::thread([this] { Run(); });
    }

    ~SigrokBench() override {
        m_stop = true;
        {
            std::lock_guard lock(m_sessionMutex);
            if (m_session) {
                try {
                    m_session->stop();
                } catch (const std::exception&) {
                }
            }
        }
        m_thread.join();
        try {
            m_device->close();
        } catch (const std::exception&) {
        }
    }

    Capabilities Describe() const override { return {static_cast<int>(m_channels.size()), 0, false, false}; }
    std::string Name() const override { return m_name; }

    std::uint16_t ReadInput(int k, bool offsetBinary) override {
        std::lock_guard lock(m_mutex);
        if (k < 0 || k >= static_cast<int>(m_channels.size())) return 0;
        ChannelState& c = m_channels[k];
        if (!c.seen) return 0;
        double volts = c.latest;
        if (c.count > 0) {
            volts = c.sum / c.count;
            c.sum = 0.0;
            c.count = 0;
        }
        return VoltsToCode(volts * 10.0 / m_fullScale, offsetBinary);
    }

    void WriteOutput(int, std::int16_t) override {}

    std::size_t AnalogChannels() const { return m_channels.size(); }

    // Blocks at the device's own sample rate or every n-th sample of it; none when the
    // device does not say its rate.
    std::uint16_t BlockFeatures() const override {
        return m_rate ? BlockCanAcquire | BlockCanTwoChannels | BlockCanTrigger : 0;
    }
    SampleInterval BlockInterval(std::uint32_t microseconds) const override {
        const unsigned m = RateDecimation(microseconds, m_rate);
        return m ? RateInterval(m, m_rate) : SampleInterval{0, 1};
    }
    bool StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                    BlockBuffer& buffer) override {
        std::lock_guard lock(m_mutex);
        m_block = &buffer;
        m_settings = settings;
        m_decimation = std::max(1u, static_cast<unsigned>(std::llround(interval.Seconds() * m_rate)));
        m_phase = 0;
        for (auto& p : m_pending)
            p.clear();
        return true;
    }
    void StopBlock() override {
        std::lock_guard lock(m_mutex);
        m_block = nullptr;
    }

  private:
    void OnPacket(std::shared_ptr<sigrok::Packet> packet) {
        if (packet->type() != sigrok::PacketType::ANALOG) return;
        auto analog = std::dynamic_pointer_cast<sigrok::Analog>(packet->payload());
        if (!analog) return;
        const auto channels = analog->channels();
        const unsigned n = analog->num_samples();
        if (channels.empty() || n == 0) return;
        std::vector<float> values(static_cast<std::size_t>(n) * channels.size());
        analog->get_data_as_float(values.data());
        std::lock_guard lock(m_mutex);
        // Several channels in one packet come sample by sample.
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const auto found = m_index.find(channels[c]->name());
            if (found == m_index.end()) continue;
            ChannelState& state = m_channels[found->second];
            for (unsigned i = 0; i < n; ++i) {
                const double v = values[i * channels.size() + c];
                state.latest = v;
                state.sum += v;
                ++state.count;
                state.seen = true;
                if (m_block && found->second == m_settings.first) m_pending[0].push_back(v);
                if (m_block && found->second == m_settings.second) m_pending[1].push_back(v);
            }
        }
        FeedBlock();
    }

    // Channels may come in packets of their own: a point goes to the block once each
    // of its inputs has its sample.
    void FeedBlock() {
        if (!m_block) return;
        const bool two = m_settings.second >= 0;
        while (!m_pending[0].empty() && (!two || !m_pending[1].empty())) {
            const double a = m_pending[0].front(), b = two ? m_pending[1].front() : 0.0;
            m_pending[0].pop_front();
            if (two) m_pending[1].pop_front();
            if (m_phase++ % m_decimation != 0) continue;
            const double scale = 10.0 / m_fullScale;
            if (!m_block->Push(VoltsToCode(a * scale, m_settings.offsetBinary),
                               VoltsToCode(b * scale, m_settings.offsetBinary))) {
                m_block = nullptr;
                return;
            }
        }
    }

    void Run() {
        while (!m_stop) {
            try {
                auto session = m_context->create_session();
                session->add_device(m_device);
                session->add_datafeed_callback(
                    [this](std::shared_ptr<sigrok::Device>, std::shared_ptr<sigrok::Packet> packet) {
                        OnPacket(packet);
                    });
                {
                    std::lock_guard lock(m_sessionMutex);
                    if (m_stop) break;
                    m_session = session;
                }
                session->start();
                session->run();
                std::lock_guard lock(m_sessionMutex);
                m_session.reset();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "ondivar-pilote : sigrok : %s.\n", e.what());
                std::lock_guard lock(m_sessionMutex);
                m_session.reset();
            }
            if (m_stop) break;
            std::fprintf(
                stderr,
                "ondivar-pilote : sigrok : acquisition interrompue, nouvel essai dans une seconde.\n");
            {
                std::lock_guard lock(m_mutex);
                for (auto& c : m_channels)
                    c = ChannelState{c.name};
            }
            for (int i = 0; i < 10 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::shared_ptr<sigrok::Context> m_context;
    std::shared_ptr<sigrok::HardwareDevice> m_device;
    double m_fullScale;
    std::string m_name;
    std::map<std::string, int> m_index;
    std::mutex m_mutex;
    std::vector<ChannelState> m_channels;
    std::uint64_t m_rate = 0;
    BlockBuffer* m_block = nullptr;
    BlockSettings m_settings;
    unsigned m_decimation = 1;
    std::uint64_t m_phase = 0;
    std::deque<double> m_pending[2];
    std::mutex m_sessionMutex;
    std::shared_ptr<sigrok::Session> m_session;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

} // namespace

MadeBackend MakeSigrokBench(const std::string& spec, const BackendOptions& options) {
    try {
        auto context = sigrok::Context::create();
        context->set_log_level(sigrok::LogLevel::WARN);
        const auto parts = Split(spec, ':');
        if (parts.empty() || parts[0].empty()) {
            return core::Unexpected("pilote sigrok manquant (--sigrok PILOTE[:clé=valeur…])");
        }
        auto drivers = context->drivers();
        const auto found = drivers.find(parts[0]);
        if (found == drivers.end()) {
            return core::Unexpected("pilote sigrok inconnu : « " + parts[0] + " »");
        }
        auto driver = found->second;
        const auto scanKeys = driver->scan_options();
        std::map<const sigrok::ConfigKey*, Glib::VariantBase> scanOptions;
        std::vector<std::pair<const sigrok::ConfigKey*, Glib::VariantBase>> settings;
        bool rateGiven = false;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const auto eq = parts[i].find('=');
            if (eq == std::string::npos) {
                return core::Unexpected("option sigrok sans valeur : « " + parts[i] + " » (clé=valeur)");
            }
            const sigrok::ConfigKey* key = nullptr;
            try {
                key = sigrok::ConfigKey::get_by_identifier(parts[i].substr(0, eq));
            } catch (const std::exception&) {
            }
            if (!key) {
                return core::Unexpected("option sigrok inconnue : « " + parts[i].substr(0, eq) + " »");
            }
            const auto value = key->parse_string(parts[i].substr(eq + 1));
            if (scanKeys.count(key))
                scanOptions[key] = value;
            else
                settings.emplace_back(key, value);
            if (key == sigrok::ConfigKey::SAMPLERATE) rateGiven = true;
        }
        auto devices = driver->scan(scanOptions);
        if (devices.empty()) {
            return core::Unexpected("aucun appareil trouvé par le pilote sigrok « " + parts[0] + " »");
        }
        auto device = devices.front();
        device->open();
        if (!rateGiven && device->config_check(sigrok::ConfigKey::SAMPLERATE, sigrok::Capability::SET))
            device->config_set(sigrok::ConfigKey::SAMPLERATE, Glib::Variant<guint64>::create(100));
        for (const auto& [key, value] : settings)
            device->config_set(key, value);
        auto bench = std::make_unique<SigrokBench>(context, device, options.fullScale);
        if (bench->AnalogChannels() == 0) {
            return core::Unexpected("l'appareil « " + bench->Name() + " » n'a pas de voie analogique");
        }
        return bench;
    } catch (const std::exception& e) {
        return core::Unexpected(std::string("sigrok : ") + e.what());
    }
}

} // namespace pilote
