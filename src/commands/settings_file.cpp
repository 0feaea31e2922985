#include "commands/settings_file.h"

#include "files/replace_file.h"

#include "commands/command_state.h"
#include "core/charset.h"
#include "core/settings.h"
#include "core/unique_fd.h"
#include "expression/expression.h"
#include "platform/printer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace expression;
using namespace files;
using namespace platform;

namespace commands {

namespace {

constexpr std::string_view kDefaultConfigFile = "ONDV.CFG";

std::vector<ExtraSetting>& Extras() {
    return Commands().Extras;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A value among fixed words (".CSV", "LPT1", "E") is read without case, like the keys.
std::string TrimUpper(const std::string& s) {
    std::string t = Trim(s);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
}

bool ReadLong(const std::string& text, long& out) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool ReadReal(const std::string& text, Real& out) {
    std::string t = Trim(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) return false;
    char* end = nullptr;
    const long double v = std::strtold(t.c_str(), &end);
    if (*end != '\0') return false;
    const auto r = Real::Checked(v);
    if (!r) return false;
    out = *r;
    return true;
}

bool ReadBool(const std::string& text, bool& out) {
    // "Oui" and "NON" read as the keys do, without case.
    std::string t = Trim(text);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t == "oui" || t == "1" || t == "+") {
        out = true;
        return true;
    }
    if (t == "non" || t == "0" || t == "-") {
        out = false;
        return true;
    }
    return false;
}

// The fewest digits that read back as the same Real: a Real holds a little more than
// twelve digits, so twelve are not always enough, and 0.05 should still read "0.05".
std::string WriteReal(const Real& r) {
    char buffer[48];
    for (int digits = 12; digits < 20; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, r.Value());
        if (Real(std::strtold(buffer, nullptr)).Value() == r.Value()) break;
    }
    return buffer;
}
std::string WriteBool(bool b) {
    return b ? "oui" : "non";
}

// One entry a key: how to write and read the setting it stands for.
struct Entry {
    const char* key;
    std::function<std::string()> write;
    std::function<bool(const std::string&)> read;
};

template <std::size_t N> Entry Text(const char* key, BoundedString<N>& s) {
    return {key, [&s] { return s.str(); },
            [&s](const std::string& v) {
                s = v;
                return true;
            }};
}
Entry Flag(const char* key, bool& b) {
    return {key, [&b] { return WriteBool(b); }, [&b](const std::string& v) { return ReadBool(v, b); }};
}
Entry Number(const char* key, Real& r) {
    return {key, [&r] { return WriteReal(r); }, [&r](const std::string& v) { return ReadReal(v, r); }};
}
// An expression text is taken only when it compiles with its letters, so that a text the
// channel dialogs would refuse never comes in through the file.
Entry Formula(const char* key, String79& s, const char* letters) {
    return {key, [&s] { return s.str(); },
            [&s, letters](const std::string& v) {
                const String79 text(v);
                CompiledExpression form;
                if (CompileExpression(letters, text.str(), form) != ExpressionOk) return false;
                s = text;
                return true;
            }};
}
// A measurement uncertainty: empty (none), a percentage of the value ("2%"), or an
// expression of the value (P or A) and X ("0,01*P+0,005", "0,02").
Entry Uncertainty(const char* key, String79& s) {
    return {key, [&s] { return s.str(); },
            [&s](const std::string& v) {
                const String79 text(Trim(v));
                std::string body = text.str();
                if (!body.empty() && body.back() == '%') body.pop_back();
                CompiledExpression form;
                if (!body.empty() && CompileExpression("XPA", body, form) != ExpressionOk) return false;
                s = text;
                return true;
            }};
}
template <typename T> Entry Integer(const char* key, T& n, long low, long high) {
    return {key, [&n] { return std::to_string(static_cast<long>(n)); },
            [&n, low, high](const std::string& v) {
                long x = 0;
                if (!ReadLong(v, x) || x < low || x > high) return false;
                n = static_cast<T>(x);
                return true;
            }};
}

std::vector<Entry> Entries() {
    GlobalSettings& s = Settings;
    std::vector<Entry> e = {
        Text("FICHAIDE", s.HelpFileName),
        Text("LIGNEEXTERNE", s.ExternalCommandLine),
        Text("MENUEXTERNE", s.ExternalMenuLabel),
        Text("CHEMINEXTERNE", s.ExternalProgramPath),
        Integer("DECALAGEVOIE", s.ChannelOffset, -32768, 32767),
        Flag("OUIGROSTRAITS", s.ThickLines),
        Text("BIBLIOGRAPHIE", s.BiblioProgram),
        Text("DOCUMENTBIBLIO", s.BiblioDocument),
        {"FORMATFICHIER", [&s] { return s.DataFileExtension.str(); },
         [&s](const std::string& v) {
             const std::string t = TrimUpper(v);
             for (const char* ext : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"})
                 if (t == ext) {
                     s.DataFileExtension = t;
                     return true;
                 }
             return false;
         }},
        Text("TABLEUR", s.SpreadsheetPath),
        Text("ARGUMENTTABLEUR", s.SpreadsheetArgument),
        {"IMPRIMANTE", [&s] { return std::string(1, s.PrinterKind); },
         [&s](const std::string& v) {
             const std::string t = TrimUpper(v);
             if (t != "E" && t != "H" && t != "I" && t != "S") return false;
             s.PrinterKind = t[0];
             return true;
         }},
        Integer("COULEURPAPIER", s.PaperColour, 0, 15),
        {"PERIPHERIQUE", [&s] { return s.PrinterDevice.str(); },
         [&s](const std::string& v) {
             const std::string t = TrimUpper(v);
             if (t == "LPT1" || t == "LPT2" || t == "LPT3") {
                 s.PrinterDevice = t;
                 return true;
             }
             // The system printer's destination: a queue, the default one, or a file; a
             // port that does not exist (LPT4) is refused, not taken for a queue.
             if (t.size() == 4 && t.starts_with("LPT")) return false;
             const std::optional<std::string> destination = SystemPrinterDestination(v);
             if (!destination) return false;
             s.PrinterDevice = *destination;
             return true;
         }},
        Text("SORTIELPT1", s.PrinterSinks[0]),
        Text("SORTIELPT2", s.PrinterSinks[1]),
        Text("SORTIELPT3", s.PrinterSinks[2]),
        Integer("FONCTIONPRINCIPALE", s.MainChannelFunction, 0, 65535),
        Integer("FONCTIONAUXILIAIRE", s.AuxChannelFunction, 0, 65535),
        Integer("INTERRUPTIONPRINCIPALE", s.MainChannelInterrupt, 250, 251),
        Integer("INTERRUPTIONAUXILIAIRE", s.AuxChannelInterrupt, 250, 251),
        Flag("VOIEAUXILIAIRE", s.AuxEnabled),
        {"INTERVALLE", [&s] { return WriteReal(s.SampleInterval); },
         [&s](const std::string& v) {
             Real r;
             if (!ReadReal(v, r) || !(r.Value() > 0)) return false;
             s.SampleInterval = r;
             return true;
         }},
        Integer("NOMBREPOINTS", s.TimedPointCount, 1, 10921),
        Flag("DEFILEMENT", s.Scrolling),
        Flag("JOURNAL", s.JournalEnabled),
        Integer("OSCILLOSCOPEMOYENNE", s.ScopeAveraging, 1, 256),
        Flag("OSCILLOSCOPEUNIQUE", s.ScopeSingleShot),
        Flag("OSCILLOSCOPETEMOIN", s.ScopeWitness),
        Flag("OSCILLOSCOPESPECTRE", s.ScopeSpectrum),
        Flag("SORTIEPROGRESSIVE", s.ProgressiveOutput),
        Number("DEBUTPROGRESSIVE", s.ProgressiveStart),
        Number("FINPROGRESSIVE", s.ProgressiveEnd),
        Integer("INTERRUPTIONPROGRESSIVE", s.ProgressiveInterrupt, 250, 251),
        Integer("VOIEPROGRESSIVE", s.ProgressiveChannel, 0, 65535),
        Integer("DECIMALES", s.Decimals, 0, 10),
        Flag("MEMO", s.MemoEnabled),
        Flag("SON", s.SoundEnabled),
        Flag("CLAVIER", s.KeyboardPointer),
        Text("TITRE", s.WindowTemplate[0].Name),
        Text("NOMTEMPS", s.WindowTemplate[1].Name),
        Text("NOMPRINCIPALE", s.WindowTemplate[2].Name),
        Text("NOMAUXILIAIRE", s.WindowTemplate[3].Name),
        Number("TMAX", s.DefaultScale[0]),
        Number("TMIN", s.DefaultScale[1]),
        Number("PMAX", s.DefaultScale[2]),
        Number("PMIN", s.DefaultScale[3]),
        Number("AMAX", s.DefaultScale[4]),
        Number("AMIN", s.DefaultScale[5]),
        Flag("REPERETEMPS", s.ReferenceShown[0]),
        Flag("REPEREPRINCIPALE", s.ReferenceShown[1]),
        Flag("REPEREAUXILIAIRE", s.ReferenceShown[2]),
        Number("POSITIONREPERETEMPS", s.ReferencePosition[0]),
        Number("POSITIONREPEREPRINCIPALE", s.ReferencePosition[1]),
        Number("POSITIONREPEREAUXILIAIRE", s.ReferencePosition[2]),
        Flag("POINTSRELIES", s.PlotForms[0]),
        Flag("POINTSMARQUES", s.PlotForms[1]),
        Formula("FONCTIONX", s.XExpressionText, "X"),
        Formula("ETALONNAGEPRINCIPALE", s.MainCalibrationText, "P"),
        Formula("ETALONNAGEAUXILIAIRE", s.AuxCalibrationText, "A"),
        Uncertainty("INCERTITUDEPRINCIPALE", s.MainUncertaintyText),
        Uncertainty("INCERTITUDEAUXILIAIRE", s.AuxUncertaintyText),
        Formula("FONCTIONPAT", s.NumericFunctionText, "PAT"),
        Flag("GRADUATIONSCHIFFREES", s.NumberedGraduations),
        Flag("CADRAGEARRONDI", s.RoundFraming),
        Flag("DECLENCHEMENT", s.TriggerEnabled),
        {"VOIEDECLENCHEMENT", [&s] { return std::string(1, s.TriggerChannel); },
         [&s](const std::string& v) {
             const std::string t = Trim(v);
             if (t != "P" && t != "A") return false;
             s.TriggerChannel = t[0];
             return true;
         }},
        Number("NIVEAUDECLENCHEMENT", s.TriggerLevel),
        Flag("FRONTDESCENDANT", s.TriggerFalling),
        Integer("PREDECLENCHEMENT", s.TriggerPretrigger, 0, 5460),
    };
    for (const auto& x : Extras())
        e.push_back({x.key.c_str(), x.write, x.read});
    return e;
}

std::string Reason(int err) {
    switch (err) {
    case ENOENT:
        return "fichier introuvable";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case ENOSPC:
        return "disque plein";
    case EISDIR:
        return "c'est un répertoire";
    case EROFS:
        return "système de fichiers en lecture seule";
    default:
        return std::strerror(err);
    }
}

} // namespace

std::string FormatSettingsReal(long double value) {
    return WriteReal(Real::Checked(value).value_or(Real()));
}

void RegisterExtraSetting(ExtraSetting setting) {
    for (auto& x : Extras())
        if (x.key == setting.key) {
            x = std::move(setting);
            return;
        }
    Extras().push_back(std::move(setting));
}

namespace {

// Applies a configuration file line by line as its bytes come: a file of any length is
// read whole with one line in memory.
class SettingsReader {
  public:
    SettingsReader() : m_entries(Entries()) {}

