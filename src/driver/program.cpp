/*
 * Turns the command line into settings, then either probes for a running driver or builds a
 * backend and serves it over a socket until a stop signal comes. ParseOptions fills one Options
 * object; RunDriverProgram hands its backend part to MakeBackend and gives the result to a
 * DriverServer. The signal handler shares a single global with that run: the descriptor of the
 * server's wake-up pipe, set once the server is open and cleared before it is destroyed. Failures
 * are reported on stderr and become the exit status.
 */
#include "driver/program.h"

#include "driver/backend.h"
#include "driver/protocol.h"
#include "driver/server.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace pilote {

namespace {

// Global on purpose: the stop signals' handler can reach nothing else. It is the write
// end of the server's wake-up pipe (-1 before the server runs), written by the handler.
volatile std::sig_atomic_t g_wakeFd = -1;

// Makes the wake-up pipe readable, which ends the poll loop in DriverServer::Run. It calls only
// write because a handler may use only async-signal-safe functions; the pipe is non-blocking, so a
// full one cannot hang it.
extern "C" void OnStopSignal(int) {
    const int fd = g_wakeFd;
    if (fd >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
}

// "2mV", "0,5 mV", "0.002", "1V", "50µV": a voltage in volts, or nothing when unreadable.
std::optional<double> ParseVolts(std::string text) {
    // A decimal comma becomes a point because the whole text must later be readable by strtod.
    for (char& c : text)
        if (c == ',') c = '.';
    double scale = 1.0;
    // Removes the unit from the end of the text and records its factor; when the unit is absent,
    // both text and scale stay as they were.
    auto strip = [&](std::string_view unit, double factor) {
        if (text.size() >= unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0) {
            text.resize(text.size() - unit.size());
            scale = factor;
            return true;
        }
        return false;
    };
    // The order matters: "2mV" also ends in "V", so the longer units are tried first and the first
    // match stops the chain. "2mV" gives 2 x 0.001 = 0.002; a bare "0.002" matches nothing and
    // keeps the factor 1.
    strip("mV", 1e-3) || strip("µV", 1e-6) || strip("uV", 1e-6) || strip("V", 1.0);
    // Spaces between number and unit remain once the unit is gone: "0,5 mV" has become "0.5 " here
    // and must end as "0.5" for the full-length check below.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text left after the number, as in "2 A", is refused, and so are "inf", "nan" and overflowing
    // numbers.
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value * scale;
}

void Usage() {
    std::fprintf(stderr,
                 "usage : ondivar-pilote [--interruption 250|251] [--banc simulé|script:FICHIER]\n"
                 "                       [--firmata PORT [--vitesse BAUDS]] [--sigrok PILOTE[:options]]\n"
                 "                       [--iio PÉRIPHÉRIQUE [--racine DOSSIER] [--noeuds DOSSIER]]\n"
                 "                       [--son [--taux 44100|48000]]\n"
                 "                       [--echelle V] [--bruit 2mV]\n"
                 "                       [--graine N] [--journal FICHIER] [--verifier]\n");
}

// The settings of one run, with the values that hold when an option is absent. A later option
// overwrites an earlier one, so the last bench named on the command line wins.
struct Options {
    int interrupt = 250;
    std::string bench = "simulé";
    BackendOptions backend;
    std::string journal;
    bool check = false;
};

// Empty when the command line is wrong (the reason is said).
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value of the current option and moves i past it, so the
        // loop does not read it as an option. The next argument is taken whatever it looks like,
        // even with leading dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ondivar-pilote : valeur manquante après %s.\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--interruption") {
            if (!value(v)) return false;
            // Comparing the text first leaves std::stoi nothing it could throw on.
            if (v != "250" && v != "251") {
                std::fprintf(stderr, "ondivar-pilote : interruption 250 ou 251, pas « %s ».\n", v.c_str());
                return false;
            }
            options.interrupt = std::stoi(v);
        } else if (arg == "--banc") {
            if (!value(options.bench)) return false;
        } else if (arg == "--firmata" || arg == "--sigrok" || arg == "--iio") {
            if (!value(v)) return false;
            // The three options become the bench name plus its argument: "--iio X" gives "iio:X",
            // the same form as "script:FILE" given to --banc.
            options.bench = arg.substr(2) + ":" + v;
        } else if (arg == "--son") {
            options.bench = "son";
        } else if (arg == "--taux") {
            if (!value(v)) return false;
            if (v != "44100" && v != "48000") {
                std::fprintf(stderr, "ondivar-pilote : taux 44100 ou 48000, pas « %s ».\n", v.c_str());
                return false;
            }
            options.backend.audioRate = std::stoi(v);
        } else if (arg == "--racine") {
            if (!value(options.backend.root)) return false;
        } else if (arg == "--noeuds" || arg == "--nœuds") {
            if (!value(options.backend.devices)) return false;
        } else if (arg == "--echelle" || arg == "--échelle") {
            if (!value(v)) return false;
            char* end = nullptr;
            const double scale = std::strtod(v.c_str(), &end);
            // The comparisons are written negated so that NaN, for which both are false, is
            // refused too.
            if (v.empty() || *end != '\0' || !(scale > 0.0) || !(scale < 1e6)) {
                std::fprintf(stderr, "ondivar-pilote : échelle incorrecte « %s ».\n", v.c_str());
                return false;
            }
            options.backend.fullScale = scale;
        } else if (arg == "--bruit") {
            if (!value(v)) return false;
            const std::optional<double> volts = ParseVolts(v);
            if (!volts || *volts < 0.0 || *volts > 10.0) {
                std::fprintf(stderr, "ondivar-pilote : bruit incorrect « %s » (par exemple 2mV ou 0,002).\n",
                             v.c_str());
                return false;
            }
            options.backend.noiseVolts = *volts;
        } else if (arg == "--vitesse") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long baud = std::strtol(v.c_str(), &end, 10);
            // A number too large for long comes back from strtol as LONG_MAX, so the upper bound
            // refuses it without a look at errno.
            if (v.empty() || *end != '\0' || baud <= 0 || baud > 4000000) {
                std::fprintf(stderr, "ondivar-pilote : vitesse incorrecte « %s ».\n", v.c_str());
                return false;
            }
            options.backend.baud = static_cast<int>(baud);
        } else if (arg == "--graine") {
            if (!value(v)) return false;
            char* end = nullptr;
            // strtoull reports overflow only through errno and never clears it, so an old error
            // would otherwise refuse a good seed.
            errno = 0;
            const unsigned long long seed = std::strtoull(v.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps, so "-1" would become the largest 64-bit
            // value; the first character is tested for that.
            if (v.empty() || *end != '\0' || errno != 0 || v[0] == '-') {
                std::fprintf(stderr, "ondivar-pilote : graine incorrecte « %s ».\n", v.c_str());
                return false;
            }
            options.backend.seed = seed;
            // Recorded apart from the value, so that an explicit seed of 0 differs from no seed at
            // all.
            options.backend.seeded = true;
        } else if (arg == "--journal") {
            if (!value(options.journal)) return false;
        } else if (arg == "--verifier" || arg == "--vérifier") {
            options.check = true;
        } else if (arg == "--aide" || arg == "--help") {
            // Asking for help also returns false, so the program ends with status 2 without
            // starting anything.
            Usage();
            return false;
        } else {
            std::fprintf(stderr, "ondivar-pilote : option inconnue « %s ».\n", arg.c_str());
            Usage();
            return false;
        }
    }
    return true;
}

} // namespace

