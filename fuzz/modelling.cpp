// Fits any window to any model through the modelling dialog's entry point: the model
// (a named one, or a libre text), its typed initial values, the range and the points
// come from the bytes. A fit that is made holds no NaN or infinity and gives a curve
// text that fits the window's 79-character field; every refusal carries its message.
//
// Bytes: the model number, a flag byte (auxiliary channel, whole range, 3 columns), the
// libre text up to a line end, the initial values up to a line end, then numbers of
// three bytes each: the range's two ends, then the points' abscissa, main and auxiliary.
// A number's first byte below 32 picks a value from the table (0, ±1E38, the smallest
// Real...); otherwise the other two are a signed 16-bit count of a power of ten.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bounded_string.h"
#include "core/real.h"
#include "core/series.h"
#include "processing/modelling.h"

using namespace core;
using namespace processing;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Few points, so that each input runs fast; the edges of the data lie in the table.
constexpr unsigned MaxPoints = 24;

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string Line() {
        std::string line;
        while (m_at < m_size && m_data[m_at] != '\n')
            line += static_cast<char>(m_data[m_at++]);
        if (m_at < m_size) ++m_at;
        return line;
    }
    long double Number() {
        static const long double table[] = {0,       1,      -1,    1E38L, -1E38L, 1.7E38L, -1.7E38L, 3E-39L,
                                            -3E-39L, 1E-30L, 65535, 32768, 0.5L,   1E-10L,  1E10L,    3};
        const std::uint8_t head = Byte();
        const auto low = Byte(), high = Byte();
        if (head < 32) return table[head % std::size(table)];
        const auto count = static_cast<std::int16_t>(low | (high << 8));
        const long double value = count * std::pow(10.0L, static_cast<int>(head % 77) - 38);
        return std::clamp(value, -Real::MaxMagnitude, Real::MaxMagnitude);
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

bool Finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const auto& models = ModelDescriptions();
    FitRequest request;
    request.Kind = models[in.Byte() % models.size()].Kind;
    const std::uint8_t flags = in.Byte();
    request.Auxiliary = flags & 1;
    request.WholeRange = !(flags & 2);
    request.FreeText = in.Line();
    request.InitialValues = in.Line();
    request.From = static_cast<double>(in.Number());
    request.To = static_cast<double>(in.Number());

    Series series;
    Check(series.Allocate(MaxPoints));
    series.ColumnCount = (flags & 4) ? 3 : 2;
    unsigned n = 0;
    while (!in.Empty() && n < MaxPoints) {
        ++n;
        series.X(n) = Real(in.Number());
        series.P(n) = Real(in.Number());
        series.A(n) = Real(in.Number());
    }
    series.SetCount(n);

    const FitResult result = FitSeries(series, request);
    if (!result.Ok()) {
        Check(!result.Message.empty());
        return 0;
    }
    Check(result.Message.empty());
    Check(result.Values.size() == result.Names.size() && result.Uncertainties.size() == result.Names.size());
    Check(Finite(result.Values) && Finite(result.Uncertainties));
    for (double v : result.Values)
        Check(std::fabs(static_cast<long double>(v)) <= core::Real::MaxMagnitude);
    Check(std::isfinite(result.ResidualSd) && std::isfinite(result.ResidualSumOfSquares) &&
          std::isfinite(result.RSquared));
    const std::string curve = ModelCurveText(request, result);
    Check(Utf8Length(curve) <= String79::MaxLength);
    (void)FitResultText(result, series.AbscissaName.str(), series.MainName.str());
    return 0;
}