    void Feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '\n') {
                EndLine();
            } else if (m_line.size() < kLineKept) {
                m_line += c;
            }
        }
    }

    std::vector<std::string> Finish() {
        if (!m_line.empty()) EndLine();
        return std::move(m_bad);
    }

  private:
    // Lines are cut here: no key or value is that long.
    static constexpr std::size_t kLineKept = 4096;

    void EndLine() {
        std::string line = std::move(m_line);
        m_line.clear();
        ++m_number;
        // A byte-order mark, which some editors put before the first line, is not part of it.
        if (m_number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // A line that is not UTF-8 comes from the old program: code page 437.
        if (DecodeLegacyText(line) != line) line = Cp437ToUtf8(line);
        Apply(line);
    }

    void Apply(const std::string& line) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') return;
        const auto eq = t.find('=');
        const std::string prefix = "ligne " + std::to_string(m_number) + " : ";
        if (eq == std::string::npos) {
            m_bad.push_back(prefix + "« = » manquant");
            return;
        }
        const std::string key = Trim(t.substr(0, eq));
        // Keys are read without case, as on the command line.
        std::string upper = key;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const std::string value = t.substr(eq + 1);
        for (const auto& e : m_entries) {
            if (upper != e.key) continue;
            if (!e.read(Trim(value))) m_bad.push_back(prefix + "valeur illisible pour " + upper);
            return;
        }
        m_bad.push_back(prefix + "clé inconnue « " + std::string(Utf8Prefix(key, 40)) + " »");
    }

    std::vector<Entry> m_entries;
    std::vector<std::string> m_bad;
    std::string m_line;
    int m_number = 0;
};

} // namespace

