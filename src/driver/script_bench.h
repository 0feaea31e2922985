#pragma once
// A bench for tests: each input gives values from a small script (a constant, a list
// read in turn, or a ramp), as raw 16-bit codes whatever the read's form, so tests of
// acquisitions get exact readings. Outputs are kept; logic inputs read back the outputs.
//
//   # comment
//   nom Banc de test
//   entrée 0 constante 1234
//   entrée 1 suite 10 20 30      (one value per read, the last one repeats)
//   entrée 2 rampe 100 5         (100, 105, 110, ... wrapping at 65536)

#include "driver/backend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pilote {

struct InputScript {
    enum class Kind { Constant, Sequence, Ramp } kind = Kind::Constant;
    std::vector<std::uint16_t> values; // Constant: one; Sequence: all; Ramp: start, step
    std::size_t reads = 0;
};

class ScriptBench final : public Backend {
  public:
    // Reads the script text; a French reason (naming the line) when it is wrong.
    [[nodiscard]] static core::Expected<std::unique_ptr<ScriptBench>> Parse(const std::string& text);

    Capabilities Describe() const override { return {16, 16, true, true}; }
    std::string Name() const override { return m_name; }
    std::uint16_t ReadInput(int k, bool offsetBinary) override;
    void WriteOutput(int k, std::int16_t value) override;
    void WriteLogic(std::uint8_t bits) override { m_logic = bits; }
    std::uint8_t ReadLogic() override { return m_logic; }

    std::int16_t Output(int k) const { return m_outputs[k]; }

  private:
    std::string m_name = "Banc de test";
    InputScript m_inputs[16];
    std::int16_t m_outputs[16]{};
    std::uint8_t m_logic = 0;
};

[[nodiscard]] MadeBackend MakeScriptBench(const std::string& path, const BackendOptions& options);

} // namespace pilote
