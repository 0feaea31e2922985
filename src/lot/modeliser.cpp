// ondivar-lot modeliser: the same fit as the modelling dialog on each measurement file,
// one table on standard output that a French spreadsheet opens as it is (";" between
// fields, decimal comma): a header line, then a line per file. A file that cannot be
// read or fitted gives its French reason in place of the values; the status is then 1.

#include "lot/commands.h"

#include "files/measure_file.h"
#include "processing/modelling.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace processing;

namespace lot {

namespace {

// What the command line gave, before any check against the model. From and To are both set or both
// empty once ReadOptions has returned. Initial, Fixed and Uncertainty stay as typed, and an empty
// one means the option was not given or was given empty.
struct Options {
    std::string Model = "affine";
    std::string Initial, Fixed, Uncertainty;
    std::optional<double> From, To;
    bool Auxiliary = false;
    std::vector<std::string> Files;
};

// Reads the whole text as one finite number, with a comma or a period. from_chars takes neither a
// comma nor a leading '+', so both are dealt with first: "+2,5" becomes "2.5". It stops at the
// first character it cannot use, hence the test that it reached the end: "2,5 s" is refused, not
// read as 2.5.
std::optional<double> ReadNumber(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), ',', '.');
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The options, or the French reason they do not read.
core::Expected<Options> ReadOptions(std::span<const std::string_view> args) {
    Options o;
    bool filesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // An argument is a file when it does not start with '-', and also when it is empty, a lone
        // "-", or anything after "--". That last case lets a file whose name starts with '-' be
        // given.
        if (filesOnly || a.empty() || a.front() != '-' || a == "-") {
            o.Files.emplace_back(a);
            continue;
        }
        if (a == "--") {
            filesOnly = true;
            continue;
        }
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return std::string(args[++i]);
        };
        // Each option of this command takes a value, so the value is consumed here, before the
        // name is looked at. The lambda moves i forward, which keeps the loop from taking the
        // value for a file. A value may itself start with '-', as in "--de -2".
        std::optional<std::string> v = value();
        if (!v) return core::Unexpected("l'option " + std::string(a) + " attend une valeur");
        if (a == "--modele") {
            o.Model = *v;
        } else if (a == "--initiales") {
            o.Initial = *v;
        } else if (a == "--fixe") {
            o.Fixed = *v;
        } else if (a == "--incertitude") {
            o.Uncertainty = *v;
        } else if (a == "--de" || a == "--a") {
            const std::optional<double> x = ReadNumber(*v);
            if (!x)
                return core::Unexpected("« " + *v + " » n'est pas une abscisse (option " + std::string(a) +
                                        ")");
            (a == "--de" ? o.From : o.To) = *x;
        } else if (a == "--voie") {
            if (*v != "P" && *v != "p" && *v != "A" && *v != "a")
                return core::Unexpected("--voie attend P (voie principale) ou A (voie auxiliaire)");
            o.Auxiliary = *v == "A" || *v == "a";
        } else {
            return core::Unexpected("option inconnue « " + std::string(a) + " »");
        }
    }
    // Checked after the loop because the two bounds may come in either order. RunModeliser relies
    // on it when it looks at From alone.
    if (o.From.has_value() != o.To.has_value())
        return core::Unexpected("--de et --a vont ensemble : l'intervalle a deux bornes");
    if (o.Files.empty()) return core::Unexpected("aucun fichier de mesures");
    return o;
}

// "b=5; c=1" given to --fixe holds those parameters: "b=5!; c=1!" in the initial values.
std::string FixedAsInitial(std::string_view fixed) {
    std::string out;
    std::size_t start = 0;
    // Each turn handles the text up to the next ';'. The last part sets start to size + 1, which
    // ends the loop, and a part of blanks only is skipped.
    while (start <= fixed.size()) {
        std::size_t end = fixed.find(';', start);
        if (end == std::string_view::npos) end = fixed.size();
        std::string part(fixed.substr(start, end - start));
        start = end + 1;
        // Trailing blanks go first so that the '!' test looks at the last real character: "b=5! "
        // keeps its single mark, and "b=5 " becomes "b=5!".
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
            part.pop_back();
        if (part.find_first_not_of(" \t") == std::string::npos) continue;
        if (part.back() != '!') part += '!';
        // The separator is put before every part, the first included, so the result can be
        // appended straight to the text of --initiales. "b=5;c=1" gives "; b=5!; c=1!", and an
        // empty --fixe gives an empty string.
        out += "; " + part;
    }
    return out;
}

// A field of the table: the number with a decimal comma; empty when there is none.
std::string Number(double v) {
    return std::isfinite(v) ? FormatFrenchNumber(v, 10) : "";
}

