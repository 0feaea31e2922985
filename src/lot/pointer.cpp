// ondivar-lot pointer: the automatic pointing of each film, one table t;x;y per film.

#include "lot/commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "video/calibration.h"
#include "video/film.h"
#include "video/tracking.h"

namespace lot {

using namespace video;

namespace {

// The choices shared by all the films of one run. An empty optional means the option was not
// given, and PointFilm then uses the film's own default. Scale stays as text until RunPointer has
// ParseScale read it, once for all films.
struct PointerOptions {
    std::optional<std::string> Scale; // "X1,Y1,X2,Y2,LONGUEUR"
    std::optional<Point> Origin;      // pixel
    std::optional<Point> OnXAxis;     // pixel
    std::optional<Point> FollowFrom;  // pixel of the object at the first image: template matching
    int First = 1;                    // images numbered from 1, both included
    std::optional<int> Last;
    std::optional<double> CaptureRate; // images a second at the shooting, for a slow-motion film
    std::vector<std::string> Films;
};

// Keeps empty parts, so the number of parts is always the number of separators plus one: "3,,4"
// gives three parts and an empty text gives one empty part. The callers count on this to refuse a
// missing coordinate.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// Here the decimal mark is a period, because the comma separates coordinates. strtod stops at what
// it cannot read, so the end pointer must reach the end of the text: "12px" is refused. Infinities
// and NaN, which strtod accepts, are refused too.
std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Exactly two numbers: "120,45.5" is read as X 120 and Y 45.5, while "120,45,5" has three parts
// and is refused.
std::optional<Point> ParsePoint(std::string_view text) {
    const auto parts = Split(text, ',');
    if (parts.size() != 2) return std::nullopt;
    const auto x = Number(parts[0]), y = Number(parts[1]);
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

// Image numbers start from 1 and must be whole: "0" and "2.5" are refused. The upper limit keeps
// the value within an int, so that the cast is defined.
std::optional<int> ParseImage(std::string_view text) {
    const auto n = Number(std::string(text));
    if (!n || *n < 1 || *n != std::floor(*n) || *n > 1e9) return std::nullopt;
    return static_cast<int>(*n);
}

// "X1,Y1,X2,Y2,LONGUEUR": the length may be written with a decimal comma ("…,0,5") and
// carry its unit ("…,1 m").
core::Expected<video::Scale> ParseScale(const std::string& text) {
    auto parts = Split(text, ',');
    // Six parts mean that the comma in the length was split as well. "10,20,110,20,0,5" ends with
    // "0" and "5", joined back here into "0,5"; "10,20,110,20,1 m" already has five parts and is
    // left as it is.
    if (parts.size() == 6) {
        parts[4] += "," + parts[5];
        parts.pop_back();
    }
    const std::string bad =
        "ondivar-lot pointer : échelle illisible « " + text + " » (attendu « X1,Y1,X2,Y2,LONGUEUR »)";
    if (parts.size() != 5) return core::Unexpected(bad);
    std::vector<double> v;
    // The first four parts are pixel coordinates and go through Number. The fifth is left to
    // ParseLength, because it may carry a unit.
    for (int i = 0; i < 4; ++i) {
        const auto n = Number(parts[static_cast<std::size_t>(i)]);
        if (!n) return core::Unexpected(bad);
        v.push_back(*n);
    }
    auto length = ParseLength(parts[4]);
    if (!length) return core::Unexpected("ondivar-lot pointer : " + length.message());
    auto scale = ScaleFromPoints({v[0], v[1]}, {v[2], v[3]}, *length);
    if (!scale) return core::Unexpected("ondivar-lot pointer : " + scale.message());
    return scale;
}

// Fixed notation with a decimal comma, at most `decimals` decimals, no trailing zero.
std::string Decimal(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Zeros are stripped only behind a decimal point; without this test "100" printed with no
    // decimals would shrink to "1". With six decimals, 1.5 goes from "1.500000" to "1,5" and 2
    // from "2.000000" to "2".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value rounds to "-0.000000" and is stripped to "-0", which would look odd in
    // the table.
    if (s == "-0") s = "0";
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

void Usage(std::ostream& err) {
    err << "Utilisation : ondivar-lot pointer [--automatique] [--suivre \"X,Y\"] [--echelle "
           "\"X1,Y1,X2,Y2,LONGUEUR\"]\n"
           "              [--origine \"X,Y\"] [--axe \"X,Y\"] [--de IMAGE] [--a IMAGE] [--cadence N] "
           "FILM...\n";
}

// The options, or a French message (and 2 as the status).
core::Expected<PointerOptions> ParseOptions(std::span<const std::string_view> args) {
    PointerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Takes the next argument and moves i onto it, so the loop does not see it again as an
        // option or a film. Options that take no value must not call it.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto missing = [&] {
            return core::Unexpected("ondivar-lot pointer : « " + std::string(arg) + " » attend une valeur");
        };
        if (arg == "--automatique") continue; // the moving blob, the default
        if (arg == "--echelle") {
            auto v = value();
            if (!v) return missing();
            options.Scale = std::string(*v);
        } else if (arg == "--origine" || arg == "--axe" || arg == "--suivre") {
            auto v = value();
            if (!v) return missing();
            auto point = ParsePoint(*v);
            if (!point)
                return core::Unexpected("ondivar-lot pointer : point illisible « " + std::string(*v) +
                                        " » pour " + std::string(arg) + " (attendu « X,Y » en pixels)");
            (arg == "--origine" ? options.Origin
             : arg == "--axe"   ? options.OnXAxis
                                : options.FollowFrom) = point;
        } else if (arg == "--de" || arg == "--a") {
            auto v = value();
            if (!v) return missing();
            auto image = ParseImage(*v);
            if (!image)
                return core::Unexpected("ondivar-lot pointer : numéro d'image illisible « " +
                                        std::string(*v) + " » (les images comptent à partir de 1)");
            if (arg == "--de")
                options.First = *image;
            else
                options.Last = *image;
        } else if (arg == "--cadence") {
            auto v = value();
            if (!v) return missing();
            std::string typed(*v);
            // A rate is a single number, so a comma in it can only be a decimal mark: "239,76" is
            // read as 239.76. Points cannot be given this freedom, since their comma separates X
            // from Y.
            for (char& c : typed)
                if (c == ',') c = '.';
            const auto rate = Number(typed);
            if (!rate || *rate <= 0)
                return core::Unexpected("ondivar-lot pointer : cadence illisible « " + std::string(*v) +
                                        " » (attendu un nombre d'images par seconde, par exemple 240)");
            options.CaptureRate = *rate;
        } else if (arg.starts_with("--")) {
            // Only a double dash marks an option. Any other argument, one with a single dash
            // included, is taken as the path of a film.
            return core::Unexpected("ondivar-lot pointer : option inconnue « " + std::string(arg) + " »");
        } else {
            options.Films.emplace_back(arg);
        }
    }
    if (options.Films.empty()) return core::Unexpected("ondivar-lot pointer : aucun film donné");
    // Equal numbers are accepted and select one image. The upper bound is not compared with a
    // film's length here, since each film has its own; PointFilm does that.
    if (options.Last && *options.Last < options.First)
        return core::Unexpected("ondivar-lot pointer : l'image de fin précède l'image de début");
    return options;
}

// One film's table on out; false (its message on err) when it cannot be pointed.
bool PointFilm(const std::string& path, const PointerOptions& options, const video::Scale& scale,
               std::ostream& out, std::ostream& err) {
    auto film = Film::Open(path);
    if (!film) {
        err << "ondivar-lot pointer : " << film.message() << "\n";
        return false;
    }
    Film& f = **film;
    // A rate given with --cadence wins over the one in the film's metadata, and no message is then
    // needed.
    if (options.CaptureRate) {
        f.SetCaptureRate(*options.CaptureRate);
    } else if (const auto tagged = f.TaggedCaptureRate();
               tagged && std::fabs(*tagged - f.NominalRate()) > 1e-3 * f.NominalRate()) {
        // The times are not the container's: the user is told why.
        err << "ondivar-lot pointer : le film « " << path << " » a été filmé à " << Decimal(*tagged, 3)
            << " images/s (d'après ses métadonnées), lu à " << Decimal(f.NominalRate(), 3)
            << " : les temps sont ceux de la prise de vue.\n";
    }
    // The options count images from 1 and the film from 0, both ends included. "--de 5 --a 10"
    // gives 4 to 9, and on a film of 8 images the end is brought back to 7.
    const int first = options.First - 1;
    const int last = options.Last ? std::min(*options.Last, f.ImageCount()) - 1 : f.ImageCount() - 1;
    // Happens when --de lies beyond the film's end, for example 12 on a film of 8 images (11 > 7),
    // or when the film has no image.
    if (first > last) {
        err << "ondivar-lot pointer : le film « " << path << " » n'a que " << f.ImageCount() << " images.\n";
        return false;
    }
    Calibration calibration{scale, DefaultAxes(f.Height())};
    // The origin must be set before the axes are built, because AxesThrough starts from it. With
    // --axe alone, the axis runs from the default origin to the given point.
    if (options.Origin) calibration.Reference.Origin = *options.Origin;
    if (options.OnXAxis) {
        auto axes = AxesThrough(calibration.Reference.Origin, *options.OnXAxis);
        if (!axes) {
            err << "ondivar-lot pointer : " << axes.message() << "\n";
            return false;
        }
        calibration.Reference = *axes;
    }
    auto points = options.FollowFrom ? TrackTemplate(f, first, last, *options.FollowFrom)
                                     : TrackMovingBlob(f, first, last);
    if (!points) {
        err << "ondivar-lot pointer : " << points.message() << "\n";
        return false;
    }
    // Written only once the tracking has succeeded, so a film that fails leaves no header of an
    // empty table.
    out << "t;x;y\n";
    for (const TrackedPoint& p : *points) {
        const Point m = calibration.ToMeasure(p.Pixel);
        // Times count from the first image asked for, not from the start of the film, so --de
        // shifts the zero of t.
        out << Decimal(f.Time(p.Image) - f.Time(first), 6) << ';' << Decimal(m.X, 6) << ';' << Decimal(m.Y, 6)
            << '\n';
    }
    return true;
}

} // namespace

int RunPointer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    // Unreadable options bring the usage text; an unreadable scale, below, brings only its own
    // message. Both return 2 before any film is opened.
    auto options = ParseOptions(args);
    if (!options) {
        err << options.message() << "\n";
        Usage(err);
        return 2;
    }
    video::Scale scale; // pixels
    if (options->Scale) {
        auto parsed = ParseScale(*options->Scale);
        if (!parsed) {
            err << parsed.message() << "\n";
            return 2;
        }
        scale = *parsed;
    }
    // Several films: each table follows a line naming its film, the tables apart by an empty line.
    const bool named = options->Films.size() > 1;
    bool allRead = true;
    for (std::size_t i = 0; i < options->Films.size(); ++i) {
        const std::string& path = options->Films[i];
        // These lines appear only when there are several films, so the output for a single film is
        // a plain table starting at its header.
        if (named) out << (i ? "\n" : "") << "# " << path << "\n";
        // PointFilm stands on the left of && so that it runs for every film, even after one has
        // failed; the other way round, the first failure would skip all the rest.
        allRead = PointFilm(path, *options, scale, out, err) && allRead;
    }
    out.flush();
    return allRead ? 0 : 1;
}

} // namespace lot
