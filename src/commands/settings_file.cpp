#include "commands/settings_file.h"

#include "files/replace_file.h"

#include "core/settings.h"
#include "expression/expression.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<ExtraSetting>& Extras() {
    static std::vector<ExtraSetting> extras;
    return extras;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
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
    const std::string t = Trim(text);
    if (t == "oui" || t == "1" || t == "+") { out = true; return true; }
    if (t == "non" || t == "0" || t == "-") { out = false; return true; }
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
std::string WriteBool(bool b) { return b ? "oui" : "non"; }

// One entry a key: how to write and read the setting it stands for.
struct Entry {
    const char* key;
    std::function<std::string()> write;
    std::function<bool(const std::string&)> read;
};

template <std::size_t N>
Entry Text(const char* key, BoundedString<N>& s) {
    return {key, [&s] { return s.str(); }, [&s](const std::string& v) { s = v; return true; }};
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
template <typename T>
Entry Integer(const char* key, T& n, long low, long high) {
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
             const std::string t = Trim(v);
             for (const char* ext : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"})
                 if (t == ext) { s.DataFileExtension = t; return true; }
             return false;
         }},
        Text("TABLEUR", s.SpreadsheetPath),
        Text("ARGUMENTTABLEUR", s.SpreadsheetArgument),
        {"IMPRIMANTE", [&s] { return std::string(1, s.PrinterKind); },
         [&s](const std::string& v) {
             const std::string t = Trim(v);
             if (t != "E" && t != "H" && t != "I") return false;
             s.PrinterKind = t[0];
             return true;
         }},
        Integer("COULEURPAPIER", s.PaperColour, 0, 15),
        {"PERIPHERIQUE", [&s] { return s.PrinterDevice.str(); },
         [&s](const std::string& v) {
             const std::string t = Trim(v);
             if (t != "LPT1" && t != "LPT2" && t != "LPT3") return false;
             s.PrinterDevice = t;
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
        Formula("FONCTIONPAT", s.NumericFunctionText, "PAT"),
    };
    for (const auto& x : Extras()) e.push_back({x.key.c_str(), x.write, x.read});
    return e;
}

std::string Reason(int err) {
    switch (err) {
    case ENOENT: return "fichier introuvable";
    case EACCES:
    case EPERM: return "permission refusée";
    case ENOSPC: return "disque plein";
    case EISDIR: return "c'est un répertoire";
    case EROFS: return "système de fichiers en lecture seule";
    default: return std::strerror(err);
    }
}

} // namespace

std::string FormatSettingsReal(long double value) { return WriteReal(Real::Checked(value).value_or(Real())); }

void RegisterExtraSetting(ExtraSetting setting) {
    for (auto& x : Extras())
        if (x.key == setting.key) { x = std::move(setting); return; }
    Extras().push_back(std::move(setting));
}

std::vector<std::string> ApplySettingsText(const std::string& text) {
    std::vector<std::string> bad;
    const auto entries = Entries();
    // A byte-order mark, which some editors put before the first line, is not part of it.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const auto eq = t.find('=');
        const std::string prefix = "ligne " + std::to_string(number) + " : ";
        if (eq == std::string::npos) {
            bad.push_back(prefix + "« = » manquant");
            continue;
        }
        const std::string key = Trim(t.substr(0, eq));
        const std::string value = t.substr(eq + 1);
        bool known = false;
        for (const auto& e : entries) {
            if (key != e.key) continue;
            known = true;
            if (!e.read(Trim(value))) bad.push_back(prefix + "valeur illisible pour " + key);
            break;
        }
        if (!known) bad.push_back(prefix + "clé inconnue « " + std::string(Utf8Prefix(key, 40)) + " »");
    }
    return bad;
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
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        result.error = path + " : " + Reason(errno);
        return result;
    }
    std::string text;
    char buffer[8192];
    // A configuration file is small; a huge one is not ours.
    while (text.size() < (1u << 20)) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = path + " : " + Reason(errno);
            close(fd);
            return result;
        }
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    result.badLines = ApplySettingsText(text);
    return result;
}

SettingsLoadResult LoadSettings() { return LoadSettingsFrom(Settings.ConfigFileName.str()); }

std::string FormatSettings() {
    std::string out = "# Réglages d'Ondivar : une clé=valeur par ligne ; « # » commence un commentaire.\n";
    for (const auto& e : Entries()) out += std::string(e.key) + "=" + e.write() + "\n";
    return out;
}

std::string SaveSettings(const std::string& path) {
    const std::string text = FormatSettings();
    // A link is followed, so the file it names is the one replaced and the link stays.
    const std::string target = ResolvedTarget(path);
    const auto failure = [&path](int err) {
        return path + " : " + (err == ENOENT ? std::string("répertoire introuvable") : Reason(err));
    };
    // A regular file is replaced through a temporary file beside it, so that a failure
    // never leaves half a configuration; anything else (a device, a pipe) is written
    // as it is and never replaced.
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        const int err = ReplaceFileContents(target, text);
        return err == 0 ? "" : failure(err);
    }
    if (S_ISDIR(st.st_mode)) return path + " : " + Reason(EISDIR);
    const int fd = open(target.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return failure(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            return failure(err);
        }
        done += static_cast<std::size_t>(w);
    }
    if (close(fd) != 0) return failure(errno);
    return "";
}
