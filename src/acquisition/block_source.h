#pragma once
// Where a block run comes from: an interface that samples on its own clock and hands
// the block over as it captures it (the driver functions from 3000), behind an
// interface so that the sampler's loop does not know the driver calls.

#include "acquisition/reading.h"
#include "acquisition/trigger.h"
#include "platform/driver.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace expression {
struct ChannelForms;
}

namespace acquisition {

struct BlockRequest {
    unsigned Points = 0;
    bool Aux = false;         // the auxiliary channel too, sampled with the main one
    long double Interval = 0; // seconds between samples, as asked
    std::optional<TriggerSpec> Trigger;
    const expression::ChannelForms* Forms = nullptr; // the calibrations the trigger level is on
};

// The block armed: the interval the interface samples at, the points it keeps before
// the trigger, and whether it waits for the trigger before capturing.
struct ArmedBlock {
    long double Interval = 0;
    unsigned Pretrigger = 0;
    bool AwaitsTrigger = false;
};
// Why the block could not start, in French ("ce pilote ne sait pas faire d'acquisition rapide").
struct Refusal {
    std::string Text;
};
using ArmResult = std::variant<ArmedBlock, Refusal, Loss>;

struct CapturedCount {
    unsigned Points = 0;
    bool Overrun = false; // the interface lost samples
};

class BlockSource {
  public:
    virtual ~BlockSource() = default;
    virtual ArmResult Arm(const BlockRequest& request) = 0;
    virtual std::variant<CapturedCount, Loss> Poll() = 0;
    // Appends the raw readings of the next `points` points to `values` (main, then
    // auxiliary when both are sampled); a loss when the driver went.
    virtual std::optional<Loss> Read(unsigned points, std::vector<long double>& values) = 0;
    // Points one Read call takes at most.
    virtual unsigned ReadBatch() const = 0;
    virtual void Stop() = 0;
};

// The block through the driver link, on the main channel's interrupt.
class DriverBlock final : public BlockSource {
  public:
    DriverBlock(platform::DriverChannel main, platform::DriverChannel aux) : m_main(main), m_aux(aux) {}
    ArmResult Arm(const BlockRequest& request) override;
    std::variant<CapturedCount, Loss> Poll() override;
    std::optional<Loss> Read(unsigned points, std::vector<long double>& values) override;
    unsigned ReadBatch() const override;
    void Stop() override;

  private:
    // One call: BX, or empty when the driver went.
    std::optional<std::uint16_t> Call(std::uint16_t function, std::uint16_t bx = 0, std::uint16_t cx = 0);
    platform::DriverChannel m_main, m_aux;
    bool m_twoChannels = false;
    bool m_signed = false;
};

} // namespace acquisition