std::vector<std::string> ApplySettingsText(const std::string& text) {
    SettingsReader reader;
    reader.Feed(text);
    return reader.Finish();
}

SettingsLoadResult LoadSettingsFrom(const std::string& path) {
    SettingsLoadResult result;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            result.fileFound = true;
            result.error = path + " : " + Reason(errno);
        }
        return result;
    }
    result.fileFound = true;
    if (S_ISDIR(st.st_mode)) {
        result.error = path + " : " + Reason(EISDIR);
        return result;
    }
    // Opened without waiting, so that a pipe or a terminal named as the configuration
    // never holds the start-up: what is there is read, and nothing more is waited for.
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        result.error = path + " : " + Reason(errno);
        return result;
    }
    const int fd = file.Get();
    // A regular file is read to its end, however long; a device could give bytes for
    // ever (/dev/zero), so from anything else a bounded amount is read, and that is said.
    const bool regular = S_ISREG(st.st_mode);
    constexpr std::size_t kDeviceLimit = 1u << 20;
    SettingsReader reader;
    char buffer[65536];
    std::size_t total = 0;
    bool cut = false;
    for (;;) {
        if (!regular && total >= kDeviceLimit) {
            cut = true;
            break;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = path + " : " + Reason(errno);
            return result;
        }
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    result.badLines = reader.Finish();
    if (cut) result.badLines.push_back("lecture arrêtée après 1 Mio : ce n'est pas un fichier ordinaire");
    return result;
}

