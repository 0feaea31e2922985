/*
 * Keeps the acquisition state that the accessors share, turns an outcome into messages for the
 * user and computes the progressive output's ramp. The two read-only accessors return references
 * into that state, so a caller sees later changes rather than a snapshot. The notices only read
 * the outcome passed in, and need its final point count, which the sampler sets at the end of a
 * run.
 */
#include "acquisition/outcome.h"

#include "expression/expression.h"
#include "platform/driver.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace expression;
using namespace platform;

namespace acquisition {

AcquisitionState& Acquisition() {
    // Built on the first call and kept until the program exits, so references to it stay valid
    // between runs.
    static AcquisitionState state;
    return state;
}

const AcquisitionOutcome& LastAcquisition() {
    return Acquisition().LastOutcome;
}

const PointAverages& CurrentPointAverages() {
    return Acquisition().CurrentPoint;
}

// Several notices can apply to one run; they come out in the order of these tests.
std::vector<std::string> AcquisitionNotices(const AcquisitionOutcome& outcome) {
    std::vector<std::string> notices;
    if (outcome.Refusal) notices.push_back(*outcome.Refusal);
    if (outcome.TriggerCancelled) notices.push_back("Acquisition annulée avant le déclenchement.");
    if (outcome.IncompleteBlockAsked)
        notices.push_back("bloc incomplet : " + std::to_string(outcome.Points) + " points sur " +
                          std::to_string(outcome.IncompleteBlockAsked));
    if (outcome.PretriggerLimitedTo > 0)
        notices.push_back("Points avant le déclenchement : la moitié des points au plus, limité à " +
                          std::to_string(outcome.PretriggerLimitedTo) + " points avant.");
    if (outcome.Overrun) notices.push_back("Dépassement : l'interface a perdu des échantillons.");
    if (outcome.MemoFailure && !outcome.MemoFailureTold) notices.push_back(*outcome.MemoFailure);
    if (outcome.CalibrationError)
        notices.push_back("Étalonnage : " + EvaluationErrorMessage(outcome.CalibrationError) + " (valeur 0)");
    // The sampler leaves this at 0 when the same interrupt already ended the run, so one lost
    // driver is not announced twice.
    if (outcome.OutputLostInterrupt)
        notices.push_back(DriverLostText(outcome.OutputLostInterrupt) + " : sortie progressive non écrite.");
    if (outcome.Resynchronised > 0)
        notices.push_back(std::to_string(outcome.Resynchronised) +
                          (outcome.Resynchronised > 1 ? " lectures reprises" : " lecture reprise") +
                          " après une réponse du pilote hors d'ordre");
    if (outcome.LostPoints > 0)
        notices.push_back(std::to_string(outcome.LostPoints) +
                          (outcome.LostPoints > 1 ? " points perdus" : " point perdu") +
                          " : le pilote répondait hors d'ordre");
    if (outcome.DriverLost)
        notices.push_back((outcome.LostOutOfStep ? DriverOutOfStepText(outcome.LostInterrupt)
                                                 : DriverLostText(outcome.LostInterrupt)) +
                          " : acquisition arrêtée, " + std::to_string(outcome.Points) +
                          (outcome.Points > 1 ? " points gardés." : " point gardé.") + "~" +
                          std::string(DriverLostAdvice));
    return notices;
}

// With start 0, end 1000 and capacity 4, point 1 gives 250 and point 4 gives 1000.
std::int16_t ProgressiveOutputValue(long double start, long double end, unsigned i, unsigned capacity) {
    if (capacity == 0) return 0;
    const long double v =
        start + (end - start) * static_cast<long double>(i) / static_cast<long double>(capacity);
    // Only NaN differs from itself; clamp would let it through to the integer cast, which is
    // undefined for it.
    if (!(v == v)) return 0;
    // Clamped before the cast because converting an out-of-range floating value is undefined:
    // 40000 becomes 32767.
    const long double r = std::clamp(std::round(v), -32768.0L, 32767.0L);
    return static_cast<std::int16_t>(r);
}

} // namespace acquisition