// A text field: quoted as spreadsheets read it when it holds ';', '"' or a line end.
std::string Text(std::string_view s) {
    // Most values need no quotes and go out unchanged. Otherwise inner quotes are doubled and line
    // ends become spaces, so a message with several lines still fills one row: a;b"c comes out as
    // "a;b""c".
    if (s.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c == '\r' || c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// The reader of a file by its extension, any case; empty for another one.
std::optional<std::string> FormatOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "serie.v2/mesures" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The extension is returned in capitals with its dot, ".CSV" for "essai.csv", and RunModeliser
    // hands that same text to files::Format.
    for (const char* known : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"})
        if (ext == known) return ext;
    return std::nullopt;
}

} // namespace

// Works in two stages. Options, model and parameter names are checked first, and a mistake there
// returns 2 with nothing written on out. Then the header is written and each file gets its row; a
// file that fails only turns the final status to 1, and the ones after it are still fitted.
int RunModeliser(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const core::Expected<Options> read = ReadOptions(args);
    if (!read) {
        err << "ondivar-lot modeliser : " << read.error().Message << "\n";
        return 2;
    }
    const Options& o = *read;
    std::optional<FitRequest> model = ReadModelText(o.Model);
    if (!model) {
        err << "ondivar-lot modeliser : modèle « " << o.Model
            << " » : un nom, un numéro ou une expression en X attendu\n";
        return 2;
    }
    // The parameters' names, the same for every file.
    std::vector<std::string> names;
    std::string modelName;
    if (model->Kind == ModelKind::Free) {
        std::string message;
        const FitModel typed = FreeModel(model->FreeText, message);
        // An empty list of names is how a refused expression shows; the reason is then in message.
        if (typed.Names.empty()) {
            err << "ondivar-lot modeliser : " << message << "\n";
            return 2;
        }
        names = typed.Names;
        modelName = model->FreeText;
    } else {
        names = DescribeModel(model->Kind).Parameters;
        modelName = std::string(DescribeModel(model->Kind).Name);
    }
    // Held values come after the initial ones in a single text, so the check below covers the
    // names given to both options.
    model->InitialValues = o.Initial + FixedAsInitial(o.Fixed);
    if (const std::string unknown = UnknownParameter(model->InitialValues, names); !unknown.empty()) {
        err << "ondivar-lot modeliser : « " << unknown << " » n'est pas un paramètre du modèle « "
            << modelName << " »\n";
        return 2;
    }
    model->Uncertainty = o.Uncertainty;
    model->Auxiliary = o.Auxiliary;
    // From stands for both bounds here, since ReadOptions refuses one without the other.
    model->WholeRange = !o.From.has_value();
    model->From = o.From.value_or(0);
    model->To = o.To.value_or(0);

    // Two fields, then a value and its uncertainty for each parameter, then five statistics: a
    // model with two parameters makes 11 columns. The rows below must keep the same order and
    // count.
    out << "fichier;modèle";
    for (const std::string& n : names)
        out << ";" << Text(n) << ";u(" << Text(n) << ")";
    out << ";points;s;R2;chi2;ddl\n";
    bool allFitted = true;
    for (const std::string& path : o.Files) {
        out << Text(path) << ";" << Text(modelName) << ";";
        const std::optional<std::string> format = FormatOf(path);
        core::Series series;
        std::string reason;
        FitResult r;
        // The first obstacle met gives the reason, and the order matters: the format must be known
        // before the file is loaded, and the series loaded before its columns are counted.
        if (!format) {
            reason = "format inconnu : l'extension doit être .DIF, .DIV, .CSV, .WOR ou .RRR";
        } else if (const core::Expected<void> loaded = files::LoadFile(path, series, files::Format(*format));
                   !loaded) {
            reason = loaded.error().Message;
        } else if (o.Auxiliary && series.ColumnCount < 3) {
            reason = "pas de voie auxiliaire dans ce fichier";
        } else {
            r = FitSeries(series, *model);
            if (!r.Ok()) reason = r.Message;
        }
        if (!reason.empty()) {
            allFitted = false;
            // The reason takes the place of the first parameter's value, after the file and model
            // fields already written, and the row stops there.
            out << Text(reason) << "\n";
            continue;
        }
        for (std::size_t k = 0; k < r.Values.size(); ++k) {
            // The separator before the first value was already written with the model's name.
            if (k) out << ";";
            // A held parameter has no fitted uncertainty, so its field stays empty while its
            // column remains. The size test makes a parameter beyond the end of Fixed count as
            // free.
            const bool fixed = k < r.Fixed.size() && r.Fixed[k];
            out << Number(r.Values[k]) << ";" << (fixed ? "" : Number(r.Uncertainties[k]));
        }
        // R2, chi2 and ddl are left empty, not written as zero, when the fit does not define them:
        // R2 without RSquaredDefined, the other two for an unweighted fit.
        out << ";" << r.Points << ";" << Number(r.ResidualSd) << ";"
            << (r.RSquaredDefined ? Number(r.RSquared) : "") << ";" << (r.Weighted ? Number(r.ChiSquare) : "")
            << ";" << (r.Weighted ? std::to_string(r.DegreesOfFreedom) : "") << "\n";
    }
    return allFitted ? 0 : 1;
}

} // namespace lot
