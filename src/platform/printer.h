#pragma once
// Printer sinks and the printer channel. A device name ("LPT1", "LPT2", "LPT3", or
// "PRN" for LPT1) stands for its entry in the caller's sink table: a path (a printer
// device or an ordinary file, appended to) or, written "|command words", a command
// started without a shell that gets the bytes on its standard input. An empty entry is
// the device's default: for LPT1 "|lp -o raw" when lp is on PATH, none otherwise. Any
// other device name is itself a path. PrinterChannel buffers 128 bytes and reports a
// failed write as I/O error 159 (the sink has no space: out of paper) or 160. Closing
// a channel ends the print job: a command sink sees the end of its input then.

#include "core/expected.h"
#include "core/unique_fd.h"

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int PrinterErrorOutOfPaper = 159;
inline constexpr int PrinterErrorFault = 160;
inline constexpr std::string_view PrinterUnavailableText = "imprimante indisponible";

// The outcome of a printer operation: nothing, or the error with its code (159, 160, a
// DOS-style open error) and the French text to show the user (it names the device).
using PrinterStatus = core::Expected<void>;

// The sinks the user set for LPT1, LPT2 and LPT3 ("" for the device's default).
using PrinterSinkTable = std::array<std::string, 3>;

struct PrinterSinkSpec {
    enum class Kind { None, Path, Command };
    Kind Type = Kind::None;
    std::string Path;              // Kind::Path
    std::vector<std::string> Argv; // Kind::Command, argv[0] as written
};

// Reads a sink text: "" is none, "|words" a command, anything else a path.
PrinterSinkSpec ParsePrinterSink(std::string_view text);
// The sink a device name stands for in the table.
PrinterSinkSpec ResolvePrinterSink(std::string_view device, const PrinterSinkTable& sinks);

// True when the device's sink can take data now: a path that can be opened for
// writing (or created in a writable directory), a command found on PATH and, for lp,
// a destination (its -d option or the default queue) that is accepting jobs.
bool PrinterReadyFor(std::string_view device, const PrinterSinkTable& sinks);
// PrinterReadyFor the first printer, LPT1.
bool PrinterReady(const PrinterSinkTable& sinks);

// The French reason for a system error number ("permission refusée", "disque plein").
std::string SystemErrorText(int systemError);

// The French message for an I/O error of the printer channel on a device; with the
// sink's path or command and the system's reason when they are known.
std::string PrinterErrorMessage(int code, std::string_view device, std::string_view target = {},
                                int systemError = 0);
// "imprimante indisponible : LPT1 (/dev/usb/lp0 : accès refusé)": why the device's
// sink cannot take data now.
std::string PrinterUnavailableMessage(std::string_view device, const PrinterSinkTable& sinks);

// A print job never blocks the program: writes go as far as the sink takes them at
// once and the rest waits in memory; closing delivers it and waits for a command to
// end. While it waits, the hooks keep the screen live: Begin once the wait has lasted
// a moment, Poll about every 50 ms (false: the user abandons), End after the last.
// A sink that takes nothing and, for a command, does not end for PrinterStallSeconds
// is stopped (a command is ended with SIGTERM, then SIGKILL).
struct PrinterWaitHooks {
    std::function<void(std::string_view device)> Begin;
    std::function<bool()> Poll;
    std::function<void()> End;
};
void SetPrinterWaitHooks(PrinterWaitHooks hooks);
inline constexpr double PrinterStallSeconds = 30.0;
// The stall limit in seconds (PrinterStallSeconds unless a test shortens it).
void SetPrinterStallLimit(double seconds);

// An open sink: a file descriptor to write to and, for a command, the child.
class PrinterSink {
  public:
    PrinterSink() = default;
    ~PrinterSink();
    PrinterSink(const PrinterSink&) = delete;
    PrinterSink& operator=(const PrinterSink&) = delete;

