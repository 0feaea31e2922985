/*
 * Runs a block acquisition through the driver link: the interface is set up by register calls,
 * samples on its own, then hands its readings over. Arm checks what the driver can do, sends the
 * interval, count, channels and trigger, and starts the capture; Poll then tells how many points
 * are in and Read fetches them. Arm has to come first, because it sets m_twoChannels and m_signed,
 * which decide how Read groups and converts the words. A driver that stops answering ends as a
 * Loss, a setting it rejects as a Refusal with a French reason.
 */
#include "acquisition/block_source.h"

#include "acquisition/outcome.h"

#include "core/driver_protocol.h"
#include "expression/channel_expressions.h"

#include <cmath>
#include <string>

using namespace core;
using namespace platform;

namespace acquisition {

namespace {

// Values read in one go (each a call of three words each way).
constexpr std::size_t ValuesPerRead = 2048;

// The input and reading kind of a channel, as a timed run calls it.
struct BlockInput {
    // Stays -1 when the channel is not an analogue input that a block can sample.
    int Input = -1;
    bool OffsetBinary = false;
};
// The function and the offset are added before the ranges are tested, so the offset can move a
// channel from one reading kind to the other. A sum of ReadUnipolarBase + 3 gives input 3, not
// offset binary.
BlockInput InputOf(const DriverChannel& channel) {
    const int f = channel.Function + channel.Offset;
    if (f >= ReadUnipolarBase && f < ReadUnipolarBase + MaxChannels) return {f - ReadUnipolarBase, false};
    if (f >= ReadOffsetBinaryBase && f < ReadOffsetBinaryBase + MaxChannels)
        return {f - ReadOffsetBinaryBase, true};
    return {};
}

} // namespace

// Keeps the cause in m_failure before returning empty, so that callers only have to test for a
// value.
std::optional<std::uint16_t> DriverBlock::Call(std::uint16_t function, std::uint16_t bx, std::uint16_t cx) {
    const auto r = CallDriverChecked(m_main.Interrupt, {function, bx, cx});
    if (!r) {
        m_failure = LossOf(r.error());
        return std::nullopt;
    }
    return r->BX;
}

// A driver that is gone gives a Loss, one that answers but cannot do the job a Refusal. Version
// and capabilities are asked before any setting is sent, and the start call goes last.
ArmResult DriverBlock::Arm(const BlockRequest& request) {
    m_failure = LossKind::Driver;
    const Loss lost{m_main.Interrupt};
    m_twoChannels = request.Aux;
    // Every call goes to the main channel's interrupt, so an auxiliary channel on another one
    // could not be reached.
    if (m_twoChannels && m_aux.Interrupt != m_main.Interrupt)
        return Refusal{"Acquisition rapide : les deux voies doivent être sur la même interruption."};
    const std::uint16_t version = DriverLinkVersion(m_main.Interrupt);
    if (version == 0) return lost;
    if (version < 2) return Refusal{NoBlockAcquisitionText};
    const std::optional<std::uint16_t> features = Call(BlockCapabilities);
    if (!features) return Failure();
    if (!(*features & BlockCanAcquire)) return Refusal{NoBlockAcquisitionText};
    if (m_twoChannels && !(*features & BlockCanTwoChannels))
        return Refusal{"ce pilote ne lit qu'une voie en acquisition rapide"};
    if (request.Trigger && !(*features & BlockCanTrigger))
        return Refusal{"ce pilote ne sait pas déclencher une acquisition rapide"};
    const BlockInput main = InputOf(m_main);
    const BlockInput second = m_twoChannels ? InputOf(m_aux) : BlockInput{};
    if (main.Input < 0 || (m_twoChannels && second.Input < 0))
        return Refusal{"Acquisition rapide : les voies doivent être des entrées analogiques 0 à 15."};
    // Read subtracts 32768 from the words when this is set, and the trigger level is coded to
    // match. The main channel's offset decides for both channels.
    m_signed = m_main.Offset == 100;

    // Whole microseconds: 0.00025 s becomes 250. The negated comparison also refuses a NaN, and
    // the upper bound keeps the value within the 32 bits sent below.
    const long double micro = std::round(request.Interval * 1e6L);
    if (!(micro >= BlockMinIntervalMicroseconds) || micro > 4294967295.0L)
        return Refusal{"Acquisition rapide : intervalle de 10 µs au moins."};
    const auto us = static_cast<std::uint32_t>(micro);
    // One setting call: the driver answers 1 when it takes it.
    std::optional<ArmResult> failed;
    const auto set = [&](std::uint16_t function, std::uint16_t bx, std::uint16_t cx, const char* refusal) {
        const std::optional<std::uint16_t> answer = Call(function, bx, cx);
        if (!answer)
            failed = Failure();
        else if (*answer != 1)
            failed = Refusal{refusal};
        return !failed;
    };
    // The interval travels as two words, low one first: 100000 µs goes as BX 34464 and CX 1, since
    // 65536 + 34464 = 100000.
    if (!set(BlockSetInterval, static_cast<std::uint16_t>(us & 0xFFFF), static_cast<std::uint16_t>(us >> 16),
             "Acquisition rapide : intervalle refusé par le pilote.")) {
        // A driver that knows its device's shortest interval names it.
        if (std::holds_alternative<Refusal>(*failed)) {
            const std::optional<std::uint16_t> shortest = Call(BlockShortestInterval);
            if (!shortest) return lost;
            // An answer that is not above the interval asked explains nothing, and 65535 is not
            // taken as a duration; both fall back to the general refusal.
            if (*shortest > us && *shortest < 65535)
                return Refusal{"Acquisition rapide : intervalle refusé par le pilote : " +
                               std::to_string(*shortest) + " µs au moins pour ce périphérique."};
        }
        return *failed;
    }
    // The second channel is sent as its input plus one, so that 0 can mean none: input 0 goes as
    // 1.
    if (!set(BlockSetCount, static_cast<std::uint16_t>(request.Points), 0,
             "Acquisition rapide : nombre de points refusé par le pilote.") ||
        !set(BlockSetChannels,
             static_cast<std::uint16_t>(main.Input | (main.OffsetBinary ? BlockOffsetBinary : 0)),
             static_cast<std::uint16_t>(m_twoChannels ? second.Input + 1 : 0),
             "Acquisition rapide : voies refusées par le pilote."))
        return *failed;

    // Without a trigger these values are still sent, with a pretrigger of 0, rather than leaving
    // the driver on what an earlier Arm set.
    std::uint16_t mode = BlockTriggerOff, level = 0;
    ArmedBlock armed;
    if (const std::optional<TriggerSpec>& trigger = request.Trigger) {
        if (trigger->OnAux && !m_twoChannels)
            return Refusal{"Déclenchement sur A : la voie auxiliaire n'est pas en service."};
        // The level is given in calibrated units and becomes a raw code through the form of the
        // channel it watches, so request.Forms must not be null when a trigger is asked.
        const Expected<RawTrigger> raw = RawTriggerLevel(
            trigger->OnAux ? request.Forms->AuxForm : request.Forms->MainForm, *trigger, m_signed);
        if (!raw) return Refusal{raw.message()};
        mode = static_cast<std::uint16_t>((raw->Falling ? BlockTriggerFalling : BlockTriggerRising) |
                                          (trigger->OnAux ? BlockTriggerOnSecond : 0));
        level = raw->Code;
        armed.Pretrigger = trigger->Pretrigger;
        armed.AwaitsTrigger = true;
    }
    if (!set(BlockSetTrigger, level, mode, "Acquisition rapide : déclenchement refusé par le pilote.") ||
        !set(BlockSetPretrigger, static_cast<std::uint16_t>(armed.Pretrigger), 0,
             "Acquisition rapide : points avant le déclenchement refusés par le pilote."))
        return *failed;

    // The interval the interface samples at, exactly; a driver that does not say it
    // samples at the one asked.
    std::uint16_t words[4] = {};
    for (std::uint16_t k = 0; k < 4; ++k) {
        const std::optional<std::uint16_t> word = Call(BlockActualInterval, 0, k);
        if (!word) return Failure();
        words[k] = *word;
    }
    // Words 0, 1 and 3 form a 48-bit numerator and word 2 is its divisor, in nanoseconds. Words
    // 34464, 1, 3, 0 give 100000 / 3 ns, about 33.33 µs. A zero numerator or divisor means the
    // interval asked is used.
    const std::uint64_t numerator = words[0] | (static_cast<std::uint64_t>(words[1]) << 16) |
                                    (static_cast<std::uint64_t>(words[3]) << 32);
    armed.Interval = numerator != 0 && words[2] != 0 ? static_cast<long double>(numerator) / words[2] * 1e-9L
                                                     : static_cast<long double>(us) * 1e-6L;
    if (!set(BlockArm, 0, 0, "Acquisition rapide : le pilote refuse de démarrer.")) return *failed;
    return armed;
}

// One answer word carries both the count and the overrun flag, so the flag is masked out of the
// count.
std::variant<CapturedCount, Loss> DriverBlock::Poll() {
    const std::optional<std::uint16_t> poll = Call(BlockPoll);
    if (!poll) return Failure();
    return CapturedCount{static_cast<unsigned>(*poll & ~BlockOverrun), (*poll & BlockOverrun) != 0};
}

// 2048 points with one channel, 1024 with two, since each point then takes two calls.
unsigned DriverBlock::ReadBatch() const {
    return static_cast<unsigned>(ValuesPerRead / (m_twoChannels ? 2 : 1));
}

// On a loss, the points already answered are still appended, so the caller should use them before
// handling the result. With two channels, 5 answers keep 4 values, that is 2 points. A signed word
// of 32768 becomes 0.
std::optional<Loss> DriverBlock::Read(unsigned points, std::vector<long double>& values) {
    const std::size_t count = static_cast<std::size_t>(points) * (m_twoChannels ? 2 : 1);
    const std::vector<DriverRegisters> calls(count, DriverRegisters{BlockReadValue, 0, 0});
    std::vector<DriverRegisters> answers;
    const auto called = CallDriverPipelined(m_main.Interrupt, calls, answers);
    // What the driver answered before it went is kept, whole points only.
    const std::size_t whole = answers.size() - answers.size() % (m_twoChannels ? 2 : 1);
    for (std::size_t k = 0; k < whole; ++k)
        values.push_back(m_signed ? static_cast<long double>(answers[k].BX) - 32768.0L
                                  : static_cast<long double>(answers[k].BX));
    if (!called) return Loss{m_main.Interrupt, LossOf(called.error())};
    return std::nullopt;
}

void DriverBlock::Stop() {
    (void)Call(BlockStop);
}

} // namespace acquisition