SettingsLoadResult LoadSettings() {
    const std::string path = Settings.ConfigFileName.str();
    SettingsLoadResult result = LoadSettingsFrom(path);
    // The default file may well be absent; a file named on purpose is told missing.
    if (!result.fileFound && path != kDefaultConfigFile) {
        result.fileFound = true;
        result.error = path + " : " + Reason(ENOENT);
    }
    return result;
}

std::string FormatSettings() {
    std::string out = "# Réglages d'Ondivar : une clé=valeur par ligne ; « # » commence un commentaire.\n";
    for (const auto& e : Entries())
        out += std::string(e.key) + "=" + e.write() + "\n";
    return out;
}

std::string SaveSettings(const std::string& path) {
    const std::string text = FormatSettings();
    // A link is followed, so the file it names is the one replaced and the link stays;
    // another user's link is refused.
    const auto resolved = ResolvedTarget(path);
    if (!resolved) return resolved.message();
    const std::string& target = *resolved;
    const auto failure = [&path](int err) {
        return path + " : " + (err == ENOENT ? std::string("répertoire introuvable") : Reason(err));
    };
    // A regular file is replaced through a temporary file beside it, so that a failure
    // never leaves half a configuration; anything else (a pipe, a device) is refused:
    // writing into a pipe would wait for a reader for ever.
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return path + " : " + Reason(EISDIR);
        return path + " : ce n'est pas un fichier ordinaire";
    }
    if (const int err = ReplaceFileContents(target, text); err != 0) return failure(err);
    return "";
}

} // namespace commands