    PrinterStatus Open(std::string_view device, const PrinterSinkTable& sinks);
    // Starts argv (argv[0] looked up on PATH) as the job's sink. With keepOutput, what
    // the command writes on its standard output and error is kept for Output() (read
    // while the job runs, so a talkative command never blocks); otherwise it is dropped.
    PrinterStatus OpenCommand(std::string_view device, const std::vector<std::string>& argv, bool keepOutput,
                              const std::vector<std::string>* environment = nullptr);
    // What a command opened with keepOutput has written, whole after Close.
    const std::string& Output() const { return m_output; }
    bool IsOpen() const { return m_fd.Valid(); }
    // Takes everything (what the sink cannot take yet waits) or fails with 159/160.
    PrinterStatus Write(std::string_view bytes);
    // Delivers what waits, closes the sink and, for a command, waits for it: a failed,
    // stalled or abandoned job is error 160.
    PrinterStatus Close();

  private:
    class JobWait;
    PrinterStatus Drain(JobWait* wait);
    PrinterStatus StopJob(const char* why);
    PrinterStatus WriteFailure(int err) const;
    void CollectOutput();

    std::string m_device;
    std::string m_target;  // the path or the command's name, for the messages
    std::string m_command; // the whole command line, for a stalled job
    core::UniqueFd m_fd;
    pid_t m_child = -1;
    core::UniqueFd m_outputFd; // the command's output, when it is kept
    std::string m_output;
    std::string m_pending; // bytes the sink has not taken yet, from m_sent on
    std::size_t m_sent = 0;
};

// A text channel with a 128-byte buffer bound to a device. Opening does nothing; the
// sink is opened at the first flush. A buffer is flushed when full, at a line end,
// on Flush and on Close, and is empty after every flush. After a failure the rest of
// the buffer is discarded, the sink is closed and every later write is refused until
// the channel is bound again or closed; the failure is kept in Failure().
class PrinterChannel {
  public:
    static constexpr std::size_t BufferSize = 128;

    // Port 0 is "LPT1". The sink is looked up in `sinks` when it is opened.
    void BindPort(int port, const PrinterSinkTable& sinks);
    void BindDevice(std::string_view device, const PrinterSinkTable& sinks);
    const std::string& Device() const { return m_device; }

    bool Write(std::string_view bytes);
    bool WriteByte(unsigned char byte);
    // The text, then CR LF, then a flush.
    bool WriteLine(std::string_view text);
    bool Flush();
    // Flushes, closes the sink and returns the first failure since binding (and clears it).
    PrinterStatus Close();
    const PrinterStatus& Failure() const { return m_failure; }
    bool Failed() const { return !m_failure.has_value(); }

  private:
    void Fail(PrinterStatus status);

    std::string m_device = "LPT1";
    PrinterSinkTable m_sinks;
    PrinterSink m_sink;
    char m_buffer[BufferSize] = {};
    std::size_t m_used = 0;
    PrinterStatus m_failure;
};

// The program's printer channel, bound to port 0 at start; the value listing and the
// dot-matrix dump write to it.
PrinterChannel& SharedPrinterChannel();

// ---- The system's printer (CUPS)

inline constexpr std::string_view NoSystemPrinterText =
    "aucune imprimante du système : installez CUPS ou choisissez « fichier PDF »";

// The default destination `lpstat -d` names; NoSystemPrinterText when lpstat is missing
// or names none.
core::Expected<std::string> SystemDefaultDestination();

// The destination of the system's printer that a text names: "" for the default one,
// "fichier PDF" (any case) for a PDF file, else a CUPS queue name (printable, without
// blanks, "/", "#", a backslash or quotes); nullopt for a text that is none of them.
inline constexpr std::string_view PdfFileDestination = "fichier PDF";
std::optional<std::string> SystemPrinterDestination(std::string_view text);

// A document for the system's printer: the queue (empty: the default destination) and
// the job's title (the name a PDF queue gives its file).
struct SystemPrintJob {
    std::string Queue;
    std::string Title;
};

// Sends a PDF document to `lp` (`-d QUEUE` when the job names one; never raw, so the
// queue's filters render it for its printer) through the non-blocking job path (the
// wait hooks, Esc, the stall limit). Returns "Envoyé à QUEUE", the queue taken from
// lp's "request id is QUEUE-N" answer; NoSystemPrinterText when there is no lp or no
// destination; a failed lp is error 160 with its own words after "~".
core::Expected<std::string> SendToSystemPrinter(std::string_view pdf, const SystemPrintJob& job);
// The queue of lp's answer "request id is QUEUE-12 (1 file(s))"; empty when it has none.
std::string QueueOfLpAnswer(std::string_view answer);

} // namespace platform
