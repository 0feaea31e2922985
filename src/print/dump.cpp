#include "print/dump.h"

#include <string>

using namespace core;
using namespace platform;
using namespace toolkit;

namespace print {

namespace {

constexpr char Esc = 0x1B;

std::string EscSeq(std::string_view rest) {
    return std::string(1, Esc) + std::string(rest);
}

// The graphics command of a dot-matrix mode; empty for a mode the printers lack.
std::string DotMatrixCommand(int mode) {
    switch (mode) {
    case -1:
        return EscSeq("K");
    case -2:
        return EscSeq("L");
    case -3:
        return EscSeq("Y");
    case -4:
        return EscSeq("Z");
    default:
        if (mode >= 0 && mode <= 7) return EscSeq("*") + static_cast<char>(mode);
        return {};
    }
}

// The pixel at screen coordinates, whatever the viewport's origin.
int ScreenPixel(const PixelSource& screen, const ViewPort& viewPort, int x, int y) {
    return screen.GetPixel(x - viewPort.OriginX, y - viewPort.OriginY);
}

// Ends a dump: the channel's first failure, or the failure of closing it.
PrinterStatus Finish(PrinterChannel& channel) {
    return channel.Close();
}

class ViewportKeeper {
  public:
    explicit ViewportKeeper(PixelSource& screen) : m_screen(screen), m_saved(screen.GetViewSettings()) {}
    ~ViewportKeeper() { m_screen.SetViewSettings(m_saved); }
    ViewportKeeper(const ViewportKeeper&) = delete;
    ViewportKeeper& operator=(const ViewportKeeper&) = delete;
    const ViewPort& Saved() const { return m_saved; }

  private:
    PixelSource& m_screen;
    ViewPort m_saved;
};

// The device of the dot-matrix dump: LPTn for a final digit n, else the name itself.
std::string DotMatrixDevice(const DumpRequest& request) {
    const std::string& device = request.Device;
    if (!device.empty() && device.back() >= '1' && device.back() <= '9')
        return "LPT" + std::string(1, device.back());
    return device;
}

} // namespace

PrinterStatus DumpDotMatrix(PixelSource& screen, int mode, std::uint8_t paper, const DumpRequest& request) {
    const std::string command = DotMatrixCommand(mode);
    if (command.empty()) return {};
    PrinterChannel& channel = SharedPrinterChannel();
    channel.BindDevice(DotMatrixDevice(request), request.Sinks);

    const ViewPort vp = screen.GetViewSettings();
    const int width = vp.X2 - vp.X1 + 1;
    const int lastRow = vp.Y2 - vp.Y1;
    // Rows are counted from the viewport's top-left corner.
    const int dx = vp.X1 - vp.OriginX;
    const int dy = vp.Y1 - vp.OriginY;

    if (!channel.Write(EscSeq("3") + static_cast<char>(24))) return Finish(channel);
    for (int top = 0; top <= lastRow; top += 8) {
        std::string header = command;
        header += static_cast<char>(width & 0xFF);
        header += static_cast<char>((width >> 8) & 0xFF);
        if (!channel.Write(header)) return Finish(channel);
        for (int x = 0; x < width; ++x) {
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k) {
                const int y = top + k;
                if (y <= lastRow && screen.GetPixel(dx + x, dy + y) != paper) byte |= 0x80u >> k;
            }
            if (!channel.WriteByte(static_cast<unsigned char>(byte))) return Finish(channel);
        }
        if (!channel.WriteLine("")) return Finish(channel);
    }
    return Finish(channel);
}

PrinterStatus DumpColumns(PixelSource& screen, const PrintRectangle& area, const DumpRequest& request) {
    PrinterChannel channel;
    channel.BindDevice(request.Device, request.Sinks);
    const ViewPort vp = screen.GetViewSettings();
    const int paper = request.PaperColour;
    const int count = area.X2 - area.X1 + 1;

    if (!channel.Write("\r\n" + EscSeq("n") + EscSeq("T16") + EscSeq("e"))) return Finish(channel);
    for (int band = area.Y1 / 8; band <= area.Y2 / 8; ++band) {
        std::string digits = std::to_string(count);
        if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
        if (!channel.Write(EscSeq("G") + digits)) return Finish(channel);
        for (int x = area.X1; x <= area.X2; ++x) {
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                if (ScreenPixel(screen, vp, x, 8 * band + k) != paper) byte |= 1u << k;
            if (!channel.WriteByte(static_cast<unsigned char>(byte))) return Finish(channel);
        }
        if (!channel.WriteLine("")) return Finish(channel);
    }
    (void)channel.Write(EscSeq("c"));
    return Finish(channel);
}

PrinterStatus DumpRaster(PixelSource& screen, const PrintRectangle& area, const DumpRequest& request) {
    PrinterChannel channel;
    channel.BindDevice(request.Device, request.Sinks);
    const ViewPort vp = screen.GetViewSettings();
    const int paper = request.PaperColour;
    const int firstGroup = (area.Y1 + 7) / 8;
    const int lastGroup = (area.Y2 + 1) / 8 - 1;
    const int groups = lastGroup < firstGroup ? 0 : lastGroup - firstGroup + 1;

    if (!channel.Write(EscSeq("E") + EscSeq("*t100R") + EscSeq("*r0A"))) return Finish(channel);
    for (int x = area.X1; x <= area.X2; ++x) {
        if (!channel.Write(EscSeq("*b") + std::to_string(groups) + "W")) return Finish(channel);
        for (int g = lastGroup; g >= firstGroup; --g) {
            unsigned byte = 0;
            for (int j = 0; j < 8; ++j)
                if (ScreenPixel(screen, vp, x, 8 * g + j) != paper) byte |= 1u << j;
            if (!channel.WriteByte(static_cast<unsigned char>(byte))) return Finish(channel);
        }
    }
    (void)channel.Write(EscSeq("*rB") + "\f" + EscSeq("E"));
    return Finish(channel);
}

PrinterStatus DumpScreen(PixelSource& screen, const PrintRectangle& area, const DumpRequest& request) {
    const char kind = request.Kind;
    const std::string device = (kind == 'H' || kind == 'I') ? request.Device : DotMatrixDevice(request);
    if (!PrinterReadyFor(device, request.Sinks))
        return Unexpected(PrinterUnavailableMessage(device, request.Sinks), 2);

    ViewportKeeper keeper(screen);
    ViewPort whole;
    whole.X1 = 0;
    whole.Y1 = 0;
    whole.X2 = screen.ScreenMaxX();
    whole.Y2 = screen.ScreenMaxY();
    whole.Clip = true;
    whole.OriginX = 0;
    whole.OriginY = 0;
    screen.SetViewSettings(whole);
    if (kind == 'H') return DumpRaster(screen, area, request);
    if (kind == 'I') return DumpColumns(screen, area, request);
    screen.SetViewSettings(keeper.Saved());
    return DumpDotMatrix(screen, 1, 15, request);
}

} // namespace print
