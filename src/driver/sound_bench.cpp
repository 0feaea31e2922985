#include "driver/sound_bench.h"

#include <SDL.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace pilote {

namespace {

class SoundBench final : public Backend {
  public:
    SoundBench() = default;
    ~SoundBench() override {
        if (m_device) SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Empty on success, else a French reason.
    std::string Open(int wantedRate) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("SDL audio : ") + SDL_GetError();
        SDL_AudioSpec want{}, have{};
        want.freq = wantedRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = [](void* self, Uint8* data, int bytes) {
            static_cast<SoundBench*>(self)->Captured(reinterpret_cast<const std::int16_t*>(data), bytes / 4);
        };
        want.userdata = this;
        m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (m_device == 0) return std::string("pas de capture du son (") + SDL_GetError() + ")";
        m_rate = have.freq;
        m_driverName = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        m_recent.assign(static_cast<std::size_t>(std::max(1, m_rate / 100)) * 2, 0);
        SDL_PauseAudioDevice(m_device, 0);
        return {};
    }

    Capabilities Describe() const override { return {2, 0, false, false}; }
    std::string Name() const override {
        return "Carte son " + std::to_string(m_rate) + " Hz (" + m_driverName + ")";
    }

    std::uint16_t ReadInput(int k, bool offsetBinary) override {
        std::lock_guard lock(m_mutex);
        if (k < 0 || k > 1) return 0;
        double sum = 0;
        for (std::size_t i = static_cast<std::size_t>(k); i < m_recent.size(); i += 2)
            sum += m_recent[i];
        return Code(sum / static_cast<double>(m_recent.size() / 2), offsetBinary);
    }
    void WriteOutput(int, std::int16_t) override {}

    SampleInterval BlockInterval(std::uint32_t microseconds) const override {
        const unsigned m = RateDecimation(microseconds, static_cast<std::uint64_t>(m_rate));
        if (m == 0) return {0, 1};
        return RateInterval(m, static_cast<std::uint64_t>(m_rate));
    }
    bool StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                    BlockBuffer& buffer) override {
        std::lock_guard lock(m_mutex);
        m_block = &buffer;
        m_settings = settings;
        const double periods = interval.Seconds() * m_rate;
        m_decimation = std::max(1u, static_cast<unsigned>(std::llround(periods)));
        m_phase = 0;
        return true;
    }
    void StopBlock() override {
        std::lock_guard lock(m_mutex);
        m_block = nullptr;
    }

  private:
    std::uint16_t Code(double sample, bool offsetBinary) const {
        return VoltsToCode(sample / 32768.0 * 10.0, offsetBinary);
    }

    // On SDL's audio thread: stereo frames.
    void Captured(const std::int16_t* frames, int count) {
        std::lock_guard lock(m_mutex);
        for (int f = 0; f < count; ++f) {
            const std::int16_t left = frames[2 * f], right = frames[2 * f + 1];
            m_recent[m_next] = left;
            m_recent[m_next + 1] = right;
            m_next = (m_next + 2) % m_recent.size();
            if (!m_block) continue;
            if (m_phase++ % m_decimation != 0) continue;
            const std::int16_t first = m_settings.first == 1 ? right : left;
            const std::int16_t second = m_settings.second == 1 ? right : left;
            if (!m_block->Push(Code(first, m_settings.offsetBinary), Code(second, m_settings.offsetBinary)))
                m_block = nullptr;
        }
    }

    SDL_AudioDeviceID m_device = 0;
    int m_rate = 0;
    std::string m_driverName;
    std::mutex m_mutex;
    std::vector<std::int16_t> m_recent; // the last 10 ms, left and right interleaved
    std::size_t m_next = 0;
    BlockBuffer* m_block = nullptr;
    BlockSettings m_settings;
    unsigned m_decimation = 1;
    std::uint64_t m_phase = 0;
};

} // namespace

MadeBackend MakeSoundBench(const std::string&, const BackendOptions& options) {
    auto bench = std::make_unique<SoundBench>();
    if (std::string error = bench->Open(options.audioRate); !error.empty()) return core::Unexpected(error);
    return bench;
}

} // namespace pilote
