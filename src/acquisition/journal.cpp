/*
 * Gathers the timing of a run as its points arrive and turns it into a French text. Begin notes
 * the kind of run, Point updates the counters, and End combines them with the setup and the
 * outcome's notices, leaving the text in the outcome. WriteJournal can then save it under the name
 * JournalFileName derives from the data file.
 */
#include "acquisition/journal.h"

#include "files/replace_file.h"

#include "acquisition/memo_file.h"
#include "acquisition/outcome.h"
#include "core/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace acquisition {

namespace {

// A number as a French text shows it: six significant digits, a decimal comma.
std::string Number(long double value) {
    // 0.0123456789 gives 0,0123457.
    char text[40];
    std::snprintf(text, sizeof text, "%.6Lg", value);
    std::string s(text);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::string Milliseconds(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    std::string s(text);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// As in French, 0 takes the singular: "0 trou", "1 trou", "2 trous".
std::string Plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n > 1 ? many : one);
}

std::string Date(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[40];
    std::strftime(text, sizeof text, "%d/%m/%Y à %H:%M:%S", &local);
    return text;
}

} // namespace

// The counters are not reset here, so a sink serves a single run.
void JournalSink::Begin(const RunInfo& info) {
    m_kind = info.Kind;
}

// Held points count as received but leave the timing untouched. The others extend the span from
// m_firstX to m_lastX, and only Live ones add to the lateness and the gaps.
void JournalSink::Point(const AcquiredPoint& p) {
    ++m_received;
    // The points kept before a trigger were not measured on the run's schedule.
    if (p.Kind == PointKind::Held) return;
    const long double x = p.X.Value();
    // With 0.1 s asked, a step of 0.25 s is a gap and one of 0.15 s is not. A long step counts
    // once, however many intervals it covers. The test must run before m_lastX is replaced.
    if (m_haveLive && p.Kind == PointKind::Live && x - m_lastX > 2 * m_setup.IntervalAsked) ++m_gaps;
    if (!m_haveLive) m_firstX = x;
    m_haveLive = true;
    m_lastX = x;
    ++m_live;
    if (p.Kind == PointKind::Live) {
        m_slipSum += p.Slip;
        if (p.Slip > m_slipMax) m_slipMax = p.Slip;
    }
}

// The mean interval needs two measured points, hence the separate wording below that. Lateness and
// gaps are given only for runs timed by the computer, as a block follows the interface's clock.
void JournalSink::End(const RunInfo&, unsigned points, AcquisitionOutcome& out) {
    const JournalSetup& s = m_setup;
    const bool block = m_kind == AcquisitionKind::Block;
    std::string t = "Journal de l'acquisition\n";
    t += "date : " + Date(s.When) + "\n";
    for (const std::string& driver : s.Drivers)
        t += driver + "\n";
    for (const JournalInput& in : s.Inputs)
        t += "voie " + in.Letter + " (" + in.Name + ") : interruption " + std::to_string(in.Interrupt) +
             ", fonction " + std::to_string(in.Function) + ", décalage " + std::to_string(in.Offset) +
             ", étalonnage « " + in.Calibration + " »\n";
    t += block ? "mode : acquisition rapide, cadencée par l'interface\n"
               : "mode : acquisition f(t), cadencée par l'ordinateur\n";
    if (s.AveragedSweeps > 0)
        t += "oscilloscope : dernier balayage, moyenne de " +
             Plural(s.AveragedSweeps, "balayage", "balayages") + " au plus\n";
    t += "intervalle demandé : " + Number(s.IntervalAsked) + " s\n";
    if (m_live > 1) {
        // n points span n - 1 intervals: 5 points from 0 to 2 s give 0.5 s.
        const long double mean = (m_lastX - m_firstX) / static_cast<long double>(m_live - 1);
        t += "intervalle obtenu : " + Number(mean) + " s en moyenne";
        if (block) {
            t += " (horloge de l'interface)\n";
        } else {
            t += ", retard moyen " + Milliseconds(m_slipSum / m_live) + ", plus grand retard " +
                 Milliseconds(m_slipMax) + ", " + Plural(m_gaps, "trou", "trous") +
                 " de plus de 2 intervalles\n";
        }
    } else {
        t += "intervalle obtenu : moins de deux points mesurés\n";
    }
    if (s.Trigger)
        t += "déclenchement : sur " + std::string(s.Trigger->OnAux ? "A" : "P") + " (" + s.TriggerName +
             "), " + (s.Trigger->Falling ? "descendant" : "montant") + " au niveau " +
             Number(s.Trigger->Level) + ", " + Plural(s.Trigger->Pretrigger, "point gardé", "points gardés") +
             " avant\n";
    else
        t += "déclenchement : aucun\n";
    t += "nombre de points : " + std::to_string(points);
    // A scrolling window may hold fewer points than came in, so both counts are given.
    if (s.Scrolling) t += " dans la fenêtre, " + std::to_string(m_received) + " reçus (défilement sans fin)";
    t += "\n";
    t += "fichier-mémo : " + (s.Memo ? *s.Memo : std::string("aucun")) + "\n";
    t += s.LowLatency ? "latence du processeur : tenue à 0 pendant l'acquisition (/dev/cpu_dma_latency)\n"
                      : "latence du processeur : non tenue (/dev/cpu_dma_latency ne s'ouvre pas)\n";
    // The notices reflect the outcome as it stands now; anything recorded in it after this call is
    // absent from the text.
    for (const std::string& notice : AcquisitionNotices(out))
        t += "remarque : " + notice + "\n";
    out.Journal = std::move(t);
}

// A dot counts as an extension only after the last slash: "ESSAI.CSV" gives "ESSAI.JOURNAL", while
// "data.d/ESSAI" keeps its folder and gives "data.d/ESSAI.JOURNAL".
std::string JournalFileName(const std::string& dataFile) {
    const std::size_t slash = dataFile.find_last_of('/');
    const std::size_t dot = dataFile.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? dataFile.substr(0, dot)
                                 : dataFile;
    return stem + ".JOURNAL";
}

// Write errors name the file without its folder, to keep the message short. An error in resolving
// the target is passed on as it comes.
core::Expected<void> WriteJournal(const std::string& path, const std::string& text) {
    const std::size_t slash = path.find_last_of('/');
    const std::string shown = slash == std::string::npos ? path : path.substr(slash + 1);
    // As a save: never through another user's link planted at the name, and a failure
    // never leaves the journal half written.
    const core::Expected<std::string> target = files::ResolvedTarget(path);
    if (!target) return core::Unexpected(target.error());
    if (const int err = files::ReplaceFileContents(*target, text); err != 0)
        return core::Unexpected(shown + " : " + MemoErrorReason(err));
    return {};
}

} // namespace acquisition