int RunDriverProgram(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    const std::string directory = SocketDirectory();
    // The check builds no backend and creates no directory. Only a live answer gives 0; a refused
    // peer counts like an absent one.
    if (options.check) {
        if (!CheckSocketDirectory(directory)) return 1;
        return ProbeDriver(SocketPath(directory, options.interrupt), 1.0) == Probe::Live ? 0 : 1;
    }

    MadeBackend made = MakeBackend(options.bench, options.backend);
    if (!made) {
        std::fprintf(stderr, "ondivar-pilote : %s.\n", made.message().c_str());
        return 1;
    }
    // Declared before the server because the server's dispatcher is built on a reference to it;
    // the backend must be destroyed last.
    const std::unique_ptr<Backend> backend = std::move(made).value();
    std::FILE* journal = nullptr;
    if (!options.journal.empty()) {
        journal = std::fopen(options.journal.c_str(), "a");
        if (!journal) {
            std::fprintf(stderr, "ondivar-pilote : journal « %s » impossible à ouvrir (%s).\n",
                         options.journal.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Writing to a pipe or socket whose reader has gone must return an error here, not kill the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    int status = 0;
    {
        // The inner block destroys the server, and with it the clients and the socket file, before
        // the journal it writes to is closed.
        DriverServer server(*backend, options.interrupt, directory);
        if (const core::Expected<void> opened = server.Open(); !opened) {
            std::fprintf(stderr, "ondivar-pilote : %s.\n", opened.message().c_str());
            status = 1;
        } else {
            server.SetJournal(journal);
            // Set before the handlers are installed, so the first signal already finds a
            // descriptor to write to.
            g_wakeFd = server.WakeDescriptor();
            struct sigaction action {};
            action.sa_handler = OnStopSignal;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            std::fprintf(stderr, "ondivar-pilote : « %s » sur l'interruption %d (%s).\n",
                         backend->Name().c_str(), options.interrupt, server.SocketPathName().c_str());
            server.Run();
            // Cleared while the pipe is still open: after the server is destroyed, the same number
            // could belong to another file.
            g_wakeFd = -1;
            std::fprintf(stderr, "ondivar-pilote : arrêt.\n");
        }
    }
    if (journal) std::fclose(journal);
    return status;
}

} // namespace pilote
